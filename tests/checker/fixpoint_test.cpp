// The fixpoint engine: schedule, passes and their progress line, subsumption, the
// counterexample exception, and whole iterations on small clause sets.

#include "input_fixture.h"

#include "checker/fixpoint.h"
#include "checker/input.h"
#include "term/error.h"
#include "term/printer.h"

#include <gtest/gtest.h>


namespace {

using checker_test::load_text;
using checker_test::Capture;
using term::Atom;

class FixpointTest : public testing::Test {
protected:
  // Before each test the fixture installs the engine watches through the shared helper; each test
  // then loads its own clause text.
  void SetUp() override { checker_test::install_engine_watches(); }
};

// Prints each term with print_to_string so that results compare as strings: clause names 2 and 3
// become {"2", "3"}.
std::vector<std::string> names(const std::vector<term::Term>& v) {
  std::vector<std::string> out;
  for (auto& t : v) out.push_back(term::print_to_string(t));
  return out;
}

// Clauses are named 1, 2 and 3 in text order. p has one predicate, X >= 0, so the cube {1}
// expected below is that predicate's position.
const char* kCounter =
    "p(X) :- X = 0.\n"
    "p(Y) :- p(X), Y = X + 1.\n"
    "false :- p(X), X + 1 =< 0.\n"
    "preds(p, [X], [X >= 0]).\n";

// Clause 1 queries nothing, so it is the only seed. Clauses 2 and 3 both query p, so each producer
// of p (1 and 2) schedules consumers 2 and 3. Clause 3 has head false, which no clause queries, so
// it has no consumers.
TEST_F(FixpointTest, ScheduleAndSeeds) {
  load_text(kCounter);
  checker::init_schedule();
  EXPECT_EQ(names(checker::schedule_consumers(term::I(1))), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(names(checker::schedule_consumers(term::I(2))), (std::vector<std::string>{"2", "3"}));
  EXPECT_TRUE(checker::schedule_consumers(term::I(3)).empty());
  EXPECT_EQ(names(checker::seed_schedule()), (std::vector<std::string>{"1"}));
}

TEST_F(FixpointTest, ScheduleHasEachPairOnce) {
  load_text("p(X) :- X = 0.\np(X) :- X = 1.\nfalse :- p(X), p(Y), X = Y.\n");
  checker::init_schedule();
  // Clause 3 queries p twice, yet each producer lists it only once.
  EXPECT_EQ(names(checker::schedule_consumers(term::I(1))), (std::vector<std::string>{"3"}));
  EXPECT_EQ(names(checker::schedule_consumers(term::I(2))), (std::vector<std::string>{"3"}));
  EXPECT_EQ(names(checker::seed_schedule()), (std::vector<std::string>{"1", "2"}));
}

TEST_F(FixpointTest, CounterExampleFromTheDescriptionSucceedsInThreePasses) {
  load_text(kCounter);
  checker::init_schedule();
  Capture capture;
  bool ok = checker::abstract_check_refine(0);
  std::string out = capture.take();
  EXPECT_TRUE(ok);
  // Passes 0, 1 and 2 are printed. p ends with one state, cube {1} and id 1. Its parent record has
  // no parents and an integer clause name. false gets no state, so the check returns true.
  EXPECT_EQ(out, "\nabstraction refinement iteration: 0\nlfp iteration: 0 1 2 \n");
  auto states = checker::abstract_states(Atom("p"));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].cube, (checker::Cube{1}));
  EXPECT_EQ(states[0].id, 1);
  EXPECT_TRUE(checker::abstract_states(Atom("false")).empty());
  const auto* rec = checker::abstract_parent(1);
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(rec->parents.empty());
  EXPECT_TRUE(rec->clause_name.is_int());
}

// No clause is free of queries, so pass 0 derives nothing and the run ends. The argument 3 only
// shows in the header line.
TEST_F(FixpointTest, NoSeedMeansOnePassAndSuccess) {
  load_text("p(X) :- p(Y), X = Y.\nfalse :- p(X).\n");
  checker::init_schedule();
  Capture capture;
  bool ok = checker::abstract_check_refine(3);
  EXPECT_EQ(capture.take(), "\nabstraction refinement iteration: 3\nlfp iteration: 0 \n");
  EXPECT_TRUE(ok);
}

// Storing a state for false throws term::Error carrying counterexample(reach(Id)) with the new
// state's id. The checks after the catch show that the parent record is stored before the throw.
TEST_F(FixpointTest, StoringAFalseStateRaisesTheCounterexample) {
  load_text("false :- X = 1.\n");
  checker::init_schedule();
  checker::clean_algorithm();
  Capture capture;
  try {
    checker::assert_abstract_query(Atom("false"), {}, {}, term::I(1));
    ADD_FAILURE() << "no counterexample";
  } catch (const term::Error& e) {
    EXPECT_EQ(term::print_to_string(e.term()), "counterexample(reach(1))");
  }
  capture.take();
  const auto* rec = checker::abstract_parent(1);
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(rec->parents.empty());
}

// Clause 3 holds for p(0), so the run returns false after pass 1. The file lists the derivation
// from the last state back: state 2 (false) from [1] by clause 3, then state 1 from no parents by
// clause 1.
TEST_F(FixpointTest, RealCounterexampleWritesTheFile) {
  checker_test::ScratchDir dir;
  load_text("p(X) :- X = 0.\np(Y) :- p(X), Y = X + 1.\nfalse :- p(X), X = 0.\n");
  checker::init_schedule();
  Capture capture;
  bool ok = checker::abstract_check_refine(0);
  std::string out = capture.take();
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, "\nabstraction refinement iteration: 0\nlfp iteration: 0 1 \n");
  EXPECT_EQ(checker_test::file_text("counterexample"), "2: from([1]) by trans(3)\n1: from([]) by trans(1)\n");
}

// Cubes are sets of predicate positions. A cube that is a superset of a stored one is covered and
// adds nothing. A strict subset replaces the stored state, and that state's pending work is
// replaced by work for the new id 2. Incomparable cubes both stay.
TEST_F(FixpointTest, SubsumptionRemovesCoveredStatesAndTheirWork) {
  load_text("p(X) :- X = 0.\nfalse :- p(X), X = 7.\npreds(p, [X], [X >= 0, X =< 0, X >= 5]).\n");
  checker::init_schedule();
  checker::clean_algorithm();
  Atom p("p");
  checker::assert_abstract_query(p, {1, 2}, {}, term::I(1));  // id 1, schedules clause 2
  EXPECT_EQ(checker::worklist_items().size(), 1u);
  checker::assert_abstract_query(p, {1, 2}, {}, term::I(1));  // covered: nothing
  EXPECT_EQ(checker::abstract_states(p).size(), 1u);
  checker::assert_abstract_query(p, {1}, {}, term::I(1));  // strict subset: replaces id 1
  auto states = checker::abstract_states(p);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].cube, (checker::Cube{1}));
  EXPECT_EQ(states[0].id, 2);
  auto work = checker::worklist_items();
  ASSERT_EQ(work.size(), 1u);
  EXPECT_EQ(work[0].trigger_id, 2);
  checker::assert_abstract_query(p, {3}, {}, term::I(1));  // incomparable: both stay
  EXPECT_EQ(checker::abstract_states(p).size(), 2u);
  // The record of a removed state stays.
  EXPECT_NE(checker::abstract_parent(1), nullptr);
}

TEST_F(FixpointTest, SymbolWithoutPredicatesHasOneState) {
  load_text("p(X) :- X = 0.\np(Y) :- p(X), Y = X + 1.\nfalse :- p(X), X + 1 =< 0.\n");
  checker::init_schedule();
  Capture capture;
  // Without predicates the abstraction of p is true, so false is reachable abstractly;
  // run only the passes and look at the states.
  checker::clean_algorithm();
  // p has no predicate list, so its abstract head is the empty cube. Both asserts below give that
  // cube, so the second is covered and p keeps one state.
  EXPECT_EQ(checker::abstract_head(Atom("p"), {term::Term::var()}), checker::Cube{});
  checker::assert_abstract_query(Atom("p"), {}, {}, term::I(1));
  checker::assert_abstract_query(Atom("p"), {}, {1}, term::I(2));
  capture.take();
  EXPECT_EQ(checker::abstract_states(Atom("p")).size(), 1u);
}

TEST_F(FixpointTest, NewStateIsCombinedWithOlderStatesOfItsSymbol) {
  // q(X, Y) asks p twice. p has the states X = 0 and X = 1; q(0, 1) is derivable, so q
  // must not keep the predicate X = Y: the new state of p is combined with the older one.
  load_text(
      "p(X) :- X = 0.\n"
      "p(X) :- X = 1.\n"
      "q(X, Y) :- p(X), p(Y).\n"
      "preds(p, [X], [X = 0, X = 1]).\n"
      "preds(q, [X, Y], [X = Y]).\n");
  checker::init_schedule();
  {
    Capture capture;
    EXPECT_TRUE(checker::abstract_check_refine(0));
  }
  auto q = checker::abstract_states(Atom("q"));
  ASSERT_EQ(q.size(), 1u);
  // The empty cube means X = Y was dropped from q.
  EXPECT_EQ(q[0].cube, checker::Cube{});
}

TEST_F(FixpointTest, MixedCombinationReachesFalse) {
  // false needs p(4) and p(-4) at once, from two different states of p: only a
  // combination of the newer state with the older one derives it.
  checker_test::ScratchDir dir;
  load_text(
      "p(A) :- A =< -1.\n"
      "p(A) :- p(B), A >= 0.\n"
      "false :- p(X), p(Y), X = 4, Y = -4.\n"
      "preds(p, [X], [X =< -1, X >= 0]).\n");
  checker::init_schedule();
  Capture capture;
  EXPECT_FALSE(checker::abstract_check_refine(0));
  EXPECT_EQ(capture.take(), "\nabstraction refinement iteration: 0\nlfp iteration: 0 1 \n");
  // State 3 (false) comes from states 2 and 1. Each ancestor is then listed, so state 1 appears
  // twice: once through state 2 and once directly.
  EXPECT_EQ(checker_test::file_text("counterexample"),
            "3: from([2,1]) by trans(3)\n2: from([1]) by trans(2)\n1: from([]) by trans(1)\n1: from([]) by trans(1)\n");
}

TEST_F(FixpointTest, ConcretizeCubeTakesThePositions) {
  std::vector<term::Term> preds = {term::A("a"), term::A("b"), term::A("c")};
  // Cube entries are 1-based positions into preds: {1, 3} over [a, b, c] gives a and c. The empty
  // cube gives no predicates.
  EXPECT_EQ(names(checker::concretize_cube({1, 3}, preds)), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(checker::concretize_cube({}, preds).empty());
}

}  // namespace
