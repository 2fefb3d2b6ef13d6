#pragma once
// Command-line option parsing shared by zelkon and lodra.
//
// An option specification is a list of entries: the option text as it appears on the
// command line, the patterns of the parameters it consumes, the goal run when the option
// is met, and a help text. cmd_line_parse walks the arguments left to right, runs each
// option's goal as it meets the option, and returns every other argument as a file name.
// print_cmd_format prints the help text from the entries of the last parse.
//
// Output (the mismatch report and the help text) goes to standard output through
// term::out_stdout(), so column stops of later output stay right, unless the caller
// names another channel (a program whose standard output carries only its results sends
// reports of usage errors to standard error).

#include "term/printer.h"
#include "term/term.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// A parameter pattern: the next argument must read as a number (Integer), may be any
// text (String), or must be exactly the literal text (Literal).
struct Param {
  enum class Kind { Integer, String, Literal };
  Kind kind;
  std::string literal;  // Literal only

  static Param integer() { return {Kind::Integer, {}}; }
  static Param string() { return {Kind::String, {}}; }
  static Param lit(std::string text) { return {Kind::Literal, std::move(text)}; }
};

// The goal of an option. It receives one value per parameter pattern, in pattern order:
// the number read for Integer, the argument as an atom for String and Literal. It
// returns false to fail the parse.
using OptionGoal = std::function<bool(const std::vector<term::Term>& values)>;

struct OptionSpec {
  std::string option;         // e.g. "-raw"
  std::vector<Param> params;  // empty: the option takes no parameter
  OptionGoal goal;            // empty function: nothing to run
  std::string info;           // help text; empty: none
};

// Parses args against spec and returns the file names, in the reverse of their order on
// the command line. Returns nullopt when an option's goal fails. When an option's
// parameters do not match, prints the "Expecting: " and "Found    : " lines onto report
// and throws term::Error with the atom 'Error: failed cmd line parsing'. Exceptions thrown
// by goals (a Halt from a help option, for one) pass through.
std::optional<std::vector<std::string>> cmd_line_parse(const std::vector<std::string>& args,
                                                       const std::vector<OptionSpec>& spec,
                                                       term::Out& report = term::out_stdout());

// Prints the help text for program name `name` from the entries of the last parse.
void print_cmd_format(std::string_view name, term::Out& out = term::out_stdout());

// The atom of the mismatch exception.
inline constexpr std::string_view kCmdLineParseError = "Error: failed cmd line parsing";

}  // namespace utils
