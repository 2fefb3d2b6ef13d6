/*
 * Keeps the stopwatch table as one static vector of records and drives it through change_state,
 * which moves a record to the table's end on each real change of state. Times come from now_ms,
 * which uses the clock given to set_watch_clock or else the process's CPU time in milliseconds.
 * Lookups compare the stored, resolved name by term::identical, and any operation on an unknown
 * name throws through not_installed.
 */
#include "utils/profiling.h"

#include "term/error.h"
#include "term/ops.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace utils {

namespace {

enum class State { Stopped, Ticking };

struct Watch {
  term::Term name;
  State state;
  // Accumulated milliseconds when Stopped; when Ticking, the start stamp, that is now minus the
  // earlier accumulation.
  long value;
  std::string description;
};

std::vector<Watch>& watches() {
  static std::vector<Watch> table;
  return table;
}

long cpu_time_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

WatchClock& clock_source() {
  static WatchClock clock;
  return clock;
}

long now_ms() {
  const auto& c = clock_source();
  return c ? c() : cpu_time_ms();
}

std::vector<Watch>::iterator find_watch(const term::Term& name) {
  auto& t = watches();
  return std::find_if(t.begin(), t.end(), [&](const Watch& w) { return term::identical(w.name, name); });
}

[[noreturn]] void not_installed(const term::Term& name) {
  term::throw_term(term::mk("stopwatch", {term::resolve(name), term::Term::atom(" is not installed")}));
}

void change_state(const term::Term& name, State to) {
  auto it = find_watch(name);
  if (it == watches().end()) not_installed(name);
  // Starting a ticking watch or pausing a stopped one changes nothing and leaves the record where
  // it is.
  if (it->state == to) return;
  Watch w = std::move(*it);
  watches().erase(it);
  w.state = to;
  // Converts between the two meanings: stopped at 300 and started at 1000, it stores 700; paused
  // at 1500, it stores 1500 - 700 = 800, that is 300 + 500.
  w.value = now_ms() - w.value;
  watches().push_back(std::move(w));
}

long accumulated(const Watch& w) {
  return w.state == State::Stopped ? w.value : now_ms() - w.value;
}

}  // namespace

void flush_watch() { watches().clear(); }

void install_watches(const std::vector<std::pair<term::Term, std::string>>& list) {
  for (const auto& [name, description] : list) install_watch(name, description);
}

void install_watch(const term::Term& name, std::string description) {
  auto& t = watches();
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Watch& w) { return term::identical(w.name, name); }),
          t.end());
  t.push_back(Watch{term::resolve(name), State::Stopped, 0, std::move(description)});
}

void start_watch(const term::Term& name) { change_state(name, State::Ticking); }
void pause_watch(const term::Term& name) { change_state(name, State::Stopped); }

void pause_start_watch(const term::Term& name1, const term::Term& name2) {
  pause_watch(name1);
  start_watch(name2);
}

long read_watch(const term::Term& name) {
  auto it = find_watch(name);
  if (it == watches().end()) not_installed(name);
  return accumulated(*it);
}

void print_watch(term::Out& out) {
  std::vector<std::pair<double, const Watch*>> rows;
  for (const auto& w : watches()) rows.emplace_back(accumulated(w) / 1000.0, &w);
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [seconds, w] : rows) {
    out.put("Time on ");
    out.put(w->description);
    out.put(":");
    // Pads with blanks up to column 50; a line already past that column gets no blanks at all.
    out.put(std::string(std::max(0, 50 - out.column()), ' '));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", seconds);
    out.put(buf);
    out.put("s.\n");
  }
}

void set_watch_clock(WatchClock clock) { clock_source() = std::move(clock); }

}  // namespace utils
