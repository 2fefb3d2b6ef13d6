#pragma once
// The run of lodra: command line, loading of the rule file, clause generation.
//
// Standard output carries the results only, and only of a run that succeeds: the clauses,
// written at the end in one checked write, or the help text. Everything else goes to
// standard error: "ERROR: input file is missing" with the help text (a usage error,
// status 2), the option-mismatch lines, "Input error ..." and the missing start of the
// program. The run ends in one of these ways, which main() turns into the exit status:
// true (status 0), utils::Halt (help 0, usage error 2, input error or missing start 1),
// a term::Error that nobody catches (status 1), or utils::OutputError when standard
// output could not be written (status 1).

#include "converter/rule_base.h"

#include <string>
#include <vector>

namespace converter {

// The whole run over the arguments without the program name.
bool runtime_entry(const std::vector<std::string>& args);

// Loads the rule file; on any error prints "Input error ~p\n" with the exception term on
// standard error and throws utils::Halt(1).
void read_file(const std::string& name, RuleBase& rb);

// Why the conversion of rb cannot start at the function main_fn: no entry point, or no
// state tuple (and whether the file holds no program at all).
std::string missing_start(const RuleBase& rb, term::Atom main_fn);

// Prints the help text for drux2zelkon and throws utils::Halt(0).
[[noreturn]] void print_help_halt();

}  // namespace converter
