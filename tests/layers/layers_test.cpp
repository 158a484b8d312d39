/*
 * Runs check_layers on the real source tree, where it must find nothing, and on small trees
 * holding one planted file, where it must give exactly the expected message or none. A further
 * test holds layer_order against the build file, so that the order the check uses and the order
 * the targets are made in cannot drift apart unseen. The planted files form a table that drives
 * one parameterized test, so a failure names the row that broke.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/layers/layer_check.h"
#include "tests/support/temp_dir.h"

namespace qvm::layers {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// One message per line, so a failed expectation lists each broken rule with its place.
std::string all_messages(const std::vector<LayerViolation>& found) {
  std::string text;
  for (const auto& violation : found) text += violation.message() + "\n";
  return text;
}

TEST(Layers, TheSourceTreeKeepsItsLayers) {
  const auto found = check_layers(QVM_SOURCE_DIR);
  EXPECT_TRUE(found.empty()) << all_messages(found);
}

TEST(Layers, TheBuildMakesTheLayersInTheirOrder) {
  // Each library target links the one made before it (CMakeLists.txt), so the
  // targets are made in the order of the layers, and every layer is a folder.
  const std::string build = test_support::read_file(fs::path(QVM_SOURCE_DIR) / "CMakeLists.txt");
  // Where the previous layer's call was found. Starting at 0 works as long as the first call does
  // not open the build file.
  std::size_t previous = 0;
  for (const auto& layer : layer_order()) {
    EXPECT_TRUE(fs::is_directory(fs::path(QVM_SOURCE_DIR) / layer)) << layer;
    // The space after the name makes the whole name match, so a folder whose name merely begins
    // with the layer's is not taken for it.
    const auto at = build.find("qvm_folder(" + layer + " ");
    // Stops here on a miss: npos is the largest position, so it would pass the next check and then
    // make each later layer fail.
    ASSERT_NE(at, std::string::npos) << layer << " is no library target";
    EXPECT_GT(at, previous) << layer << " is made before the layer below it";
    previous = at;
  }
}

// One file to plant and what the check must say about it. A row without a violation needs an empty
// text as its message, not a null pointer, because the test builds a std::string from it.
struct PlantedFile {
  // Also becomes part of the test's name, so two rows must still differ once spaces and
  // punctuation are replaced.
  const char* name;
  const char* path;
  const char* text;
  // The whole message the check prints, or empty when the file breaks no rule.
  const char* message;
};

// The included headers need not exist, since the check reads only the spelling of their paths. The
// number after the file name counts within the planted text: in the first row the blank second
// line puts the upward include at 3. The rows about common/ itself expect 0, as no single line is
// at fault.
const PlantedFile planted_files[] = {
    {"an upward include", "common/forms/editor.cpp",
     "#include \"common/forms/editor.h\"\n\n#include \"common/runtime/error_screen.h\"\n",
     "common/forms/editor.cpp:3: includes \"common/runtime/error_screen.h\": a file of "
     "common/forms includes no layer above it (layers from the bottom: printer_emulation, "
     "common/values, common/files, common/state, common/screen, common/forms, common/printing, "
     "common/runtime, franchise; then the programs)"},
    {"an include of a lower layer", "common/runtime/loop.cpp",
     "#include \"common/values/basic_error.h\"\n#include \"printer_emulation/pdf_printer.h\"\n",
     ""},
    {"the printer emulation using the library", "printer_emulation/canvas.cpp",
     "#include \"common/values/cp437.h\"\n",
     "printer_emulation/canvas.cpp:1: includes \"common/values/cp437.h\": a file of "
     "printer_emulation includes no layer above it (layers from the bottom: printer_emulation, "
     "common/values, common/files, common/state, common/screen, common/forms, common/printing, "
     "common/runtime, franchise; then the programs)"},
    {"the library including a program", "common/files/master.h",
     "#pragma once\n#include \"movlist/movie_form.h\"\n",
     "common/files/master.h:2: includes \"movlist/movie_form.h\": common/ names no program"},
    {"the library naming a program in its code", "common/runtime/start.cpp",
     "// Starts the next program.\nconst char* next = \"MOVLIST.EXE\";  // the listing\n",
     "common/runtime/start.cpp:2: names MOVLIST: common/ names no program"},
    {"a program's name in the library's comments", "common/runtime/start.cpp",
     "/* MOVLIST and\n   FRPRINT start here */ int x;\n// WKSUMM too\nint y;  // BKUTIL\n", ""},
    {"a comment opener inside a text", "common/values/texts.cpp",
     "const char* rule = \"http://x\";\nconst char* name = \"wksumm\";\n",
     "common/values/texts.cpp:2: names wksumm: common/ names no program"},
    {"a program including another program", "merlist/merch_form.cpp",
     "#include \"movlist/movie_files.h\"\n",
     "merlist/merch_form.cpp:1: includes \"movlist/movie_files.h\": a program's folder is used "
     "by no other folder (merlist includes movlist)"},
    {"a program without franchise files using them", "movlist/movie_form.cpp",
     "#include \"franchise/franchise_info.h\"\n",
     "movlist/movie_form.cpp:1: includes \"franchise/franchise_info.h\": only frprint and "
     "wksumm use franchise/"},
    {"a franchise program using them", "wksumm/weekly.cpp",
     "#include \"franchise/daily_log.h\"\n#include \"common/forms/form.h\"\n", ""},
    {"the franchise files using a program", "franchise/daily_log.cpp",
     "#include \"frprint/monthly_report.h\"\n",
     "franchise/daily_log.cpp:1: includes \"frprint/monthly_report.h\": a program's folder is "
     "used by no other folder (franchise includes frprint)"},
    {"a program using the tools", "bkutil/screens.cpp", "#include \"tools/demo_store.h\"\n",
     "bkutil/screens.cpp:1: includes \"tools/demo_store.h\": a file of bkutil includes only "
     "headers of bkutil and of the layers below it (printer_emulation, common/values, "
     "common/files, common/state, common/screen, common/forms, common/printing, "
     "common/runtime)"},
    {"a file at the top of the library", "common/printing.cpp", "int x;\n",
     "common/printing.cpp:0: stands at the top of common/: common/ holds folders only, one per "
     "layer"},
    {"an unknown folder of the library", "common/misc/x.h", "int x;\n",
     "common/misc:0: is a folder of common/: common/ holds only its layers (printer_emulation, "
     "common/values, common/files, common/state, common/screen, common/forms, common/printing, "
     "common/runtime)"},
};

class PlantedFiles : public testing::TestWithParam<PlantedFile> {};

TEST_P(PlantedFiles, AreCheckedByTheirRule) {
  const PlantedFile& planted = GetParam();
  TempDir root("qvm-layers");
  const fs::path file = root.path() / planted.path;
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so the text is written out before
  // check_layers opens the file.
  std::ofstream(file) << planted.text;
  const auto found = check_layers(root.path());
  if (std::string(planted.message).empty()) {
    EXPECT_TRUE(found.empty()) << all_messages(found);
  } else {
    // Exactly one, so the row also shows that its file breaks no second rule. Stopping here keeps
    // found[0] from reading an empty vector.
    ASSERT_EQ(found.size(), 1U) << all_messages(found);
    EXPECT_EQ(found[0].message(), planted.message);
  }
}

// GoogleTest takes only letters, digits and underscores in a generated name, so "an upward
// include" becomes "an_upward_include".
INSTANTIATE_TEST_SUITE_P(Layers, PlantedFiles, testing::ValuesIn(planted_files),
                         [](const testing::TestParamInfo<PlantedFile>& param_info) {
                           std::string name;
                           for (const char c : std::string(param_info.param.name)) {
                             // isalnum is undefined for most negative values, which a plain char
                             // may hold, hence the cast.
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace qvm::layers
