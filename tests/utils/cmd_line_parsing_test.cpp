/*
 * Tests the command-line parser, which walks the arguments from left to right against a list of
 * option entries, each with a name, parameter patterns, an optional goal and help text. Each
 * matched entry's goal receives the parameter values as terms, and the arguments that match no
 * option come back as file names in reverse order. A goal returning false makes the result empty,
 * while a parameter mismatch prints an Expecting/Found report to stdout and throws an error
 * carrying kCmdLineParseError. print_cmd_format prints help from the entries given to the most
 * recent parse.
 */
#include "utils/cmd_line_parsing.h"

#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "utils/halt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using utils::OptionSpec;
using utils::Param;
using Strings = std::vector<std::string>;

// Records which goals ran, with the values they saw.
struct Log {
  std::vector<std::string> calls;
  // The returned goal logs the name followed by each value in writeq form, so strings print quoted
  // when needed ('-x'), and then returns result; false fails the parse.
  utils::OptionGoal record(std::string name, bool result = true) {
    return [this, name, result](const std::vector<term::Term>& values) {
      std::string s = name;
      for (const auto& v : values) s += " " + term::writeq_to_string(v);
      calls.push_back(s);
      return result;
    };
  }
};

struct Mismatch {
  std::string output;
  bool threw_parse_error = false;
};

// Runs a parse that must end in a parameter mismatch; returns what it printed.
Mismatch parse_mismatch(const Strings& args, const std::vector<OptionSpec>& spec) {
  Mismatch m;
  testing::internal::CaptureStdout();
  // The error is caught here so the captured stdout can still be collected; threw_parse_error is
  // true only when the thrown term is the kCmdLineParseError atom.
  try {
    utils::cmd_line_parse(args, spec);
  } catch (const term::Error& e) {
    m.threw_parse_error = e.term().is_atom(utils::kCmdLineParseError);
  }
  m.output = testing::internal::GetCapturedStdout();
  return m;
}

std::string help_text(std::string_view program) {
  testing::internal::CaptureStdout();
  utils::print_cmd_format(program);
  return testing::internal::GetCapturedStdout();
}

TEST(CmdLineParse, FileNamesComeBackReversedAndUnknownOptionsAreFiles) {
  Log log;
  std::vector<OptionSpec> spec = {{"-v", {}, log.record("v"), "verbose"}};
  struct Case { Strings args; Strings files; std::vector<std::string> calls; };
  // Unknown options such as -foo count as file names, and the file names come back in reverse
  // order.
  const Case cases[] = {
      {{}, {}, {}},
      {{"a", "b", "c"}, {"c", "b", "a"}, {}},
      {{"a", "-v", "b"}, {"b", "a"}, {"v"}},
      {{"-foo", "x.pl"}, {"x.pl", "-foo"}, {}},
      {{"-v", "-v"}, {}, {"v", "v"}},
  };
  for (const auto& c : cases) {
    log.calls.clear();
    auto files = utils::cmd_line_parse(c.args, spec);
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(*files, c.files);
    EXPECT_EQ(log.calls, c.calls);
  }
}

TEST(CmdLineParse, GoalsSeeMatchedParameterValues) {
  Log log;
  std::vector<OptionSpec> spec = {
      {"-n", {Param::integer()}, log.record("n"), ""},
      {"-s", {Param::string()}, log.record("s"), ""},
      {"-k", {Param::lit("on"), Param::string()}, log.record("k"), ""},
  };
  // Trace: -n 12, then file f, then -s takes -x because -x is no option, then -n accepts the float
  // 1.5, then -k matches the literal on and takes v, and finally file g.
  auto files = utils::cmd_line_parse({"-n", "12", "f", "-s", "-x", "-n", "1.5", "-k", "on", "v", "g"}, spec);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, (Strings{"g", "f"}));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"n 12", "s '-x'", "n 1.5", "k on v"}));
}

TEST(CmdLineParse, StringParameterMayStartWithHyphenWhenNoOption) {
  Log log;
  std::vector<OptionSpec> spec = {{"-main", {Param::string()}, log.record("main"), ""}};
  // -f names no option, so it is taken as the string parameter, and x is a file.
  auto files = utils::cmd_line_parse({"-main", "-f", "x"}, spec);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, Strings{"x"});
  EXPECT_EQ(log.calls, std::vector<std::string>{"main '-f'"});
}

TEST(CmdLineParse, OptionTwiceLastValueWins) {
  std::string main_fn;
  std::vector<OptionSpec> spec = {{"-main", {Param::string()},
                                   [&](const std::vector<term::Term>& v) {
                                     main_fn = v.at(0).atom_value().name();
                                     return true;
                                   },
                                   ""}};
  // The goal runs once per occurrence, so the second value overwrites the first.
  ASSERT_TRUE(utils::cmd_line_parse({"-main", "f", "-main", "g"}, spec).has_value());
  EXPECT_EQ(main_fn, "g");
}

TEST(CmdLineParse, DuplicateEntriesFirstOneIsUsedBothAreListed) {
  Log log;
  // Only the first entry with a matching name runs, but the help lists both entries.
  std::vector<OptionSpec> spec = {{"-x", {}, log.record("first"), "one"}, {"-x", {}, log.record("second"), "two"}};
  ASSERT_TRUE(utils::cmd_line_parse({"-x"}, spec).has_value());
  EXPECT_EQ(log.calls, std::vector<std::string>{"first"});
  EXPECT_EQ(help_text("p"),
            "p [ option params* ]* filenames\n"
            "Option List:\n"
            " -x                           : one\n"
            " -x                           : two\n");
}

TEST(CmdLineParse, ParameterMismatchReportsAndThrows) {
  Log log;
  std::vector<OptionSpec> spec = {
      {"-main", {Param::string()}, log.record("main"), "choose main function"},
      {"-h", {}, log.record("h"), "prints this help"},
      {"-n", {Param::integer(), Param::lit("to"), Param::string()}, log.record("n"), ""},
  };
  struct Case { Strings args; std::string output; };
  // The Found line shows the option and the rest of the line; the Expecting line follows each
  // pattern with a space, and no goal runs, not even for -h when it is consumed as a parameter.
  const Case cases[] = {
      // Missing parameter at the end of the line.
      {{"-main"}, "Expecting:  -main $string \nFound    :  -main\n"},
      // A parameter that is another option's name.
      {{"x", "-main", "-h", "y"}, "Expecting:  -main $string \nFound    :  -main -h y\n"},
      // Not a number; the whole rest of the line is shown.
      {{"-n", "ten", "to", "z", "w"}, "Expecting:  -n $number to $string \nFound    :  -n ten to z w\n"},
      // Wrong literal.
      {{"-n", "10", "from", "z"}, "Expecting:  -n $number to $string \nFound    :  -n 10 from z\n"},
      // Too few arguments after a matching prefix.
      {{"-n", "10", "to"}, "Expecting:  -n $number to $string \nFound    :  -n 10 to\n"},
  };
  for (const auto& c : cases) {
    log.calls.clear();
    auto m = parse_mismatch(c.args, spec);
    EXPECT_TRUE(m.threw_parse_error) << c.output;
    EXPECT_EQ(m.output, c.output);
    EXPECT_TRUE(log.calls.empty()) << "no goal runs for a mismatched option nor for the -h parameter";
  }
}

TEST(CmdLineParse, FailingGoalFailsTheParseAndStopsTheWalk) {
  Log log;
  std::vector<OptionSpec> spec = {{"-bad", {}, log.record("bad", false), ""}, {"-v", {}, log.record("v"), ""}};
  // The trailing -v never runs because the walk stops at the first failing goal.
  EXPECT_FALSE(utils::cmd_line_parse({"-v", "-bad", "-v"}, spec).has_value());
  EXPECT_EQ(log.calls, (std::vector<std::string>{"v", "bad"}));
}

TEST(CmdLineParse, HaltingGoalEndsTheWalk) {
  Log log;
  std::vector<OptionSpec> spec = {
      {"-h", {}, [](const std::vector<term::Term>&) -> bool { throw utils::Halt(0); }, "prints this help"},
      {"-v", {}, log.record("v"), ""},
  };
  // Halt propagates out of the parse, so -v never runs and the missing parameter of -main is never
  // reached.
  EXPECT_THROW(utils::cmd_line_parse({"-h", "-v", "-main"}, spec), utils::Halt);
  EXPECT_TRUE(log.calls.empty());
}

TEST(CmdLineParse, EntryWithoutGoalIsAccepted) {
  // An entry without a goal is still matched, and its literal parameter must be present.
  std::vector<OptionSpec> spec = {{"-q", {Param::lit("x")}, nullptr, ""}};
  auto files = utils::cmd_line_parse({"-q", "x", "f"}, spec);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, Strings{"f"});
}

TEST(PrintCmdFormat, HelpLinesAlignAtColumn30) {
  std::vector<OptionSpec> spec = {
      {"-raw", {}, nullptr, "raw input"},
      {"-debug", {}, nullptr, ""},
      {"-main", {Param::string()}, nullptr, "choose main function"},
      {"-n", {Param::integer(), Param::lit("to")}, nullptr, ""},
      {"-horn-class-core-simplify", {}, nullptr, "long"},
      {"-exactly-twenty-eight-chars-", {}, nullptr, "exactly at 30"},
      {"-a-very-long-option-name-indeed", {Param::string()}, nullptr, "past 30"},
  };
  // The parse records these entries for the print_cmd_format call below.
  ASSERT_TRUE(utils::cmd_line_parse({}, spec).has_value());
  EXPECT_EQ(help_text("drux2zelkon"),
            "drux2zelkon [ option params* ]* filenames\n"
            "Option List:\n"
            " -raw                         : raw input\n"
            " -debug \n"
            " -main $string                : choose main function\n"
            " -n $number to \n"
            " -horn-class-core-simplify    : long\n"
            " -exactly-twenty-eight-chars- : exactly at 30\n"
            " -a-very-long-option-name-indeed $string : past 30\n");
}

TEST(PrintCmdFormat, EmptySpecificationPrintsTheTwoHeaderLines) {
  ASSERT_TRUE(utils::cmd_line_parse({"a"}, {}).has_value());
  EXPECT_EQ(help_text("zelkon"), "zelkon [ option params* ]* filenames\nOption List:\n");
}

// The statement runs in a fresh process, whose exit code 0 means the output was only the two
// header lines.
TEST(PrintCmdFormatDeathTest, BeforeAnyParsePrintsTheTwoHeaderLines) {
  // The threadsafe style runs the statement in a freshly started copy of this program,
  // where no parse has happened yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = help_text("zelkon") == "zelkon [ option params* ]* filenames\nOption List:\n";
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
