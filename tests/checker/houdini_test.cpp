// Houdini invariant inference: candidates, the fixpoint and its output, strengthening,
// and the clean-up of the predicate table.

#include "input_fixture.h"

#include "checker/houdini.h"
#include "checker/input.h"
#include "checker/preprocess.h"
#include "clplib/clp_utils.h"
#include "term/blackboard.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "utils/list_utils.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using checker_test::Capture;
using checker_test::load_text;
using term::Term;

class HoudiniTest : public testing::Test {
protected:
  void SetUp() override {
    checker_test::install_engine_watches();
    term::bb_delete("user", "no_pred_pc_partition");
  }
  void TearDown() override {
    term::bb_delete("user", "no_pred_pc_partition");
    checker::clear_dependency_tables();
  }
  // Runs the step as the preprocessor does; returns its output.
  static std::string run(const std::string& text) {
    load_text(text);
    checker::clear_dependency_tables();
    checker::build_dependency_tables();
    Capture capture;
    checker::run_step("houdini", checker::houdini);
    return capture.take();
  }
  // The clause named name, or nullopt when it is gone.
  static std::optional<checker::Clause> clause(long name) { return checker::find_clause(term::I(name)); }
  // The clause's constraints entail the formula, read over the clause's first query's
  // arguments as X (and Y).
  static bool entails_over_query(const checker::Clause& c, const char* formula_xy) {
    Term f = term::parse_term(std::string("f(X, Y, ") + formula_xy + ")");
    std::vector<Term> args = checker::args_of(c.queries.at(0));
    term::Trial trial;
    term::unify(f.arg(0), args.at(0));
    if (args.size() > 1) term::unify(f.arg(1), args.at(1));
    return clplib::entails(utils::list2constraint(c.constraints), utils::list2constraint({f.arg(2)}));
  }
};

std::vector<std::string> printed(const std::vector<Term>& candidates, const std::vector<const char*>& names,
                                 const std::vector<Term>& xs) {
  term::Trial trial;
  for (size_t i = 0; i < xs.size(); ++i) term::unify(xs[i], Term::atom(names[i]));
  std::vector<std::string> out;
  for (const Term& c : candidates) out.push_back(term::print_to_string(c));
  return out;
}

TEST_F(HoudiniTest, CandidatesOfTwoArguments) {
  std::vector<Term> xs{Term::var(), Term::var()};
  EXPECT_EQ(printed(checker::houdini_candidates(xs), {"X1", "X2"}, xs),
            (std::vector<std::string>{"X2>=0", "X2=<0", "X2>=1", "X2=< -1",                //
                                      "X1-X2>=0", "X1-X2=<0", "X1-X2>=1", "X2-X1>=1",  //
                                      "X1>=0", "X1=<0", "X1>=1", "X1=< -1"}));
}

TEST_F(HoudiniTest, CandidateCountsAndGroupOrder) {
  EXPECT_TRUE(checker::houdini_candidates({}).empty());
  std::vector<Term> xs{Term::var(), Term::var(), Term::var()};
  std::vector<std::string> c = printed(checker::houdini_candidates(xs), {"X1", "X2", "X3"}, xs);
  ASSERT_EQ(c.size(), 24u);
  // The first candidate of each group: X3, (2,3), X2, (1,3), (1,2), X1.
  std::vector<std::string> firsts;
  for (size_t i = 0; i < c.size(); i += 4) firsts.push_back(c[i]);
  EXPECT_EQ(firsts, (std::vector<std::string>{"X3>=0", "X2-X3>=0", "X2>=0", "X1-X3>=0", "X1-X2>=0", "X1>=0"}));
  EXPECT_EQ(c[7], "X3-X2>=1");
}

TEST_F(HoudiniTest, OneCandidateListPerSymbolOrPerArity) {
  const char* text = "p(X) :- X = 0.\nq(X) :- X = 1.\nr(X, Y) :- X = Y.\nfalse :- p(X), q(X).\n";
  load_text(text);
  checker::houdini_mk_preds();
  EXPECT_EQ(checker::preds_table().size(), 4u);
  std::vector<Term> a{Term::var()};
  EXPECT_EQ(checker::lookup_preds(term::Atom("q"), a)->size(), 4u);
  EXPECT_EQ(checker::lookup_preds(term::Atom("false"), {})->size(), 0u);

  term::bb_put("user", "no_pred_pc_partition", term::I(1));
  load_text(text);
  checker::houdini_mk_preds();
  // One list for arity 1, one for 2, one for 0; every entry under an open symbol.
  EXPECT_EQ(checker::preds_table().size(), 3u);
  for (const auto& p : checker::preds_table().rows()) EXPECT_TRUE(p.symbol.deref().is_var());
}

// p(X) :- X = 0.  p(Y) :- p(X), X =< 5, Y = X+1.  X >= 0 holds for p, X =< 0 does not.
const char* const kCounter =
    "p(X) :- X = 0.\n"
    "p(Y) :- p(X), X =< 5, Y = X + 1.\n"
    "false :- p(X), X =< -1.\n"
    "false :- p(X), X >= 1.\n";

TEST_F(HoudiniTest, KeepsTheInvariantAndStrengthensItsUsers) {
  std::string out = run(kCounter);
  // Pass 0 derives p from the first clause; pass 1 drops X =< 0 and X >= 1 ... then one
  // pass without change and an empty one.
  EXPECT_TRUE(std::regex_match(out, std::regex("Running houdini\\.\\.\\. 0 1 2 3 \n"
                                               "\\[preprocessor\\] houdini: \\d+  \\(\\d+ msec\\)\t\\[3 clauses\\]\n")))
      << out;
  // X >= 0 makes the first false clause unsatisfiable; X =< 0 did not survive, so the
  // second stays.
  EXPECT_FALSE(clause(3));
  ASSERT_TRUE(clause(4));
  ASSERT_TRUE(clause(2));
  EXPECT_TRUE(entails_over_query(*clause(2), "X >= 0"));
  EXPECT_TRUE(entails_over_query(*clause(4), "X >= 1"));
  EXPECT_FALSE(entails_over_query(*clause(4), "X =< 5"));
  // The clause without queries is left as it was.
  EXPECT_EQ(checker_test::canon(*clause(1)), "tc(1,[A=0],[],p,[A])");
  EXPECT_EQ(checker::preds_table().size(), 0u);
}

TEST_F(HoudiniTest, RunsBetweenSubsumptionAndUpdatesInThePreprocessor) {
  load_text(kCounter);
  term::bb_put("user", "houdini", term::I(1));
  std::string out;
  {
    Capture capture;
    checker::preprocess();
    out = capture.take();
  }
  term::bb_delete("user", "houdini");
  EXPECT_TRUE(std::regex_search(out, std::regex("\\[preprocessor\\] remove_subsumed_clauses: [^\n]*\n"
                                                "Running houdini\\.\\.\\. 0 1 2 3 \n"
                                                "\\[preprocessor\\] houdini: [^\n]*\n"
                                                "\\[preprocessor\\] remove_updates: [^\n]*\\[3 clauses\\]\n$")))
      << out;
  EXPECT_EQ(checker::preds_table().size(), 0u);
}

TEST_F(HoudiniTest, PairCandidatesAcrossArguments) {
  // Y - X >= 1 holds in every state of r (the pair candidate X2-X1 >= 1), and is what
  // makes the false clause unsatisfiable.
  std::string out = run(
      "r(X, Y) :- X = 0, Y = 1.\n"
      "r(X1, Y1) :- r(X, Y), X1 = X + 1, Y1 = Y + 1.\n"
      "false :- r(X, Y), X >= Y.\n");
  EXPECT_FALSE(clause(3)) << out;
  ASSERT_TRUE(clause(2));
  EXPECT_TRUE(entails_over_query(*clause(2), "Y - X >= 1"));
}

TEST_F(HoudiniTest, PredicatesFromTheFileAreTheCandidates) {
  // p has X =< 7 and X >= 5 from the file and no generated candidates: X =< 7 survives,
  // which drops the false clause; then the file's predicates are gone too.
  run("preds(p, [X], [X =< 7, X >= 5]).\n"
      "p(X) :- X = 0.\n"
      "p(Y) :- p(X), X =< 5, Y = X + 1.\n"
      "false :- p(X), X >= 8.\n");
  EXPECT_FALSE(clause(3));
  ASSERT_TRUE(clause(2));
  EXPECT_TRUE(entails_over_query(*clause(2), "X =< 7"));
  EXPECT_FALSE(entails_over_query(*clause(2), "X >= 0"));
  EXPECT_EQ(checker::preds_table().size(), 0u);
}

TEST_F(HoudiniTest, NothingDerivedPrintsOnlyPassZero) {
  std::string out = run("p(X) :- p(Y), X = Y + 1.\nfalse :- p(X), X >= 0.\n");
  EXPECT_EQ(out.substr(0, out.find('[')), "Running houdini... 0 \n");
  // Clauses that query a symbol without a state are left unchanged.
  EXPECT_EQ(checker_test::table_text(), "tc(1,[A=B+1],[p(B)],p,[A])\ntc(2,[A>=0],[p(A)],false,[])\n");
}

TEST_F(HoudiniTest, SharedCandidatesPerArityWithNopredpc) {
  // p and q share one candidate list; their states stay apart: q's X >= 1 survives though
  // p's does not.
  term::bb_put("user", "no_pred_pc_partition", term::I(1));
  run("p(X) :- X = 0.\n"
      "q(X) :- X = 3.\n"
      "false :- p(X), q(Y), Y =< 0.\n");
  EXPECT_FALSE(clause(3));
  EXPECT_EQ(checker::preds_table().size(), 0u);
}

TEST_F(HoudiniTest, ClausesRevisitedWhenAQueriedStateShrinks) {
  // s is derived from q; q's first state (X = 5) is weakened by q's second clause 
  // after s was derived, so s must be derived again: X >= 1 does not hold for s.
  run("q(X) :- X = 5.\n"
      "s(Y) :- q(X), Y = X.\n"
      "q(X) :- q(Y), X = Y - 10.\n"
      "false :- s(X), X =< 0.\n");
  EXPECT_TRUE(clause(4));
}

}  // namespace
