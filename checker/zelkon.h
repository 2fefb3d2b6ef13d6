#pragma once
// The driver of zelkon: banner and argument echo, the option table, the initialisation
// of a run (input tables, stopwatches, reading the input) and the order of the run
// (preprocessing, schedule, abstraction refinement, verdict, stopwatch table).
//
// The work of each step lies elsewhere: clause input (input.h), preprocessor
// (preprocess.h), fixpoint engine and refinement (fixpoint.h). The driver never exits the
// process: a halt is a thrown utils::Halt, an error a thrown term::Error; main() turns
// both into the exit status.

#include "term/table.h"
#include "utils/cmd_line_parsing.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace checker {

// The whole run on the command-line arguments (without the program name): prints the
// banner and the argument list, then runs zelkon_start. False when the run fails.
bool runtime_entry(const std::vector<std::string>& args);

// Parses the options; with exactly one file name runs init then check, else reports the
// missing file with the help text and halts with status 2 (a usage error).
bool zelkon_start(const std::vector<std::string>& args);

// The option specification of zelkon, in help-text order.
const std::vector<utils::OptionSpec>& zelkon_options();

// Removes the file "counterexample" of an earlier run, clears the input tables, installs
// the 25 stopwatches, reads the input file (errors such as a missing file or a syntax
// error are thrown).
bool init(const std::string& file);

// Preprocessing, schedule, abstraction refinement, verdict and stopwatch table. Errors
// of the steps are thrown; no verdict is printed then. After the verdict and the table it
// throws utils::OutputError when the counterexample could not be written, and an
// io_error when a "correct" run could not remove the counterexample of an earlier one.
bool check();

// Prints the help text with program name zelkon and halts with status 0.
[[noreturn]] void print_help_halt();

// When the option flag key of module user is 1, succeeds at once; else runs goal.
bool if_not_flag(std::string_view key, const std::function<bool()>& goal);

// Removes every entry of each table.
template <class... Rows>
void clean(term::Table<Rows>&... tables) {
  (tables.clear(), ...);
}

}  // namespace checker
