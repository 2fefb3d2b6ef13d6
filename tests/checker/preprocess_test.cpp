// The preprocessor: report lines, dependency tables, and each step on small clause sets.

#include "input_fixture.h"

#include "checker/input.h"
#include "checker/preprocess.h"
#include "checker/trim.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/printer.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using checker_test::load_text;
using checker_test::Capture;
using checker_test::table_text;

class PreprocessTest : public testing::Test {
protected:
  void SetUp() override {
    checker_test::install_engine_watches();
    term::bb_delete("user", "no_pred_pc_partition");
    term::bb_delete("user", "houdini");
  }
  void TearDown() override {
    term::bb_delete("user", "no_pred_pc_partition");
    term::bb_delete("user", "houdini");
    checker::clear_dependency_tables();
  }
  // Runs one step with fresh dependency tables; returns its change count.
  long step(const char* name, bool (*fn)()) {
    checker::clear_dependency_tables();
    checker::build_dependency_tables();
    Capture capture;
    checker::run_step(name, fn);
    std::string out = capture.take();
    std::smatch m;
    std::string pat = std::string("\\[preprocessor\\] ") + name + ": (\\d+)  \\(\\d+ msec\\)\t\\[(\\d+) clauses\\]\n";
    EXPECT_TRUE(std::regex_match(out, m, std::regex(pat))) << out;
    return m.size() > 1 ? std::stol(m[1]) : -1;
  }
  std::string run_all() {
    Capture capture;
    checker::preprocess();
    return capture.take();
  }
};

std::vector<std::string> report_steps(const std::string& out) {
  std::vector<std::string> steps;
  std::regex line("\\[preprocessor\\] (\\w+): 0  \\(\\d+ msec\\)\t\\[0 clauses\\]");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    steps.push_back((*it)[1]);
  return steps;
}

TEST_F(PreprocessTest, EmptyTableReportsEveryStep) {
  checker::clean_input();
  std::string out = run_all();
  EXPECT_EQ(out.front(), '\n');
  EXPECT_EQ(report_steps(out),
            (std::vector<std::string>{"remove_assignments", "remove_trivially_false", "inline_single_clauses",
                                      "remove_unused_clauses", "trim_clause_heads", "simple_project",
                                      "dataflow_project", "loop_resolution", "remove_duplicated_qs",
                                      "remove_subsumed_clauses", "remove_updates"}));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 12);

  term::bb_put("user", "no_pred_pc_partition", term::I(1));
  out = run_all();
  EXPECT_EQ(report_steps(out).size(), 10u);
  EXPECT_EQ(out.find("trim_clause_heads"), std::string::npos);
}

TEST_F(PreprocessTest, HoudiniAddsItsStepBeforeTheLast) {
  checker::clean_input();
  term::bb_put("user", "houdini", term::I(1));
  std::string out = run_all();
  auto steps = report_steps(out);
  ASSERT_EQ(steps.size(), 12u) << out;
  EXPECT_EQ(steps[10], "houdini");
  EXPECT_EQ(steps[11], "remove_updates");
}

TEST_F(PreprocessTest, RemoveAssignmentsUnifiesVariableEquations) {
  load_text("h(X, Y) :- X = Y, Y >= 0, Z = W, W =< X.\nfalse :- h(A, B), A = 3.\n");
  EXPECT_EQ(step("remove_assignments", checker::remove_assignments), 2);
  EXPECT_EQ(table_text(), "tc(1,[A=<B,B>=0],[],h,[B,B])\ntc(2,[A=3],[h(A,B)],false,[])\n");
}

TEST_F(PreprocessTest, RemoveTriviallyFalseDropsWhatCannotFire) {
  load_text("p(X) :- q(X).\nfalse :- p(X).\nr(X) :- X = 1.\nfalse :- r(X).\n");
  EXPECT_EQ(step("remove_trivially_false", checker::remove_trivially_false), 2);
  EXPECT_EQ(table_text(), "tc(3,[A=1],[],r,[A])\ntc(4,[],[r(A)],false,[])\n");
}

TEST_F(PreprocessTest, InlineSingleClauses) {
  load_text("p(X) :- X = 1, q(X).\nq(Y) :- Y >= 0.\nfalse :- p(Z), Z >= 2.\n");
  EXPECT_EQ(step("inline_single_clauses", checker::inline_single_clauses), 2);
  // p and q each have one clause: q is inlined into p, and p into false in the same
  // pass (the entry of p as it stands when false is visited: already with q inlined).
  EXPECT_EQ(table_text(),
            "tc(1,[A>=0,A=1],[],p,[A])\n"
            "tc(2,[A>=0],[],q,[A])\n"
            "tc(3,[A=1,A>=0,A>=2],[],false,[])\n");
  EXPECT_EQ(step("remove_unused_clauses", checker::remove_unused_clauses), 2);
  EXPECT_EQ(table_text(), "tc(3,[A=1,A>=0,A>=2],[],false,[])\n");
}

TEST_F(PreprocessTest, ClauseStillQueriedAfterPartialInliningStays) {
  // p(1) does not unify with p(H+1), though H = 0 matches it by value: that query stays,
  // so p's clause is still in use and must not be removed as unused.
  load_text("p(H + 1) :- H >= 0.\nfalse :- p(1), p(Y), Y >= 5.\n");
  checker::clear_dependency_tables();
  checker::build_dependency_tables();
  {
    Capture capture;
    checker::run_step("inline_single_clauses", checker::inline_single_clauses);
    checker::run_step("remove_unused_clauses", checker::remove_unused_clauses);
  }
  EXPECT_EQ(table_text(), "tc(1,[A>=0],[],p,[A+1])\ntc(2,[A>=0,A+1>=5],[p(1)],false,[])\n");
}

TEST_F(PreprocessTest, InlineNeedsAtMostTenUsers) {
  for (int users : {10, 11}) {
    SCOPED_TRACE(users);
    std::string text = "p(X) :- X >= 0.\n";
    for (int i = 0; i < users; ++i) text += "false :- p(X), X = " + std::to_string(i) + ".\n";
    load_text(text);
    long n = step("inline_single_clauses", checker::inline_single_clauses);
    EXPECT_EQ(n, users <= 10 ? users : 0);
  }
}

TEST_F(PreprocessTest, InliningNeverBuildsACyclicTerm) {
  // Matching p(X+1, X) against p(Y, Y) would need X = X+1: not inlined.
  load_text("p(X + 1, X) :- X >= 0.\nfalse :- p(Y, Y).\n");
  EXPECT_EQ(step("inline_single_clauses", checker::inline_single_clauses), 0);
  EXPECT_EQ(table_text(), "tc(1,[A>=0],[],p,[A+1,A])\ntc(2,[],[p(A,A)],false,[])\n");
  // The same shape through loop resolution's match of the base clause.
  load_text("p(X + 1, X) :- X >= 0.\np(A, B) :- p(B, B), A = 0.\nfalse :- p(Y, Z).\n");
  step("loop_resolution", checker::loop_resolution);
}

TEST_F(PreprocessTest, RecursiveClauseIsNotInlinedAndLoopResolutionDropsSelfLoops) {
  load_text("h(X) :- h(X), X >= 0.\nfalse :- h(Y).\ng(X) :- X = 0.\nfalse :- g(X).\n");
  EXPECT_EQ(step("inline_single_clauses", checker::inline_single_clauses), 1);  // only g
  load_text("h(X) :- h(X), X >= 0.\nfalse :- h(Y).\ng(X) :- X = 0.\nfalse :- g(X).\n");
  EXPECT_EQ(step("loop_resolution", checker::loop_resolution), 2);
  EXPECT_EQ(table_text(), "tc(3,[A=0],[],g,[A])\ntc(4,[],[g(A)],false,[])\n");
}

TEST_F(PreprocessTest, RemoveUnusedKeepsFalseAndDwfSymbols) {
  load_text("dwf(r(A, B)).\nr(X, Y) :- X >= Y.\nu(X) :- X = 1.\nfalse :- X = 1.\n");
  EXPECT_EQ(step("remove_unused_clauses", checker::remove_unused_clauses), 1);
  EXPECT_EQ(table_text(), "tc(1,[A>=B],[],r,[A,B])\ntc(3,[A=1],[],false,[])\n");
}

TEST_F(PreprocessTest, SimpleProjectEliminatesLocalsAndDropsUnsatisfiable) {
  load_text("p(X) :- X = Y + 1, Y >= 0.\nq(X) :- X >= 1, X =< 0.\nfalse :- q(X).\nfalse :- p(X).\n");
  step("simple_project", checker::simple_project);
  std::string t = table_text();
  EXPECT_EQ(t.find("tc(2,"), std::string::npos) << t;
  EXPECT_EQ(t.find("tc(3,"), std::string::npos) << t;
  EXPECT_NE(t.find("tc(4,[],[p(A)],false,[])"), std::string::npos) << t;
  // p's constraint is over X alone now.
  for (auto& c : checker::tc_table().rows()) {
    if (c.symbol != term::Atom("p")) continue;
    auto vars = term::term_variables(term::Term::list(c.constraints));
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_TRUE(vars[0].same(c.head_args[0]));
  }
}

TEST_F(PreprocessTest, RemoveDuplicatedQueries) {
  load_text("p(X) :- X = 0.\nfalse :- p(X), p(X), p(Y).\nfalse :- p(X), p(Y).\n");
  EXPECT_EQ(step("remove_duplicated_qs", checker::remove_duplicated_qs), 1);
  EXPECT_EQ(table_text(), "tc(1,[A=0],[],p,[A])\ntc(3,[],[p(A),p(B)],false,[])\ntc(2,[],[p(A),p(B)],false,[])\n");
}

TEST_F(PreprocessTest, RemoveSubsumedClauses) {
  load_text("p(X) :- X >= 0, q(X).\np(Y) :- Y >= 1, q(Y).\nq(X) :- X = 5.\nfalse :- p(X).\n");
  EXPECT_EQ(step("remove_subsumed_clauses", checker::remove_subsumed_clauses), 1);
  EXPECT_EQ(table_text(), "tc(1,[A>=0],[q(A)],p,[A])\ntc(3,[A=5],[],q,[A])\ntc(4,[],[p(A)],false,[])\n");
  // Same constraints, one extra query: the clause with the extra query goes.
  load_text("p(X) :- X >= 0, q(X), r(X).\np(Y) :- Y >= 0, q(Y).\nq(X) :- X = 5.\nr(X) :- X = 5.\nfalse :- p(X).\n");
  EXPECT_EQ(step("remove_subsumed_clauses", checker::remove_subsumed_clauses), 1);
  EXPECT_EQ(table_text().find("tc(1,"), std::string::npos);
  // Repeated head variables become equations: p(X, X) is subsumed by p(X, Y).
  load_text("p(X, Y) :- X >= 0.\np(X, X) :- X >= 0.\nfalse :- p(X, Y).\n");
  EXPECT_EQ(step("remove_subsumed_clauses", checker::remove_subsumed_clauses), 1);
  EXPECT_EQ(table_text().find("tc(2,"), std::string::npos);
  // Incomparable constraints: nothing goes.
  load_text("p(X) :- X >= 0.\np(X) :- X =< 0.\nfalse :- p(X).\n");
  EXPECT_EQ(step("remove_subsumed_clauses", checker::remove_subsumed_clauses), 0);
}

TEST_F(PreprocessTest, RemoveUpdatesSubstitutesDefinitions) {
  load_text("p(X, Y) :- X = Y + 1, Y >= 0, q(X).\nq(Z) :- Z = 0.\nr(X) :- X = X + 1.\n");
  EXPECT_EQ(step("remove_updates", checker::remove_updates), 2);
  EXPECT_EQ(table_text(), "tc(1,[A>=0],[q(A+1)],p,[A+1,A])\ntc(2,[],[],q,[0])\ntc(3,[A=A+1],[],r,[A])\n");
}

TEST_F(PreprocessTest, DropSubtreeFollowsEmptiedSymbols) {
  load_text("q(X) :- X = 0.\np(X) :- q(X).\nfalse :- p(X).\nfalse :- q(X), X >= 3.\n");
  checker::clear_dependency_tables();
  checker::build_dependency_tables();
  EXPECT_EQ(checker::query_num_users(term::Atom("q")), 2);
  EXPECT_EQ(checker::query_num_users(term::Atom("p")), 1);
  EXPECT_TRUE(checker::drop_subtree(term::I(1)));
  EXPECT_TRUE(checker::tc_table().empty()) << table_text();
  EXPECT_FALSE(checker::drop_subtree(term::I(1)));
  EXPECT_THROW(checker::remove_clause(term::I(1)), term::Error);
}

std::vector<std::string> names(const std::vector<term::Term>& v) {
  std::vector<std::string> out;
  for (auto& t : v) out.push_back(term::print_to_string(t));
  return out;
}

TEST_F(PreprocessTest, EveryClauseOfASymbolHasItsUsersAsConsumers) {
  load_text(
      "q(X) :- X = 0.\nq(X) :- X = 1.\nq(X) :- X = 2.\n"
      "p(X) :- q(X).\nfalse :- p(X).\nfalse :- q(X), q(Y), X >= 5.\n");
  checker::clear_dependency_tables();
  checker::build_dependency_tables();
  for (long q = 1; q <= 3; ++q)
    EXPECT_EQ(names(checker::graph_consumers(term::I(q))), (std::vector<std::string>{"4", "6"})) << q;
  EXPECT_EQ(names(checker::graph_consumers(term::I(4))), (std::vector<std::string>{"5"}));
  EXPECT_TRUE(checker::graph_consumers(term::I(5)).empty());
  EXPECT_EQ(names(checker::clauses_of_symbol(term::Atom("q"))), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_FALSE(checker::single_clause_of(term::Atom("q")));
  EXPECT_EQ(checker::query_num_users(term::Atom("q")), 2);
  // A removed consumer lowers the count of the symbol it queries once per clause that
  // symbol still has, and leaves every consumer list.
  checker::remove_clause(term::I(4));
  EXPECT_EQ(checker::query_num_users(term::Atom("q")), 2 - 3);
  EXPECT_EQ(names(checker::graph_consumers(term::I(2))), (std::vector<std::string>{"6"}));
  // A removed producer keeps its edges out; the clauses still there count.
  checker::remove_clause(term::I(1));
  EXPECT_EQ(names(checker::graph_consumers(term::I(1))), (std::vector<std::string>{"6"}));
  checker::remove_clause(term::I(6));
  EXPECT_EQ(checker::query_num_users(term::Atom("q")), 2 - 3 - 2);
  EXPECT_FALSE(checker::has_consumers(term::I(3)));
  checker::remove_clause(term::I(3));
  ASSERT_TRUE(checker::single_clause_of(term::Atom("q")));
  EXPECT_EQ(term::print_to_string(*checker::single_clause_of(term::Atom("q"))), "2");
}

TEST_F(PreprocessTest, InliningCutsTheEdgeFromTheInlinedClauseAndALaterQueryRestoresIt) {
  // Pass 1 inlines s into the false clause (2), which then asks t through r instead, and
  // so no longer depends on s's clause (1). Pass 2 inlines t, whose clause asks s in a
  // form that s's head does not match acyclically: clause 2 asks s again, and its edge
  // from s's clause comes back at the end of that clause's consumers.
  load_text(
      "s(Z + 1, Z) :- Z >= 0.\n"
      "false :- s(A, B), r(A).\n"
      "r(Y) :- t(Y).\n"
      "t(Y) :- s(Y, Y).\n");
  checker::clear_dependency_tables();
  checker::build_dependency_tables();
  EXPECT_EQ(names(checker::graph_consumers(term::I(1))), (std::vector<std::string>{"2", "4"}));
  {
    Capture capture;
    checker::inline_single_clauses();  // pass 1
    EXPECT_EQ(names(checker::graph_consumers(term::I(1))), (std::vector<std::string>{"4", "3"}));
    checker::inline_single_clauses();  // pass 2
  }
  EXPECT_EQ(names(checker::graph_consumers(term::I(1))), (std::vector<std::string>{"4", "3", "2"}));
  EXPECT_TRUE(checker::has_consumers(term::I(1)));
  EXPECT_NE(table_text().find("[s(A+1,A+1)],false,[])"), std::string::npos) << table_text();
}

TEST_F(PreprocessTest, RemoveUnusedGoesBackToClausesThatLostTheirLastUser) {
  // 3 is unused; once it is gone, 1 (used by 3 alone) is unused, though it comes first.
  load_text("p(X) :- X = 0.\nfalse :- q(X).\nr(X) :- p(X).\nu(X) :- X = 1.\nq(X) :- X = 2.\n");
  EXPECT_EQ(step("remove_unused_clauses", checker::remove_unused_clauses), 3);
  EXPECT_EQ(table_text(), "tc(2,[],[q(A)],false,[])\ntc(5,[A=2],[],q,[A])\n");
}

TEST_F(PreprocessTest, SubsumptionNeedsQueriesOverTheSameHeadPlaces) {
  struct Case {
    const char* text;
    long removed;
    const char* gone;  // name of the removed clause, "" for none
  };
  const Case cases[] = {
      // A query over a variable of the clause's own never meets one of another clause.
      {"p(X) :- q(Z), X >= 0.\np(Y) :- q(W), Y >= 1.\nq(X) :- X = 5.\nfalse :- p(X).\n", 0, ""},
      // The queries ask about different head places.
      {"p(X, Y) :- q(Y), X >= 0.\np(A, B) :- q(A), A >= 1.\nq(X) :- X = 5.\nfalse :- p(X, Y).\n", 0, ""},
      // The same place, and an extra query.
      {"p(X, Y) :- q(Y), X >= 0.\np(A, B) :- r(A), q(B), A >= 1.\nq(X) :- X = 5.\nr(X) :- X = 5.\n"
       "false :- p(X, Y).\n",
       1, "tc(2,"},
      // A repeated head variable: its first place counts.
      {"p(X, X) :- q(X), X >= 1.\np(A, B) :- q(A), A >= 0.\nq(X) :- X = 5.\nfalse :- p(X, Y).\n", 1,
       "tc(1,"},
      // Ground queries meet their equals.
      {"p(X) :- q(3), X >= 0.\np(Y) :- q(3), Y >= 2.\nq(X) :- X = 3.\nfalse :- p(X).\n", 1, "tc(2,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    load_text(c.text);
    EXPECT_EQ(step("remove_subsumed_clauses", checker::remove_subsumed_clauses), c.removed);
    if (*c.gone) {
      EXPECT_EQ(table_text().find(c.gone), std::string::npos) << table_text();
    }
  }
}

TEST_F(PreprocessTest, SubsumptionOfClausesThatStateHeadValues) {
  struct Case {
    const char* text;
    long removed;
  };
  const Case cases[] = {
      {"p(X) :- X = 0.\np(X) :- X = 1.\nfalse :- p(X).\n", 0},
      {"p(X, Y) :- X = 0, Y = 1.\np(X, Y) :- X = 0, Y = 1, X =< Y.\nfalse :- p(X, Y).\n", 1},
      {"p(X, Y) :- X = 0, Y = 1.\np(X, Y) :- Y = 1, X = 1.\nfalse :- p(X, Y).\n", 0},
      // The value follows from the constraints without being stated.
      {"p(X) :- X = 0.\np(X) :- X >= 0, X =< 0.\nfalse :- p(X).\n", 1},
      // Another value, but no solution: entailed all the same.
      {"p(X) :- X = 0.\np(X) :- X = 1, X >= 2.\nfalse :- p(X).\n", 1},
      // A number in the head states its place's value.
      {"p(0) :- 1 = 1.\np(X) :- X = 0.\nfalse :- p(X).\n", 1},
      {"p(1) :- 1 = 1.\np(X) :- X = 0.\nfalse :- p(X).\n", 0},
      {"p(X) :- X = rat(1, 2).\np(X) :- 2 * X = 1.\nfalse :- p(X).\n", 1},
      {"p(X) :- X = rat(1, 2).\np(X) :- X = rat(1, 3).\nfalse :- p(X).\n", 0},
      // A repeated head variable states nothing at its second place.
      {"p(X, Y) :- X = 0, Y = 0.\np(Z, Z) :- Z = 0.\nfalse :- p(X, Y).\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    load_text(c.text);
    EXPECT_EQ(step("remove_subsumed_clauses", checker::remove_subsumed_clauses), c.removed);
  }
  // A disjunctive fact of 2^8 clauses, each stating its own values: none subsumes another,
  // and the last p clause subsumes the 64 of them with X1 = 1 and X2 = 0.
  std::string text = "p(X0, X1, X2, X3, X4, X5, X6, X7) :- ";
  for (int i = 0; i < 8; ++i) text += std::string(i ? ", " : "") + "(X" + std::to_string(i) + " = 0 ; X" + std::to_string(i) + " = 1)";
  text += ", id(f).\np(X0, X1, X2, X3, X4, X5, X6, X7) :- X0 >= 0, X1 = 1, X2 = 0.\nfalse :- p(A, B, C, D, E, F, G, H).\n";
  load_text(text);
  EXPECT_EQ(step("remove_subsumed_clauses", checker::remove_subsumed_clauses), 64);
  EXPECT_EQ(checker::tc_table().size(), 258u - 64u);
  int left = 0;  // facts with X1 = 1 and X2 = 0 still there
  for (auto& c : checker::tc_table().rows()) left += checker_test::canon(c).find(",B=1,C=0,") != std::string::npos;
  EXPECT_EQ(left, 0) << table_text();
}

TEST_F(PreprocessTest, SubsumptionRemovesAChainInOnePassAndKeepsTheWeakest) {
  std::string text;
  for (int i = 49; i >= 0; --i) text += "p(X) :- q(X), X >= " + std::to_string(i) + ".\n";
  text += "q(X) :- X >= 0.\nfalse :- p(X).\n";
  load_text(text);
  EXPECT_EQ(step("remove_subsumed_clauses", checker::remove_subsumed_clauses), 49);
  EXPECT_EQ(table_text(), "tc(50,[A>=0],[q(A)],p,[A])\ntc(51,[A>=0],[],q,[A])\ntc(52,[],[p(A)],false,[])\n");
}

TEST_F(PreprocessTest, SubsumptionWithTwoClausesOfOneName) {
  // Input gives every clause a name of its own; a table built otherwise still works: a
  // name stands for its first clause, and the second clause named a is never removed.
  load_text("p(X) :- X >= 0, id(a).\np(X) :- X >= 2.\nfalse :- p(X).\np(X) :- X >= 1, id(b).\n");
  auto b = checker::find_clause_handle(term::Term::atom("b"));
  ASSERT_TRUE(b);
  checker::Clause renamed = (*b)->row;
  renamed.name = term::Term::atom("a");
  checker::tc_erase(*b);
  checker::tc_add(renamed);
  EXPECT_EQ(step("remove_subsumed_clauses", checker::remove_subsumed_clauses), 1);
  EXPECT_EQ(table_text(), "tc(a,[A>=0],[],p,[A])\ntc(2,[],[p(A)],false,[])\ntc(a,[A>=1],[],p,[A])\n");
}

TEST_F(PreprocessTest, WholePreprocessorOnACounter) {
  load_text(
      "p(X) :- X = 0.\n"
      "p(Y) :- p(X), Y = X + 1, Z = Y.\n"
      "false :- p(X), X + 1 =< 0.\n");
  std::string out = run_all();
  std::regex line("\\[preprocessor\\] \\w+: \\d+  \\(\\d+ msec\\)\t\\[\\d+ clauses\\]\n");
  EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), line), std::sregex_iterator()), 11) << out;
  EXPECT_EQ(checker::tc_table().size(), 3u) << table_text();
}

// A query that repeats a variable (or a number) asks that its positions be equal: argument
// trimming must keep all of them in every clause below it, though the arguments at them
// are one term. Here no q fact has equal values where p(X, X) asks for them, so false
// is not derivable; without the second position p(X, X) would ask p(X) and meet q(1, 6).
TEST_F(PreprocessTest, RepeatedQueryArgumentsKeepTheirPositionsBelow) {
  struct Case {
    const char* text;
    const char* table;
  };
  const Case cases[] = {
      {"q(U, V) :- U = 0, V = 5.\nq(U, V) :- U = 1, V = 6.\n"
       "p(U, V) :- q(U, V).\np(U, V) :- q(U, V), U >= 100.\n"
       "false :- p(A, B), A >= 1000.\nfalse :- s(X).\n"
       "s(X) :- p(X, X), X >= 0.\ns(X) :- p(X, X), X >= 1.\n",
       "tc(1,[],[],q,[0,5])\ntc(2,[],[],q,[1,6])\ntc(3,[],[q(A,B)],p,[A,B])\n"
       "tc(5,[A>=1000],[p(A,B)],false,[])\ntc(6,[],[s],false,[])\n"
       "tc(7,[A>=0],[p(A,A)],s,[])\ntc(8,[A>=1],[p(A,A)],s,[])\n"},
      // Three positions of one variable.
      {"q(U, V, W) :- U = 0, V = 5, W = 0.\nq(U, V, W) :- U = 1, V = 1, W = 6.\n"
       "p(U, V, W) :- q(U, V, W).\np(U, V, W) :- q(U, V, W), U >= 100.\n"
       "false :- p(A, B, C), A >= 1000.\nfalse :- s(X).\n"
       "s(X) :- p(X, X, X), X >= 0.\ns(X) :- p(X, X, X), X >= 1.\n",
       "tc(1,[],[],q,[0,5,0])\ntc(2,[],[],q,[1,1,6])\ntc(3,[],[q(A,B,C)],p,[A,B,C])\n"
       "tc(5,[A>=1000],[p(A,B,C)],false,[])\ntc(6,[],[s],false,[])\n"
       "tc(7,[A>=0],[p(A,A,A)],s,[])\ntc(8,[A>=1],[p(A,A,A)],s,[])\n"},
      // One number at two positions.
      {"q(U, V) :- U = 0, V = 5.\nq(U, V) :- U = 1, V = 6.\n"
       "p(U, V) :- q(U, V).\np(U, V) :- q(U, V), U >= 100.\n"
       "false :- p(A, B), A >= 1000.\nfalse :- s(X).\ns(X) :- p(1, 1), X >= 0.\ns(X) :- p(1, 1), X >= 1.\n",
       "tc(1,[],[],q,[0,5])\ntc(2,[],[],q,[1,6])\ntc(3,[],[q(A,B)],p,[A,B])\n"
       "tc(5,[A>=1000],[p(A,B)],false,[])\ntc(6,[],[s],false,[])\ntc(7,[],[p(1,1)],s,[])\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    load_text(c.text);
    run_all();
    EXPECT_EQ(table_text(), c.table);
  }
}

}  // namespace
