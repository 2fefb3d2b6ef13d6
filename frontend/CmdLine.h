#pragma once
// kavlo's command line: one input file (the last non-option argument counts) and five
// switches. Every argument that begins with "-" is an option; options and file names may
// be mixed and options repeated. "-help" and "--help" ask for the help text.

#include <string>
#include <vector>

namespace frontend {

enum class CmdAction { Run, Help, BadOption };

struct CmdLine {
  CmdAction action = CmdAction::Run;
  std::string input;            // empty when no file name was given
  bool keep_all_globals = false;
  std::string bad_option;       // the offending argument for BadOption
};

// Parses the arguments (without the program name) in order and sets the flags of Globals.
// The first "-help"/"--help" or unknown option decides the action.
CmdLine parse_cmd_line(const std::vector<std::string>& args);

// The usage line followed by one line per option, each ending in a line break.
std::string help_text();

// The error line for an unknown option, as printed before the help text.
std::string unknown_option_text(const std::string& program, const std::string& option);

}  // namespace frontend
