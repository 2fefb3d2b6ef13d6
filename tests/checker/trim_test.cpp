// Argument trimming and needed-argument projection.

#include "input_fixture.h"

#include "checker/input.h"
#include "checker/preprocess.h"
#include "checker/trim.h"
#include "term/blackboard.h"
#include "term/error.h"

#include <gtest/gtest.h>

namespace {

using checker_test::load_text;
using checker_test::Capture;
using checker_test::table_text;

class TrimTest : public testing::Test {
protected:
  void SetUp() override { term::bb_delete("user", "no_pred_pc_partition"); }
  void TearDown() override {
    term::bb_delete("user", "no_pred_pc_partition");
    checker::clear_dependency_tables();
  }
  void run(const char* name, bool (*fn)()) {
    checker::clear_dependency_tables();
    checker::build_dependency_tables();
    Capture capture;
    checker::run_step(name, fn);
    capture.take();
  }
};

struct Case {
  const char* text;
  const char* table;
  long changes;
};

TEST_F(TrimTest, TrimClauseHeads) {
  const Case cases[] = {
      // All positions used: kept, in the order last to first.
      {"h(A, B, C) :- A >= B, C = 1.\nfalse :- h(X, Y, Z), X = Z.",
       "tc(1,[A>=B,C=1],[],h,[C,B,A])\ntc(2,[A=B],[h(B,C,A)],false,[])\n", 0},
      // Nothing used: the head becomes the bare symbol.
      {"h(A, B) :- 1=1.\nfalse :- h(X, Y), X = Y.", "tc(1,[],[],h,[])\ntc(2,[A=B],[h],false,[])\n", 1},
      // Repeated head variables say that two positions are equal: all kept.
      {"h(A, B, A, B) :- 1=1.\nfalse :- h(X, Y, Z, W).", "tc(1,[],[],h,[A,B,A,B])\ntc(2,[],[h(A,B,C,D)],false,[])\n", 0},
      // Each clause uses a different position: both kept, in order of contribution.
      {"h(A, B) :- A = 0.\nh(A, B) :- B = 1.\nfalse :- h(X, Y), X = Y.",
       "tc(1,[A=0],[],h,[A,B])\ntc(2,[A=1],[],h,[B,A])\ntc(3,[A=B],[h(A,B)],false,[])\n", 0},
      // A variable only in the head is no use; a non-variable argument is.
      {"h(0, B, C) :- C >= 0.\nfalse :- h(X, Y, Z).", "tc(1,[A>=0],[],h,[A,0])\ntc(2,[],[h(A,B)],false,[])\n", 1},
      // A variable inside another argument ties its position to that one: both kept, or
      // h(1, 2) would ask only for h(1) and match X = 0.
      {"h(X + 1, X) :- 1=1.\nfalse :- h(1, 2).", "tc(1,[],[],h,[A,A+1])\ntc(2,[],[h(2,1)],false,[])\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    load_text(c.text);
    checker::clear_dependency_tables();
    checker::build_dependency_tables();
    Capture capture;
    checker::run_step("trim_clause_heads", checker::trim_clause_heads);
    std::string out = capture.take();
    EXPECT_NE(out.find("trim_clause_heads: " + std::to_string(c.changes) + " "), std::string::npos) << out;
    EXPECT_EQ(table_text(), c.table);
  }
}

TEST_F(TrimTest, TwoAritiesOfOneSymbolAreAnError) {
  // The input refuses such a file; a table built otherwise still meets the check here.
  load_text("h(A) :- A = 0.\nfalse :- h(X).");
  term::Term a = term::Term::var(), b = term::Term::var();
  checker::tc_add(checker::Clause{term::Term::integer(3), {term::mk("=", {a, b})}, {}, term::Atom("h"), {a, b}});
  checker::build_dependency_tables();
  EXPECT_THROW(checker::trim_clause_heads(), term::Error);
}

// The clause without its constraints (their form is the projection's), canonically printed.
std::string shapes() {
  std::string s;
  for (auto& c : checker::tc_table().rows())
    s += checker_test::canon(term::mk("tc", {c.name, term::Term::list(c.queries), term::Term::atom(c.symbol),
                                             term::Term::list(c.head_args)})) + "\n";
  return s;
}

TEST_F(TrimTest, DataflowProjectKeepsWhatFalseNeeds) {
  const Case cases[] = {
      // q is not reached from false: removed. p's second argument is never needed.
      {"p(X, Y) :- X = 0, Y = 5.\np(X, Y) :- p(A, B), X = A + 1.\nq(X) :- X = 0.\nfalse :- p(X, Y), X =< 0 - 1.",
       "tc(1,[],p,[A])\ntc(2,[p(A)],p,[B])\ntc(4,[p(A)],false,[])\n", 2},
      // An argument that occurs in the clause's constraints is needed, even when it feeds
      // only an unneeded head position.
      {"p(X, Y) :- X = 0, Y = 5.\np(X, Y) :- p(A, B), X = A + 1, Y = B.\nfalse :- p(X, Y), X =< 0 - 1.",
       "tc(1,[],p,[A,B])\ntc(2,[p(A,B)],p,[C,D])\ntc(3,[p(A,B)],false,[])\n", 0},
      // A dwf symbol that no clause queries keeps all positions in head order.
      {"dwf(r(A, B)).\nr(X, Y) :- X >= Y.\nfalse :- X = 1.", "tc(1,[],r,[A,B])\ntc(2,[],false,[])\n", 1},
      // A query argument that is a term, or a variable repeated in the query, is needed.
      {"p(X + 1, X) :- X >= 0.\nfalse :- p(Y, Y).\nfalse :- p(0, Z).",
       "tc(1,[],p,[A,A+1])\ntc(2,[p(A,A)],false,[])\ntc(3,[p(A,0)],false,[])\n", 0},
      // So is a query variable that occurs inside another argument of the query.
      {"p(X, Y) :- X = 0, Y = 0.\np(X, Y) :- X = 5, Y = 5.\nfalse :- p(Z + 1, Z).",
       "tc(1,[],p,[A,B])\ntc(2,[],p,[A,B])\ntc(3,[p(A,A+1)],false,[])\n", 0},
      // A repeated variable asks for a second position of a symbol whose clauses were
      // looked at while it needed one: they are looked at again, and q keeps both too.
      {"q(U, V) :- U = 0, V = 5.\nq(U, V) :- U = 1, V = 6.\np(U, V) :- q(U, V).\np(U, V) :- q(U, V), U >= 100.\n"
       "false :- p(A, B), A >= 1000.\nfalse :- s(X).\ns(X) :- p(X, X), X >= 0.\ns(X) :- p(X, X), X >= 1.",
       "tc(1,[],q,[A,B])\ntc(2,[],q,[A,B])\ntc(3,[q(A,B)],p,[A,B])\ntc(4,[q(A,B)],p,[A,B])\n"
       "tc(5,[p(A,B)],false,[])\ntc(6,[s],false,[])\ntc(7,[p(A,A)],s,[])\ntc(8,[p(A,A)],s,[])\n",
       0},
      // An argument shared by two queries is needed by both.
      {"p(X) :- X = 0.\nq(X) :- X = 1.\nfalse :- p(Z), q(Z).",
       "tc(1,[],p,[A])\ntc(2,[],q,[A])\ntc(3,[p(A),q(A)],false,[])\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    load_text(c.text);
    run("dataflow_project", checker::dataflow_project);
    EXPECT_EQ(shapes(), c.table);
    EXPECT_GE(checker::prectr(), c.changes);
  }
}

// trim_clause_heads drops the argument of a dwf symbol that no clause of it uses, so its
// heads no longer match the record of all its positions: dataflow_project removes such a
// clause unless a query asks for the trimmed symbol.
TEST_F(TrimTest, DwfSymbolWithTrimmedHeads) {
  struct DwfCase {
    const char* text;
    const char* table;
  };
  const DwfCase cases[] = {
      {"dwf(r(A, B)).\nr(X, Y) :- X >= 0.\nfalse :- X = 1.", "tc(2,[],false,[])\n"},
      {"dwf(r(A, B)).\nr(X, Y) :- X >= 0.\nfalse :- r(Z, W), Z =< 0 - 1.",
       "tc(1,[],r,[A])\ntc(2,[r(A)],false,[])\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    load_text(c.text);
    run("trim_clause_heads", checker::trim_clause_heads);
    run("dataflow_project", checker::dataflow_project);
    EXPECT_EQ(shapes(), c.table);
  }
}

TEST_F(TrimTest, NoPredPcUnitesPositionsPerArity) {
  term::bb_put("user", "no_pred_pc_partition", term::I(1));
  load_text(
      "p(A, B, C) :- A = 0, B = 0, C = 0.\n"
      "q(A, B, C) :- A = 0, B = 0, C = 0.\n"
      "false :- p(X, Y, Z), X = 1.\n"
      "false :- q(X, Y, Z), Z = 1.\n");
  run("dataflow_project", checker::dataflow_project);
  for (auto& c : checker::tc_table().rows()) {
    if (c.symbol == term::Atom("false")) continue;
    EXPECT_EQ(c.head_args.size(), 2u) << checker_test::canon(c);
  }
}

}  // namespace
