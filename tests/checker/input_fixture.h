#pragma once
// Shared set-up of the checker's tests: clause files from text, canonical printing of
// clause entries, captured standard output, and the stopwatches the engine runs.

#include "checker/input.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/trail.h"
#include "utils/profiling.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace checker_test {

inline std::string write_temp(const std::string& text) {
  static int n = 0;
  std::string path = testing::TempDir() + "/checker_test_" + std::to_string(getpid()) + "_" +
                     std::to_string(++n) + ".pl";
  std::ofstream(path) << text;
  return path;
}

inline void load_text(const std::string& text) {
  checker::clean_input();
  checker::load_input(write_temp(text));
}

// The term printed with its variables named A, B, C, ... in order of first occurrence.
inline std::string canon(const term::Term& t) {
  term::Trial trial;
  int i = 0;
  for (auto& v : term::term_variables(t)) {
    std::string name(1, static_cast<char>('A' + i % 26));
    if (i >= 26) name += std::to_string(i / 26);
    term::unify(v, term::Term::atom(name));
    ++i;
  }
  return term::print_to_string(t);
}

inline std::string canon(const checker::Clause& c) { return canon(checker::clause_term(c)); }

// Every entry of the clause table, canonically printed, one per line.
inline std::string table_text() {
  std::string s;
  for (auto& c : checker::tc_table().rows()) s += canon(c) + "\n";
  return s;
}

// Runs the test's body in a fresh scratch directory (zelkon writes "counterexample" into
// the working directory).
class ScratchDir {
public:
  ScratchDir() {
    char tmpl[] = "/tmp/zelkon_testXXXXXX";
    if (!mkdtemp(tmpl) || !getcwd(old_, sizeof old_) || chdir(tmpl) != 0)
      throw std::runtime_error("cannot make a scratch directory");
  }
  ~ScratchDir() { if (chdir(old_) != 0) std::perror("chdir"); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
private:
  char old_[4096];
};

inline std::string file_text(const std::string& path) {
  std::ifstream f(path);
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return s;
}

inline void install_engine_watches() {
  utils::flush_watch();
  for (const char* w : {"total_mcc", "total", "mcc", "resolve_tree_like_horn_clauses", "input", "abstract",
                        "concretize", "assert_abstract", "refine", "preprocess"})
    utils::install_watch(term::Term::atom(w), w);
}

// Captures standard output from construction to take() (or destruction, so that a test
// that throws does not leave the capture open).
class Capture {
public:
  Capture() { testing::internal::CaptureStdout(); }
  ~Capture() { if (!taken_) take(); }
  std::string take() {
    term::out_stdout().flush();
    std::fflush(stdout);
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }
private:
  bool taken_ = false;
};

}  // namespace checker_test
