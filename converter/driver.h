#pragma once
// The run of lodra: command line, loading of the rule file, clause generation.
//
// Everything goes to standard output (through term::out_stdout()): the clauses, the help
// text, "ERROR: input file is missing" and "Input error ...". The run ends in one of four
// ways, which main() turns into the exit status: true (status 0), false (the conversion
// found no entry point: status 1), utils::Halt (help, missing file, input error), or a
// term::Error that nobody catches (status 1).

#include "converter/rule_base.h"

#include <string>
#include <vector>

namespace converter {

// The whole run over the arguments without the program name.
bool runtime_entry(const std::vector<std::string>& args);

// Loads the rule file; on any error prints "Input error ~p\n" with the exception term and
// throws utils::Halt(1).
void read_file(const std::string& name, RuleBase& rb);

// Prints the help text for drux2zelkon and throws utils::Halt(0).
[[noreturn]] void print_help_halt();

}  // namespace converter
