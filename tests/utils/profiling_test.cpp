/*
 * Tests for named stopwatches. Each is installed under a term key with a description, adds up the
 * clock milliseconds between a start and a pause, and appears in print_watch's table. The table is
 * in ascending time, keeps install order among equal times, and shows seconds to two decimals. The
 * Stopwatch fixture swaps in a clock that returns its own now field, so every reading is exact,
 * and it removes all watches before and after each test. The last test uses the default clock to
 * check that it follows process CPU time.
 */
#include "utils/profiling.h"

#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using term::Term;

// Stopwatch tests run on a clock that only moves when told to.
class Stopwatch : public testing::Test {
protected:
  void SetUp() override {
    utils::flush_watch();
    // Setting now moves time for every watch.
    utils::set_watch_clock([this] { return now; });
  }
  void TearDown() override {
    // nullptr restores the default clock.
    utils::set_watch_clock(nullptr);
    utils::flush_watch();
  }

  // The printed table.
  static std::string table() {
    char* buf = nullptr;
    size_t len = 0;
    // open_memstream gathers the table in memory. buf and len are read only after fclose, and the
    // Out is destroyed before that.
    std::FILE* f = open_memstream(&buf, &len);
    {
      term::Out out(f);
      utils::print_watch(out);
      out.flush();
    }
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
  }

  // A compound key, s_tl:project, shows that watches are keyed by term and not by printed name.
  static Term project() { return term::mk(":", {term::A("s_tl"), term::A("project")}); }

  long now = 1000;
};

TEST_F(Stopwatch, IntervalsAccumulate) {
  utils::install_watch(term::A("w"), "w");
  // The time between install and the first start does not count.
  EXPECT_EQ(utils::read_watch("w"), 0);
  now = 1100;
  utils::start_watch("w");
  now = 1150;
  EXPECT_EQ(utils::read_watch("w"), 50) << "a ticking watch reads the time so far";
  now = 1200;
  utils::pause_watch("w");
  now = 5000;
  EXPECT_EQ(utils::read_watch("w"), 100) << "a stopped watch keeps its time";
  utils::start_watch("w");
  now = 5050;
  utils::pause_watch("w");
  EXPECT_EQ(utils::read_watch("w"), 150);
}

TEST_F(Stopwatch, RepeatedStateChangesAreIgnored) {
  utils::install_watches({{term::A("a"), "a"}, {term::A("b"), "b"}});
  // Starting twice counts from the first start.
  now = 1000;
  utils::start_watch("a");
  now = 1300;
  utils::start_watch("a");
  now = 1500;
  // 1500 - 1000 = 500: the second start at 1300 was ignored.
  EXPECT_EQ(utils::read_watch("a"), 500);
  utils::pause_watch("a");
  // Pausing a stopped watch changes neither its time nor its place: b stays first.
  now = 9000;
  utils::pause_watch("b");
  utils::pause_watch("a");
  EXPECT_EQ(utils::read_watch("a"), 500);
  utils::install_watch(term::A("c"), "c");
  // Each head is padded to column 50. "Time on b:" is 10 characters, so 40 spaces follow it.
  std::string pad = std::string(50 - std::string("Time on b:").size(), ' ');
  EXPECT_EQ(table(), "Time on b:" + pad + "0.00s.\nTime on c:" + pad + "0.00s.\nTime on a:" + pad + "0.50s.\n");
}

TEST_F(Stopwatch, PauseStartHandsTimeOver) {
  utils::install_watches({{term::A("x"), "x"}, {term::A("y"), "y"}});
  utils::start_watch("x");
  now = 1040;
  // At 1040, x stops with 40 and y starts, so at 1100 y reads 60.
  utils::pause_start_watch("x", "y");
  now = 1100;
  EXPECT_EQ(utils::read_watch("x"), 40);
  EXPECT_EQ(utils::read_watch("y"), 60);
}

TEST_F(Stopwatch, ReinstallResetsAndMovesToEnd) {
  utils::install_watches({{term::A("a"), "first a"}, {term::A("b"), "b"}});
  utils::start_watch("a");
  now = 3000;
  // Reinstalling a while it runs drops its 2000 ms and its old description.
  utils::install_watch(term::A("a"), "second a");
  EXPECT_EQ(utils::read_watch("a"), 0);
  std::string t = table();
  EXPECT_EQ(t.find("first a"), std::string::npos);
  EXPECT_LT(t.find("Time on b:"), t.find("Time on second a:"));
}

TEST_F(Stopwatch, TableFormatAndStableAscendingOrder) {
  utils::install_watches({
      {term::A("slow"), "slow"},
      {project(), "s_tl:project"},
      {term::A("zero1"), "zero one"},
      {term::A("mid"), "middle"},
      {term::A("zero2"), "zero two"},
      {term::A("long"), std::string(55, 'd')},
  });
  auto run = [&](const char* name, long ms) {
    utils::start_watch(name);
    now += ms;
    utils::pause_watch(name);
  };
  // 61234 ms prints as 61.23, 1234 ms as 1.23, and 5 ms as 0.01.
  run("slow", 61234);
  utils::start_watch(project());
  now += 1234;
  utils::pause_watch(project());
  run("mid", 1234);
  run("long", 5);
  auto line = [](const std::string& d, const std::string& secs) {
    std::string head = "Time on " + d + ":";
    // A head of 50 characters or more gets no padding, as the 55-character description shows.
    return head + std::string(head.size() < 50 ? 50 - head.size() : 0, ' ') + secs + "s.\n";
  };
  // Equal times keep install order: zero one before zero two, and s_tl:project before middle.
  EXPECT_EQ(table(), line("zero one", "0.00") + line("zero two", "0.00") + line(std::string(55, 'd'), "0.01") +
                         line("s_tl:project", "1.23") + line("middle", "1.23") + line("slow", "61.23"));
}

TEST_F(Stopwatch, NoWatchesPrintNothing) { EXPECT_EQ(table(), ""); }

TEST_F(Stopwatch, FlushRemovesEverything) {
  utils::install_watch(term::A("a"), "a");
  utils::flush_watch();
  EXPECT_EQ(table(), "");
  // After flushing, the name is unknown.
  EXPECT_THROW(utils::read_watch("a"), term::Error);
}

TEST_F(Stopwatch, UnknownWatchRaisesNotInstalled) {
  utils::install_watch(project(), "s_tl:project");
  // The atom 's_tl:project' is not the compound s_tl:project.
  Term atom_name = term::A("s_tl:project");
  // The atom appears as the watch itself, or in the first or second place of pause_start_watch.
  // Every case must throw stopwatch(Name, ' is not installed') naming that atom.
  const std::function<void()> ops[] = {
      [&] { utils::start_watch(atom_name); },
      [&] { utils::pause_watch(atom_name); },
      [&] { utils::read_watch(atom_name); },
      [&] { utils::pause_start_watch(atom_name, project()); },
      [&] { utils::pause_start_watch(project(), atom_name); },
  };
  for (const auto& op : ops) {
    try {
      op();
      ADD_FAILURE() << "no exception";
    } catch (const term::Error& e) {
      EXPECT_TRUE(term::identical(e.term(), term::mk("stopwatch", {atom_name, term::A(" is not installed")})))
          << term::writeq_to_string(e.term());
    }
  }
  EXPECT_EQ(utils::read_watch(project()), 0);
}

TEST(StopwatchClock, DefaultClockIsProcessCpuTime) {
  // This test uses the real clock, so it puts the default back and clears all watches itself.
  utils::set_watch_clock(nullptr);
  utils::flush_watch();
  utils::install_watch(term::A("cpu"), "cpu");
  utils::start_watch("cpu");
  // Work until the process's CPU time has visibly advanced (bounded, so a clock that
  // never moves fails instead of hanging).
  volatile double x = 0;
  long ms = 0;
  // At most 100000 rounds of 10000 additions, stopping at the first nonzero reading. volatile x
  // keeps the work from being dropped.
  for (long round = 0; round < 100000 && ms == 0; ++round) {
    for (int i = 0; i < 10000; ++i) x = x + 1e-9 * static_cast<double>(i % 7);
    ms = utils::read_watch("cpu");
  }
  utils::flush_watch();
  EXPECT_GT(ms, 0) << "busy work advances the watch";
}

}  // namespace
