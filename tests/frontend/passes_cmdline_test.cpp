// kavlo's command line and driver outcomes that need no C file.
#include "frontend/CmdLine.h"
#include "frontend/Driver.h"
#include "frontend/Globals.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace frontend;

namespace {

// parse_cmd_line sets process-wide flags in Globals. The fixture clears them before and after each
// test, so no test sees another's options.
class CmdLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Globals::idupdates = Globals::instrument = Globals::keepdiseq = Globals::to_numptr = false;
  }
  void TearDown() override { SetUp(); }
};

// Arguments exclude the program name. The last non-option argument becomes the input, and a
// repeated option is harmless. A list with no file still gives Run, with an empty input.
TEST_F(CmdLineTest, OptionsSetTheirFlagsAndTheLastFileCounts) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    bool idupdates, instrument, keepdiseq, to_numptr, keep_all;
  };
  const std::vector<Case> cases = {
      {{"a.c"}, "a.c", false, false, false, false, false},
      {{"a.c", "b.c"}, "b.c", false, false, false, false, false},
      {{"--idupdates", "x.c", "--instrument"}, "x.c", true, true, false, false, false},
      {{"--keepdiseq", "--keepdiseq", "p.c"}, "p.c", false, false, true, false, false},
      {{"--to-numptr", "--keep-all-globals", "dir/p.c"}, "dir/p.c", false, false, false, true, true},
      {{"--instrument"}, "", false, true, false, false, false},
  };
  for (const Case& c : cases) {
    // Options only ever set flags, so the flags are cleared before each case.
    SetUp();
    CmdLine cl = parse_cmd_line(c.args);
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(cl.action, CmdAction::Run);
    EXPECT_EQ(cl.input, c.input);
    EXPECT_EQ(Globals::idupdates, c.idupdates);
    EXPECT_EQ(Globals::instrument, c.instrument);
    EXPECT_EQ(Globals::keepdiseq, c.keepdiseq);
    EXPECT_EQ(Globals::to_numptr, c.to_numptr);
    // --keep-all-globals is stored in the returned CmdLine, not in Globals.
    EXPECT_EQ(cl.keep_all_globals, c.keep_all);
  }
}

// A help option wins even after a file or before an unknown option. A lone "-" and the underscore
// spelling --to_numptr are unknown options.
TEST_F(CmdLineTest, HelpAndUnknownOptionsStopTheParse) {
  EXPECT_EQ(parse_cmd_line({"p.c", "-help"}).action, CmdAction::Help);
  EXPECT_EQ(parse_cmd_line({"--help", "-x"}).action, CmdAction::Help);
  CmdLine bad = parse_cmd_line({"-x", "p.c"});
  EXPECT_EQ(bad.action, CmdAction::BadOption);
  EXPECT_EQ(bad.bad_option, "-x");
  EXPECT_EQ(parse_cmd_line({"-"}).action, CmdAction::BadOption);
  EXPECT_EQ(parse_cmd_line({"--to_numptr"}).action, CmdAction::BadOption);
}

TEST_F(CmdLineTest, HelpTextListsTheOptionsInOrder) {
  EXPECT_EQ(help_text(),
            "main file [options]\n"
            "  --idupdates use explicit identity updates\n"
            "  --instrument instrument program for buffer overflow detection\n"
            "  --keepdiseq keep disequalities\n"
            "  --to-numptr keep only numeric variables and pointers\n"
            "  --keep-all-globals don't filter out unused globals from functions\n"
            "  -help  Display this list of options\n"
            "  --help  Display this list of options\n");
}

struct RunResult {
  int status;
  std::string out, err;
};

// args[0] is the program name; the driver uses it in its error text, as "./kavlo" shows below.
RunResult run_kavlo(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int st = kavlo_main(args, out, err);
  return {st, out.str(), err.str()};
}

// Status is 1 with a usage line when no file is given, 0 for help and 2 for an unknown option. In
// each case the banner goes to out first, and errors go only to err.
TEST_F(CmdLineTest, DriverStatusesWithoutAFile) {
  RunResult none = run_kavlo({"kavlo"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, banner() + "main file [options]\n");
  EXPECT_EQ(none.err, "");

  RunResult help = run_kavlo({"kavlo", "-help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, banner() + help_text());
  EXPECT_EQ(help.err, "");

  RunResult bad = run_kavlo({"./kavlo", "-x", "prog.c"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, banner());
  EXPECT_EQ(bad.err, "./kavlo: unknown option `-x'.\n" + help_text());
}

TEST_F(CmdLineTest, BannerNamesTheLayerAndTheParser) {
  std::string b = banner();
  // rfind at 0 checks the prefix, and the last two characters show the banner ends with an empty
  // line.
  EXPECT_EQ(b.rfind("Using CIL 1.3.7\n", 0), 0u);
  EXPECT_NE(b.find("Clang 19"), std::string::npos);
  EXPECT_EQ(b.substr(b.size() - 2), "\n\n");
}

TEST_F(CmdLineTest, MissingInputEndsWithAFatalError) {
  // A path that cannot be read gives status 2 and a fatal error on err, with no processing message
  // on out.
  RunResult r = run_kavlo({"kavlo", "/nonexistent/dir/none.c"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("Fatal error: exception ", 0), 0u) << r.err;
  EXPECT_EQ(r.out.find("processing"), std::string::npos);
}

}  // namespace
