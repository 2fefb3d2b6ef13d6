// The top level of lodra and zelkon: exit status and report for each way an entry ends.

#include "utils/toplevel.h"

#include "term/error.h"
#include "term/term.h"
#include "utils/cmd_line_parsing.h"
#include "utils/halt.h"
#include "utils/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace {

struct Outcome {
  int status;
  std::string err;
};

// Runs entry with a temporary file as the report stream, then reads that file from its start, so
// the status and the report come back together.
Outcome run(const std::function<bool()>& entry) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  int status = utils::run_toplevel(entry, f);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return {status, text};
}

TEST(Toplevel, EachEndingGivesItsStatusAndReport) {
  struct Case {
    const char* name;
    std::function<bool()> entry;
    int status;
    std::string err;
  };
  // Success gives 0 with no report. Failure and errors give 1 with a line starting "! ". Halt(258)
  // gives 258 mod 256 = 2 and no report. The command-line parse error atom gives 2 and is reported
  // as an uncaught exception.
  const Case cases[] = {
      {"success", [] { return true; }, 0, ""},
      {"failure", [] { return false; }, 1, "! user:runtime_entry(start) - goal failed\n"},
      {"halt", []() -> bool { throw utils::Halt(258); }, 2, ""},
      {"term error", []() -> bool { term::throw_type_error("integer", term::Term::atom("a")); }, 1,
       "! Type error: expected integer, found a\n"},
      {"no memory", []() -> bool { throw std::bad_alloc(); }, 1, "! Resource error: insufficient memory\n"},
      {"other exception", []() -> bool { throw std::runtime_error("broken"); }, 1, "! broken\n"},
      {"unwritable output file", []() -> bool { throw utils::OutputError("counterexample", ENOSPC); }, 1,
       "! I/O error: cannot write counterexample: No space left on device\n"},
      {"usage error", []() -> bool { term::throw_term(term::Term::atom(utils::kCmdLineParseError)); }, 2,
       "! Uncaught exception: 'Error: failed cmd line parsing'\n"},
  };
  for (const Case& c : cases) {
    Outcome o = run(c.entry);
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_EQ(o.err, c.err) << c.name;
  }
}

}  // namespace
