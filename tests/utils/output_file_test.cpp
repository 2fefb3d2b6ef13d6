// Output files that are complete or absent: what is at the path before, during and after
// a run that commits, fails, or is stopped by a signal.

#include "utils/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder named from the process id and the test name, so death-test
// children never meet another test's files; TearDown removes the folder.
class OutputFileTest : public testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("output_file_" + std::to_string(getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The folder's file names are sorted, so a test can check that no temporary file stayed behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A missing file reads as the empty string.
  static std::string text_of(const std::string& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

TEST_F(OutputFileTest, TheFileAppearsWholeAtCommitAndTheEarlierOneGoesAtOpen) {
  std::ofstream(path("out")) << "from an earlier run\n";
  {
    // Opening already removes the earlier file, and nothing appears at the path before commit,
    // even after 200000 bytes are written.
    utils::OutputFile f(path("out"));
    EXPECT_FALSE(fs::exists(path("out")));
    f.stream() << "first line\n";
    f.write(std::string(200000, 'x'));
    f.write("\n");
    EXPECT_FALSE(fs::exists(path("out")));
    f.commit();
  }
  EXPECT_EQ(text_of(path("out")), "first line\n" + std::string(200000, 'x') + "\n");
  // Only out remains: the temporary used while writing is gone after commit.
  EXPECT_EQ(entries(), std::vector<std::string>{"out"});
}

TEST_F(OutputFileTest, AFileNeverCommittedLeavesNothing) {
  std::ofstream(path("out")) << "from an earlier run\n";
  {
    utils::OutputFile f(path("out"));
    // Leaving scope without commit removes both the partial output and the earlier file.
    f.write("partial");
  }
  EXPECT_TRUE(entries().empty());
}

TEST_F(OutputFileTest, ASymbolicLinkAtThePathIsReplacedNotWrittenThrough) {
  std::ofstream(path("target")) << "keep\n";
  // out is a link to target. After commit, out is a regular file with the new text and target
  // keeps its own.
  fs::create_symlink(path("target"), path("out"));
  utils::OutputFile f(path("out"));
  f.write("new\n");
  f.commit();
  EXPECT_EQ(text_of(path("target")), "keep\n");
  EXPECT_FALSE(fs::is_symlink(path("out")));
  EXPECT_EQ(text_of(path("out")), "new\n");
}

TEST_F(OutputFileTest, AFolderThatCannotHoldTheFileIsAnErrorWithItsReason) {
  try {
    // The error carries the target path and the system's text for the failure; what() joins them
    // as "path: reason".
    utils::OutputFile f(path("no/such/folder/out"));
    ADD_FAILURE() << "no error";
  } catch (const utils::OutputError& e) {
    EXPECT_EQ(e.target(), path("no/such/folder/out"));
    EXPECT_EQ(e.reason(), "No such file or directory");
    EXPECT_EQ(std::string(e.what()), path("no/such/folder/out") + ": No such file or directory");
  }
  // A directory at the path, here one that holds another, also makes opening throw.
  fs::create_directory(path("out"));
  fs::create_directory(path("out/inside"));
  EXPECT_THROW(utils::OutputFile(path("out")), utils::OutputError);
}

// A write beyond the file size limit fails ("File too large"): commit reports it and
// removes what was written.
[[noreturn]] void write_beyond_the_size_limit(const std::string& out) {
  struct rlimit lim;
  // The process may write files of at most 4096 bytes, so the 100000-byte write must fail.
  lim.rlim_cur = lim.rlim_max = 4096;
  setrlimit(RLIMIT_FSIZE, &lim);
  try {
    utils::OutputFile f(out);
    f.write(std::string(100000, 'x'));
    f.commit();
  } catch (const utils::OutputError& e) {
    // Exit 0 only when the reason is "File too large" and nothing is at the path. Exit 3 for any
    // other error outcome, and 4 below when commit does not throw.
    std::exit(e.reason() == "File too large" && !fs::exists(out) ? 0 : 3);
  }
  std::exit(4);
}

TEST_F(OutputFileTest, AFailedWriteIsAnErrorAndLeavesNothing) {
  // The limit is set in a death-test child, so it never applies to the test runner itself.
  EXPECT_EXIT(write_beyond_the_size_limit(path("out")), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(entries().empty());
}

[[noreturn]] void stopped_while_writing(const std::string& out, int sig) {
  utils::OutputFile f(out);
  f.write("partial");
  // Flushing puts the partial text into the temporary file before the signal arrives, so there is
  // a file to remove.
  f.stream().flush();
  raise(sig);
  // Reached only if the signal did not end the process, and exit 0 then fails KilledBySignal.
  std::exit(0);
}

TEST_F(OutputFileTest, SignalsRemoveTheTemporaryAndStillEndTheProcess) {
  // Each signal gets a fresh earlier file. The child must die by that same signal and leave the
  // folder empty, earlier file included.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    std::ofstream(path("out")) << "from an earlier run\n";
    EXPECT_EXIT(stopped_while_writing(path("out"), sig), testing::KilledBySignal(sig), "");
    EXPECT_TRUE(entries().empty()) << "signal " << sig;
  }
}

}  // namespace
