#pragma once
// The top level of lodra and zelkon: runs a program's entry and turns its outcome into the
// exit status and the report on standard error, as a Prolog top level would.
//
// Success is status 0; a failed entry reports "! user:runtime_entry(start) - goal failed"
// and gives 1; utils::Halt gives its status; term::Error prints term::report(); running
// out of memory and any other std::exception print a one-line report and give 1. Reports
// go to the stream main() passes (its standard error); standard output is flushed before
// each report and again at the end.

#include <cstdio>
#include <functional>

namespace utils {

// Runs entry (which returns whether the goal succeeded), reports onto err and returns the
// exit status.
int run_toplevel(const std::function<bool()>& entry, std::FILE* err);

}  // namespace utils
