/*
 * Walks a source tree and collects, as LayerViolation records, the includes and names that break
 * the folder layering. check_layers first looks at what stands directly in common/, then scans the
 * .h and .cpp files of the known folders through check_file. Each line passes through code_of,
 * which drops comments, before an include is judged by broken_include_rule or, in common/, the
 * rest is searched for program names. The order of the layers table is the rule itself: rank_of
 * turns a position there into a height, with the programs together on top.
 */
#include "tests/layers/layer_check.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

namespace qvm::layers {

namespace {

namespace fs = std::filesystem;

// The layered folders from the bottom; every program folder stands on top,
// side by side with the others.
const std::vector<std::string> layers = {
    "printer_emulation", "common/values",   "common/files",   "common/state", "common/screen",
    "common/forms",      "common/printing", "common/runtime", "franchise",
};
const std::vector<std::string> programs = {"movlist", "merlist", "frprint",
                                           "wksumm",  "bkutil",  "standins"};
// The programs that use the franchise files.
const std::vector<std::string> franchise_users = {"frprint", "wksumm"};
// The names of programs the common library must not name in its code.
const std::regex program_name(R"(\b(movlist|merlist|frprint|wksumm|bkutil|frmenu)\b)",
                              std::regex::icase);
// Matches quoted includes only, so angle-bracket headers are not judged. The backslash before the
// last quote keeps a parenthesis and quote side by side from ending the raw string early.
const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)\")");

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The folder of the tree a path (relative to the root) belongs to: a layer
// ("common/forms"), a program ("movlist"), or nothing for the folders beside
// the tree and for unknown folders.
std::optional<std::string> unit_of(const std::string& path) {
  for (const auto& layer : layers) {
    // The slash makes the whole folder name match: "common/formsets/a.h" does not count as
    // common/forms.
    if (path.rfind(layer + "/", 0) == 0) return layer;
  }
  for (const auto& program : programs) {
    if (path.rfind(program + "/", 0) == 0) return program;
  }
  return std::nullopt;
}

int rank_of(const std::string& unit) {
  const auto at = std::find(layers.begin(), layers.end(), unit);
  if (at != layers.end()) return static_cast<int>(at - layers.begin());
  // Programs share one rank above the last layer, 9 with the nine layers here, so rank alone
  // cannot tell two programs apart.
  return static_cast<int>(layers.size());  // a program
}

std::string layers_below(const std::string& unit) {
  std::string list;
  // The unit's own name is listed too. A program's rank is one past the last index, hence the min.
  for (int k = 0; k <= std::min(rank_of(unit), static_cast<int>(layers.size()) - 1); ++k) {
    if (layers[k] == "franchise" && !contains(franchise_users, unit) && unit != "franchise") {
      continue;
    }
    if (!list.empty()) list += ", ";
    list += layers[k];
  }
  return list;
}

// The rule an include from `unit` of header `target` breaks, or nothing.
std::optional<std::string> broken_include_rule(const std::string& unit,
                                               const std::string& target) {
  if (target.find('/') == std::string::npos) return std::nullopt;  // beside the file
  const auto target_unit = unit_of(target);
  if (!target_unit) {
    if (target.rfind("common/", 0) == 0) {
      return "common/ holds only its layers (" + layers_below("common/runtime") + ")";
    }
    return "a file of " + unit + " includes only headers of " + unit +
           " and of the layers below it (" + layers_below(unit) + ")";
  }
  // Settled before the program test below, which would otherwise reject a program's own headers.
  if (*target_unit == unit) return std::nullopt;
  if (contains(programs, *target_unit)) {
    if (unit.rfind("common/", 0) == 0) return "common/ names no program";
    return "a program's folder is used by no other folder (" + unit + " includes " +
           *target_unit + ")";
  }
  // Rank would let this through, since franchise (8) lies below the programs (9), so it needs its
  // own test.
  if (*target_unit == "franchise" && contains(programs, unit) &&
      !contains(franchise_users, unit)) {
    return "only frprint and wksumm use franchise/";
  }
  if (rank_of(*target_unit) > rank_of(unit)) {
    return "a file of " + unit + " includes no layer above it (layers from the bottom: " +
           layers_below("franchise") + "; then the programs)";
  }
  return std::nullopt;
}

// The code of a line with its comments taken out (string literals kept, so
// that a program's name in a text is still found). `in_block` carries an open
// /* comment from line to line.
std::string code_of(const std::string& line, bool& in_block) {
  std::string code;
  char quote = 0;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    const char next = k + 1 < line.size() ? line[k + 1] : '\0';
    if (in_block) {
      if (c == '*' && next == '/') {
        in_block = false;
        ++k;
      }
      continue;
    }
    if (quote != 0) {
      code += c;
      // An escaped character is copied together with its backslash, so an escaped quote does not
      // close the literal.
      if (c == '\\' && next != '\0') {
        code += next;
        ++k;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '/' && next == '/') break;
    if (c == '/' && next == '*') {
      in_block = true;
      // Steps over the star, so that a slash right after it does not close the comment just
      // opened.
      ++k;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    code += c;
  }
  return code;
}

void check_file(const fs::path& root, const fs::path& file, const std::string& unit,
                std::vector<LayerViolation>& found) {
  const std::string relative = fs::relative(file, root).generic_string();
  std::ifstream in(file);
  std::string line;
  bool in_block = false;
  const bool in_common = unit.rfind("common/", 0) == 0;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch include;
    // Runs on each line, in order, because it updates in_block. The result is kept in a variable
    // because the match objects below point into it.
    const std::string code = code_of(line, in_block);
    if (std::regex_search(code, include, include_line)) {
      if (auto rule = broken_include_rule(unit, include[1].str())) {
        found.push_back({relative, number, "includes \"" + include[1].str() + "\"", *rule});
      }
      continue;
    }
    std::smatch name;
    if (in_common && std::regex_search(code, name, program_name)) {
      found.push_back({relative, number, "names " + name[1].str(), "common/ names no program"});
    }
  }
}

bool is_source(const fs::path& file) {
  const auto extension = file.extension();
  return extension == ".h" || extension == ".cpp";
}

}  // namespace

std::string LayerViolation::message() const {
  std::ostringstream out;
  out << file << ':' << line << ": " << what << ": " << rule;
  return out.str();
}

const std::vector<std::string>& layer_order() { return layers; }

std::vector<LayerViolation> check_layers(const fs::path& root) {
  std::vector<LayerViolation> found;
  const fs::path common = root / "common";
  if (fs::is_directory(common)) {
    for (const auto& entry : fs::directory_iterator(common)) {
      // unit_of matches a folder name followed by a slash, so the test below adds one to this bare
      // path.
      const std::string relative = fs::relative(entry.path(), root).generic_string();
      if (!entry.is_directory()) {
        found.push_back({relative, 0, "stands at the top of common/",
                         "common/ holds folders only, one per layer"});
      } else if (!unit_of(relative + "/")) {
        found.push_back({relative, 0, "is a folder of common/",
                         "common/ holds only its layers (" + layers_below("common/runtime") + ")"});
      }
    }
  }
  std::vector<std::string> folders = layers;
  folders.insert(folders.end(), programs.begin(), programs.end());
  for (const auto& folder : folders) {
    const fs::path top = root / folder;
    // The directory iterator throws on a missing folder; skipping it lets a tree with only some of
    // the folders be checked.
    if (!fs::is_directory(top)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (entry.is_regular_file() && is_source(entry.path())) files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps the report stable from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) check_file(root, file, folder, found);
  }
  return found;
}

}  // namespace qvm::layers
