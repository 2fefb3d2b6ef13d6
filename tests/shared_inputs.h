#pragma once
// Inputs from the shared folder beside the project (../shared, DRUX_SHARED_DIR), for the
// tests that read them. A clone without that folder skips such a test, naming the folder;
// a folder that is there but holds no inputs fails it, so that no test passes having
// tested nothing. The end-to-end scripts do the same with tests/e2e/lib/shared.sh.
//
//   TEST(X, Y) {
//     DRUX_SHARED_FILES(files, "bench/c", ".c");
//     for (auto& p : files) ...
//   }

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace drux_test {

// The files with extension ext in the shared folder's sub-folder sub, sorted.
inline std::vector<std::filesystem::path> shared_files(const std::string& sub, const std::string& ext) {
  std::vector<std::filesystem::path> r;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(std::filesystem::path(DRUX_SHARED_DIR) / sub, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ext) r.push_back(it->path());
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace drux_test

// Declares var, the files of sub with extension ext; skips the test when the shared
// folder is missing and fails it when there are no such files.
#define DRUX_SHARED_FILES(var, sub, ext)                                                                 \
  if (!std::filesystem::is_directory(DRUX_SHARED_DIR))                                                  \
    GTEST_SKIP() << "the shared folder " << DRUX_SHARED_DIR << " is missing; this test reads its inputs from it"; \
  const std::vector<std::filesystem::path> var = drux_test::shared_files(sub, ext);                   \
  ASSERT_FALSE(var.empty()) << "no input files *" << (ext) << " in " << DRUX_SHARED_DIR << "/" << (sub)
