// refine() on spurious and real counterexamples, its options, and the engine's loop with
// the file "counterexample".

#include "refine_fixture.h"

#include "clplib/clp_utils.h"
#include "term/trail.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using refine_test::RefineFixture;
using term::Term;

class RefineLoop : public RefineFixture {
protected:
  // The chain p -> r -> false with the derivation recorded; returns the false state.
  long chain_states(int bound) {
    load(refine_test::chain(bound));
    long s1 = state("p", {}, {}, "c1");
    long s2 = state("r", {}, {s1}, "c2");
    return state("false", {}, {s2}, "c3");
  }

  static Term error_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const term::Error& e) {
      return e.term();
    }
    return Term();
  }
};

// p = 0, r = p + 1, r >= 5 is spurious. The only certificate (up to a positive factor)
// weighs the three constraints equally, so p learns a multiple of X =< 0 and r one of
// Y - 1 =< 0.
TEST_F(RefineLoop, SpuriousChainAddsOneInterpolantPerSymbol) {
  long s3 = chain_states(5);
  ASSERT_TRUE(checker::refine(reach(s3)));
  struct Case { const char* symbol; const char* expected; };
  for (const Case& c : {Case{"p", "f(X, X =< 0)"}, Case{"r", "f(Y, Y =< 1)"}}) {
    std::vector<Term> args;
    auto preds = preds_of(c.symbol, 1, args);
    ASSERT_EQ(preds.size(), 1u) << c.symbol << " " << show(preds);
    Term e = term::parse_term(c.expected);
    ASSERT_TRUE(term::unify(e.arg(0), args[0]));
    Term got = Term::compound("{}", {preds[0]}), want = Term::compound("{}", {e.arg(1)});
    EXPECT_TRUE(clplib::entails(got, want) && clplib::entails(want, got)) << c.symbol << " " << show(preds);
    EXPECT_TRUE(preds[0].is("=<", 2)) << show(preds);
  }
  EXPECT_FALSE(checker::query_store_symbol(term::Atom("q1"))) << "query_store is emptied";
}

TEST_F(RefineLoop, RealCounterexampleFails) {
  long s3 = chain_states(1);
  EXPECT_FALSE(checker::refine(reach(s3)));
  EXPECT_TRUE(checker::preds_table().empty());
}

TEST_F(RefineLoop, KnownInterpolantsRaiseNoNewPreds) {
  long s3 = chain_states(5);
  ASSERT_TRUE(checker::refine(reach(s3)));
  Term e = error_of([&] { checker::refine(reach(s3)); });
  ASSERT_TRUE(e);
  EXPECT_TRUE(term::identical(e, term::parse_term("no-new-preds"))) << term::writeq_to_string(e);
}

TEST_F(RefineLoop, DagFormGivesTheSameInterpolants) {
  long s3 = chain_states(5);
  term::bb_put("user", "dag_cex", Term::integer(1));
  ASSERT_TRUE(checker::refine(reach(s3)));
  std::vector<Term> args;
  EXPECT_EQ(preds_of("p", 1, args).size(), 1u);
  EXPECT_EQ(preds_of("r", 1, args).size(), 1u);
}

TEST_F(RefineLoop, HornSimplifyStillRefines) {
  long s3 = chain_states(5);
  term::bb_put("user", "horn_simplify", Term::integer(1));
  term::bb_put("user", "horn_core_simplify", Term::integer(1));  // only the first simplifier acts
  ASSERT_TRUE(checker::refine(reach(s3)));
  std::vector<Term> args;
  EXPECT_FALSE(preds_of("r", 1, args).empty());
}

// Every core option keeps the spurious chain's refinement and the real chain's failure.
TEST_F(RefineLoop, CoreOptionsKeepTheOutcome) {
  for (const char* flag : {"compute_core", "horn_core_simplify", "horn_class_core_simplify"}) {
    SetUp();
    long spurious = chain_states(5);
    term::bb_put("user", flag, Term::integer(1));
    EXPECT_TRUE(checker::refine(reach(spurious))) << flag;
    std::vector<Term> args;
    EXPECT_FALSE(preds_of("p", 1, args).empty()) << flag;

    SetUp();
    long real = chain_states(1);
    term::bb_put("user", flag, Term::integer(1));
    EXPECT_FALSE(checker::refine(reach(real))) << flag;
    EXPECT_TRUE(checker::preds_table().empty()) << flag;
  }
}

TEST_F(RefineLoop, IncHornEndsWithTheUndefinedProcedure) {
  long s3 = chain_states(5);
  term::bb_put("user", "inc_horn_solve", Term::integer(1));
  Term e = error_of([&] { checker::refine(reach(s3)); });
  ASSERT_TRUE(e);
  EXPECT_TRUE(e.deref().is("error", 2) &&
              term::identical(e.deref().arg(0), term::parse_term("existence_error(procedure, inc_horn_solve/2)")))
      << term::writeq_to_string(e);
}

// The whole loop in a scratch directory: a real counterexample writes "counterexample"
// with the derivation; a spurious one is refined away.
class RefineEngine : public RefineFixture {
protected:
  void SetUp() override {
    RefineFixture::SetUp();
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("refine_engine_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    RefineFixture::TearDown();
  }
  std::filesystem::path old_, dir_;
};

TEST_F(RefineEngine, RealCounterexampleWritesTheDerivation) {
  load(refine_test::chain(1));
  EXPECT_FALSE(checker::abstract_check_refine(0));
  std::ifstream in("counterexample");
  ASSERT_TRUE(in.good());
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "3: from([2]) by trans(c3)\n2: from([1]) by trans(c2)\n1: from([]) by trans(c1)\n");
}

TEST_F(RefineEngine, SpuriousCounterexampleIsRefinedAway) {
  load(refine_test::chain(5));
  EXPECT_TRUE(checker::abstract_check_refine(0));
  EXPECT_FALSE(std::filesystem::exists("counterexample"));
}

// A loop: p(0), p(X+1) from p(X) while X < 10; false when p reaches a negative value.
TEST_F(RefineEngine, LoopNeedsRefinementAndIsCorrect) {
  load("p(X) :- X = 0.\np(Y) :- p(X), X =< 9, Y = X + 1.\nfalse :- p(X), X =< -1.\n");
  EXPECT_TRUE(checker::abstract_check_refine(0));
}

TEST_F(RefineEngine, LoopWithReachableErrorIsNotCorrect) {
  load("p(X) :- X = 0.\np(Y) :- p(X), X =< 2, Y = X + 1.\nfalse :- p(X), X >= 3.\n");
  EXPECT_FALSE(checker::abstract_check_refine(0));
  std::ifstream in("counterexample");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // false, then p reached at 3, 2, 1 and 0.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("by trans(3)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[4].find("from([]) by trans(1)"), std::string::npos) << lines[4];
}

}  // namespace
