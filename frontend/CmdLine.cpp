/*
 * Turns the argument list into a CmdLine by matching each option against one table of five
 * entries. The same table produces the help text, so the accepted names and the listed ones are
 * the same. Switches are written straight into the global flags as they are met, and
 * keep_all_globals goes into the result.
 */
#include "frontend/CmdLine.h"

#include "frontend/Globals.h"

#include <array>

namespace frontend {

namespace {

struct OptionSpec {
  const char* name;
  const char* doc;
  bool* flag;  // nullptr: keep_all_globals, which the command line itself carries
};

const std::array<OptionSpec, 5>& option_table() {
  static const std::array<OptionSpec, 5> table = {{
      {"--idupdates", "use explicit identity updates", &Globals::idupdates},
      {"--instrument", "instrument program for buffer overflow detection", &Globals::instrument},
      {"--keepdiseq", "keep disequalities", &Globals::keepdiseq},
      {"--to-numptr", "keep only numeric variables and pointers", &Globals::to_numptr},
      {"--keep-all-globals", "don't filter out unused globals from functions", nullptr},
  }};
  return table;
}

}  // namespace

CmdLine parse_cmd_line(const std::vector<std::string>& args) {
  CmdLine cl;
  for (const std::string& a : args) {
    // Anything not starting with '-', including an empty argument, is taken as the input; a later
    // one replaces an earlier, so "a.c b.c" runs on b.c.
    if (a.empty() || a[0] != '-') {
      cl.input = a;
      continue;
    }
    if (a == "-help" || a == "--help") {
      cl.action = CmdAction::Help;
      return cl;
    }
    bool known = false;
    for (const OptionSpec& o : option_table()) {
      if (a == o.name) {
        known = true;
        // Flags set by earlier arguments stay set when a later argument is unknown, because
        // parsing returns at once without resetting them.
        if (o.flag)
          *o.flag = true;
        else
          cl.keep_all_globals = true;
        break;
      }
    }
    if (!known) {
      cl.action = CmdAction::BadOption;
      cl.bad_option = a;
      return cl;
    }
  }
  return cl;
}

std::string help_text() {
  std::string s = "main file [options]\n";
  for (const OptionSpec& o : option_table()) s += std::string("  ") + o.name + " " + o.doc + "\n";
  s += "  -help  Display this list of options\n";
  s += "  --help  Display this list of options\n";
  return s;
}

std::string unknown_option_text(const std::string& program, const std::string& option) {
  return program + ": unknown option `" + option + "'.\n";
}

}  // namespace frontend
