/*
 * Tests for small helpers over the blackboard and over goals given as callbacks: counters,
 * defaults, the debug flag, running every solution of a generator, ensure, atom formatting, number
 * and atom conversion, and the exit status of Halt. The Blackboard fixture clears every blackboard
 * entry before and after each test, so counters and the debug flag set by one test never reach
 * another.
 */
#include "utils/misc.h"

#include "term/blackboard.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "utils/debug.h"
#include "utils/halt.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using term::A;
using term::I;
using term::Term;

class Blackboard : public testing::Test {
protected:
  void SetUp() override { term::bb_clear_all(); }
  void TearDown() override { term::bb_clear_all(); }
};

TEST_F(Blackboard, BbIncCountsFromOneAndStores) {
  EXPECT_EQ(utils::bb_inc("user", "pc_head"), 1);
  auto stored = term::bb_get("user", "pc_head");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(term::identical(*stored, I(1)));
  EXPECT_EQ(utils::bb_inc("user", "pc_head"), 2);
  EXPECT_EQ(utils::bb_inc("user", "pc_head"), 3);
  // Keys are per module.
  EXPECT_EQ(utils::bb_inc("other", "pc_head"), 1);
  // A counter reset by storing 0 counts from 1 again.
  term::bb_put("user", "pc_head", I(0));
  EXPECT_EQ(utils::bb_inc("user", "pc_head"), 1);
  // Compound keys work as well.
  Term key = term::mk("count", {A("q")});
  // A compound key keeps a count of its own, starting at 1 like an atom key.
  EXPECT_EQ(utils::bb_inc("user", key), 1);
  EXPECT_EQ(utils::bb_inc("user", key), 2);
}

TEST_F(Blackboard, BbIncOnNonIntegerIsATypeError) {
  term::bb_put("user", "c", A("abc"));
  EXPECT_THROW(utils::bb_inc("user", "c"), term::Error);
}

TEST_F(Blackboard, BbGetFallsBackToDefault) {
  EXPECT_TRUE(term::identical(utils::bb_get("user", "k", A("none")), A("none")));
  term::bb_put("user", "k", I(7));
  EXPECT_TRUE(term::identical(utils::bb_get("user", "k", A("none")), I(7)));
  EXPECT_TRUE(term::identical(utils::bb_get("other", "k", A("none")), A("none")));
}

TEST_F(Blackboard, IfDebugRunsGoalOnlyWhenFlagIsOn) {
  int runs = 0;
  // goal(r) builds a goal that counts its run in runs and returns r. if_debug therefore returns r
  // when the flag is on and true when it is off.
  auto goal = [&](bool result) { return [&runs, result] { ++runs; return result; }; };
  EXPECT_TRUE(utils::if_debug(goal(false)));
  EXPECT_EQ(runs, 0);
  // start_debug stores 1 under debug/debug, which bb_flag reads as on; the fixture clears it
  // afterwards.
  utils::start_debug();
  EXPECT_TRUE(term::bb_flag("debug", "debug"));
  EXPECT_TRUE(utils::if_debug(goal(true)));
  EXPECT_FALSE(utils::if_debug(goal(false)));
  // Two runs: only the calls made after start_debug ran their goals.
  EXPECT_EQ(runs, 2);
}

TEST(All, VisitsEverySolution) {
  int seen = 0;
  // The generator calls each once per solution and stops when each returns false. Here each keeps
  // asking for more, so all three solutions are seen.
  utils::all([&](const std::function<bool()>& each) {
    for (int i = 0; i < 3; ++i) {
      ++seen;
      if (!each()) return;
    }
  });
  EXPECT_EQ(seen, 3);
  utils::all([](const std::function<bool()>&) {});  // no solutions: still succeeds
  // An exception the generator throws after a solution leaves all unchanged.
  EXPECT_THROW(utils::all([](const std::function<bool()>& each) {
                 each();
                 throw std::runtime_error("boom");
               }),
               std::runtime_error);
}

TEST(Ensure, FailureBecomesEnsureFailed) {
  Term goal = term::mk("=:=", {I(1), I(0)});
  EXPECT_NO_THROW(utils::ensure("user", goal, [] { return true; }));
  try {
    // The callback alone decides success; goal only appears in the error, as
    // ensure_failed(user:(1=:=0)).
    utils::ensure("user", goal, [] { return false; });
    ADD_FAILURE() << "no exception";
  } catch (const term::Error& e) {
    Term expected = term::mk("ensure_failed", {term::mk(":", {A("user"), goal})});
    EXPECT_TRUE(term::identical(e.term(), expected)) << term::writeq_to_string(e.term());
  }
}

TEST(FormatAtom, FormatsIntoAnAtom) {
  // ~p and ~d take the arguments in order: 7 and 1 give 7-1.
  EXPECT_EQ(utils::format_atom("~p-~p", {I(7), I(1)}).name(), "7-1");
  EXPECT_EQ(utils::format_atom("q~d", {I(12)}).name(), "q12");
}

TEST(AtomNumber, BothDirections) {
  EXPECT_TRUE(term::identical(utils::atom_number(term::Atom("12")), I(12)));
  EXPECT_TRUE(term::identical(utils::atom_number(term::Atom("-3")), I(-3)));
  EXPECT_TRUE(term::identical(utils::atom_number(term::Atom("1.5")), Term::flt(1.5)));
  EXPECT_THROW(utils::atom_number(term::Atom("abc")), term::Error);
  // Text after a number makes the whole atom an error; it is not read as a prefix.
  EXPECT_THROW(utils::atom_number(term::Atom("12abc")), term::Error);
  EXPECT_EQ(utils::atom_number(I(42)).name(), "42");
  // An integer wider than a machine word (a GMP mpz) prints all its digits.
  EXPECT_EQ(utils::atom_number(Term::integer(mpz_class("123456789012345678901234567890"))).name(),
            "123456789012345678901234567890");
  EXPECT_THROW(utils::atom_number(A("x")), term::Error);
}

TEST(Halt, StatusIsCodeModulo256) {
  // The code modulo 256 is brought into 0..255: -1 gives 255, 257 gives 1, and -256 gives 0.
  const std::pair<long, int> cases[] = {{0, 0}, {1, 1}, {255, 255}, {256, 0}, {257, 1}, {-1, 255}, {-256, 0}};
  for (auto [code, status] : cases) EXPECT_EQ(utils::Halt(code).status(), status) << code;
  EXPECT_EQ(utils::Halt().status(), 0);
}

}  // namespace
