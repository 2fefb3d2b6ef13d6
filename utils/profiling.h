#pragma once
// Named stopwatches over the process's CPU time, and their printed table.
//
// A watch is a record (Name, State, Value, Description) in a table kept in insertion
// order. Name is any term (an atom, or a compound such as s_tl:project, compared by
// identity of structure). When stopped, Value is the time accumulated so far; when
// ticking, it is the start stamp: now minus the time accumulated before the start. The
// same subtraction, now - Value, turns either form into the other. A record that
// changes state moves to the end of the table.
//
// Operations on a name without record throw stopwatch(Name, ' is not installed').

#include "term/printer.h"
#include "term/term.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace utils {

// Removes every watch.
void flush_watch();

// Installs each (Name, Description) in list order.
void install_watches(const std::vector<std::pair<term::Term, std::string>>& watches);

// Removes any record of name and adds (name, stopped, 0, description) at the end.
void install_watch(const term::Term& name, std::string description);

void start_watch(const term::Term& name);
void pause_watch(const term::Term& name);
// Pauses name1, then starts name2.
void pause_start_watch(const term::Term& name1, const term::Term& name2);

// Accumulated milliseconds of the watch.
long read_watch(const term::Term& name);

// Prints the table: one line "Time on <description>:<blanks to column 50><s.ss>s." per
// watch, in ascending order of time, equal times in table order.
void print_watch(term::Out& out = term::out_stdout());

// Atom-named watches.
inline void start_watch(std::string_view name) { start_watch(term::Term::atom(name)); }
inline void pause_watch(std::string_view name) { pause_watch(term::Term::atom(name)); }
inline void pause_start_watch(std::string_view name1, std::string_view name2) {
  pause_start_watch(term::Term::atom(name1), term::Term::atom(name2));
}
inline long read_watch(std::string_view name) { return read_watch(term::Term::atom(name)); }

// The time source in milliseconds. The default is the process's CPU time; tests install
// their own clock. An empty function restores the default.
using WatchClock = std::function<long()>;
void set_watch_clock(WatchClock clock);

}  // namespace utils
