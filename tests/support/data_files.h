// The reports' data files as a real CSV reader and a JSON Schema validator
// read them (Python's csv module and jsonschema, through
// tests/support/data_files.py).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/run_command.h"

namespace qvm::test_support {

inline std::string data_files_script() {
  return std::string("python3 ") + QVM_TEST_DIR + "/support/data_files.py";
}

// The rows of a CSV file; a file the reader refuses fails the test and gives
// no rows.
inline std::vector<std::vector<std::string>> read_csv_rows(const std::filesystem::path& file) {
  const CommandResult result =
      command_output(data_files_script() + " csv '" + file.string() + "' 2>&1");
  EXPECT_EQ(result.status, 0) << file << ": " << result.output;
  if (result.status != 0) return {};
  return nlohmann::json::parse(result.output).get<std::vector<std::vector<std::string>>>();
}

// The reasons `file` does not hold to the schema; empty when it does.
inline std::string schema_problems(const std::filesystem::path& schema,
                                   const std::filesystem::path& file) {
  const CommandResult result = command_output(data_files_script() + " validate '" + schema.string() +
                                           "' '" + file.string() + "' 2>&1");
  return result.status == 0 ? std::string()
                            : result.output + " (exit " + std::to_string(result.status) + ")";
}

// The files in `folder` whose names end in `suffix`, sorted.
inline std::vector<std::filesystem::path> files_ending(const std::filesystem::path& folder,
                                                       const std::string& suffix) {
  std::vector<std::filesystem::path> found;
  if (!std::filesystem::is_directory(folder)) return found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      found.push_back(entry.path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace qvm::test_support
