#pragma once
// The top level of lodra and zelkon: runs a program's entry and turns its outcome into the
// exit status and the report on standard error, as a Prolog top level would.
//
// Success is status 0; a failed entry reports "! user:runtime_entry(start) - goal failed"
// and gives 1; utils::Halt gives its status; term::Error prints term::report() and gives 1
// (2 for a command line whose option parameters do not match, a usage error); running out
// of memory, an output file that cannot be written (utils::OutputError) and any other
// std::exception print a one-line report and give 1. Reports go to the stream main()
// passes (its standard error); standard output is flushed before each report and again at
// the end, and a write to it that failed is reported and turns success into status 1.

#include <cstdio>
#include <functional>

namespace utils {

// Runs entry (which returns whether the goal succeeded), reports onto err and returns the
// exit status.
int run_toplevel(const std::function<bool()>& entry, std::FILE* err);

}  // namespace utils
