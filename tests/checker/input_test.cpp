// Clause input: the accepted shapes, naming, integer rewriting, DNF split, raw input and
// the failures that end a run.

#include "input_fixture.h"

#include "checker/input.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/printer.h"

#include <gtest/gtest.h>

namespace {

using checker_test::canon;
using checker_test::load_text;
using checker_test::table_text;

class InputTest : public testing::Test {
protected:
  void SetUp() override { term::bb_delete("user", "raw_input"); }
  void TearDown() override { term::bb_delete("user", "raw_input"); }
};

struct Case {
  const char* text;
  const char* table;  // expected entries, canonically printed
};

TEST_F(InputTest, ClauseShapesBecomeTableEntries) {
  const Case cases[] = {
      {"h(X) :- 1=1.", "tc(1,[],[],h,[A])\n"},
      {"h(X) :- X > 0, id(init).", "tc(init,[A>=0+1],[],h,[A])\n"},
      {"false :- X =\\= Y, h(X, Y).", "tc(1-1,[A>=B+1],[h(A,B)],false,[])\ntc(1-2,[A+1=<B],[h(A,B)],false,[])\n"},
      {"h(X) :- true.", "tc(1,[],[true],h,[A])\n"},
      {"h(X) :- neg(h(X)).", "tc(1,[],[neg(h(A))],h,[A])\n"},
      {"h(X) :- X < 3, (p(X) ; q(X)).", "tc(1-1,[A+1=<3],[p(A)],h,[A])\ntc(1-2,[A+1=<3],[q(A)],h,[A])\n"},
      {"h(X) :- neg([X > 0, X < 5]).", "tc(1-1,[A=<0],[],h,[A])\ntc(1-2,[A>=5],[],h,[A])\n"},
      {"h(X) :- [X >= 0, [X =< 4]], 1=1.", "tc(1,[A>=0,A=<4],[],h,[A])\n"},
      {"h(X) :- id(a), id(b), X = 1.", "tc(a,[A=1],[id(b)],h,[A])\n"},  // only the first id/1 names
      {"h(X) :- X = 1.\nh(X, Y) :- X = Y.", "tc(1,[A=1],[],h,[A])\ntc(2,[A=B],[],h,[A,B])\n"},
      {"p :- id(x), 1=1.\nq :- p.", "tc(x,[],[],p,[])\ntc(1,[],[p],q,[])\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = load_text(c.text);
    EXPECT_FALSE(r.stopped_early);
    EXPECT_EQ(table_text(), c.table);
    EXPECT_TRUE(checker::tc3_table().empty());
  }
}

TEST_F(InputTest, IdConjunctWithAComparisonStaysAConstraintWhenNotFirst) {
  // id(b) after id(a) is a query of symbol id; body order is kept.
  load_text("h(X) :- id(a), X >= 1, id(b).");
  EXPECT_EQ(table_text(), "tc(a,[A>=1],[id(b)],h,[A])\n");
}

TEST_F(InputTest, NamedClausesTakeNoNumber) {
  load_text("a :- id(n1), 1=1.\nb :- 1=1.\nc :- id(n2), 1=1.\nd :- 1=1.");
  std::vector<std::string> names;
  for (auto& c : checker::tc_table().rows()) names.push_back(term::print_to_string(c.name));
  EXPECT_EQ(names, (std::vector<std::string>{"n1", "1", "n2", "2"}));
}

TEST_F(InputTest, DisjunctNamesAreAtoms) {
  load_text("false :- X =\\= 1.");
  auto rows = checker::tc_table().rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].name.is_atom("1-1"));
  EXPECT_TRUE(rows[1].name.is_atom("1-2"));
  EXPECT_EQ(rows[0].symbol, term::Atom("false"));
}

TEST_F(InputTest, EntriesDoNotShareVariables) {
  load_text("false :- X =\\= Y, h(X, Y).");
  auto rows = checker::tc_table().rows();
  ASSERT_EQ(rows.size(), 2u);
  auto v0 = term::term_variables(checker::clause_term(rows[0]));
  auto v1 = term::term_variables(checker::clause_term(rows[1]));
  for (auto& a : v0)
    for (auto& b : v1) EXPECT_FALSE(a.same(b));
  // fresh() renames again.
  auto f = checker::fresh(rows[0]);
  for (auto& a : term::term_variables(checker::clause_term(f)))
    for (auto& b : v0) EXPECT_FALSE(a.same(b));
  EXPECT_EQ(canon(f), canon(rows[0]));
}

TEST_F(InputTest, OtherShapesStopTheReadingWithAReport) {
  const Case cases[] = {
      {"h(X) :- X = 0.\nh(X) :- h(Y), X = Y + 1.\nh(1).\nfalse :- h(X).", "tc(1,[A=0],[],h,[A])\ntc(2,[A=B+1],[h(B)],h,[A])\n"},
      {"h(X) :- X = 0.\n:- dynamic foo/1.\nfalse :- h(X).", "tc(1,[A=0],[],h,[A])\n"},
      {"h(X) :- X = 0.\nwf(a, b).\nfalse :- h(X).", "tc(1,[A=0],[],h,[A])\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = load_text(c.text);
    ASSERT_TRUE(r.stopped_early);
    EXPECT_NE(r.stopped_early->find("the rest of the file was not read"), std::string::npos) << *r.stopped_early;
    EXPECT_EQ(table_text(), c.table);
  }
  auto r = load_text("h(X) :- X = 0.\n\n% comment\nh(1).\n");
  ASSERT_TRUE(r.stopped_early);
  EXPECT_NE(r.stopped_early->find(":4:"), std::string::npos) << *r.stopped_early;
  EXPECT_NE(r.stopped_early->find("h(1)"), std::string::npos) << *r.stopped_early;
}

TEST_F(InputTest, PredsDwfAndWf) {
  auto r = load_text(
      "preds(p, [X, Y], [X >= Y, X >= 0]).\n"
      "wf(a, b, c).\n"
      "dwf(r(A, B, C, D)).\n"
      "dwf(s).\n"
      "p(X, Y) :- X = Y.\n");
  EXPECT_FALSE(r.stopped_early);
  auto preds = checker::preds_table().rows();
  ASSERT_EQ(preds.size(), 1u);
  EXPECT_EQ(canon(term::mk("preds", {preds[0].symbol, term::Term::list(preds[0].args), term::Term::list(preds[0].preds)})),
            "preds(p,[A,B],[A>=B,A>=0])");
  auto dwf = checker::dwf_table().rows();
  ASSERT_EQ(dwf.size(), 2u);
  EXPECT_EQ(canon(term::mk("dwf", {term::Term::atom(dwf[0].symbol), term::Term::list(dwf[0].args),
                                   term::Term::list(dwf[0].first), term::Term::list(dwf[0].second)})),
            "dwf(r,[A,B,C,D],[A,B],[C,D])");
  EXPECT_EQ(dwf[1].symbol, term::Atom("s"));
  EXPECT_TRUE(dwf[1].args.empty());
  EXPECT_EQ(checker::tc_table().size(), 1u);
}

TEST_F(InputTest, LookupPredsInstantiatesTheFirstMatchingEntry) {
  load_text("preds(p, [X], [X >= 0, X =< 5]).\npreds(p, [X, Y], [X >= Y]).\n");
  term::Term a = term::Term::var(), b = term::Term::var();
  auto one = checker::lookup_preds(term::Atom("p"), {a});
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 2u);
  EXPECT_TRUE((*one)[0].arg(0).same(a));
  auto two = checker::lookup_preds(term::Atom("p"), {a, b});
  ASSERT_TRUE(two);
  EXPECT_EQ(canon(term::Term::list({a, b, term::Term::list(*two)})), "[A,B,[A>=B]]");
  EXPECT_FALSE(checker::lookup_preds(term::Atom("q"), {a}));
  EXPECT_TRUE(a.is_var()) << "lookup binds nothing";
  // An entry with an open symbol serves every symbol of its arity.
  checker::preds_table().add(checker::Preds{term::Term::var(), {term::Term::var()}, {}});
  EXPECT_TRUE(checker::lookup_preds(term::Atom("q"), {a}));
}

TEST_F(InputTest, FailuresThrow) {
  struct Bad { const char* text; const char* error; };
  const Bad cases[] = {
      {"h(X) :- X = .", "syntax_error"},
      {"h(X) :- X = 0.\nh(X :- 1=1.", "syntax_error"},
      {"dwf(r(A, B, C)).", "ensure_failed"},
      {"X :- 1=1.", "instantiation_error"},
      {"h(X) :- 3.", "type_error"},
      {"preds(p, X, []).", "type_error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      load_text(c.text);
      ADD_FAILURE() << "no exception";
    } catch (const term::Error& e) {
      EXPECT_NE(term::writeq_to_string(e.term()).find(c.error), std::string::npos) << term::writeq_to_string(e.term());
    }
  }
  checker::clean_input();
  EXPECT_THROW(checker::load_input("/nonexistent/dir/file.pl"), term::Error);
}

TEST_F(InputTest, RawInputReadsTableFactsOnly) {
  term::bb_put("user", "raw_input", term::Term::integer(1));
  auto r = load_text(
      ":- dynamic tc/5.\n"
      "tc(a, [X >= 1], [p(X)], false, []).\n"
      "something(else).\n"
      "h(X) :- X = 1.\n"
      "preds(p, [Y], [Y >= 0]).\n"
      "dwf(r, [A, B], [A], [B]).\n"
      "tc(b, [X = 0], [], p, [X]).\n");
  EXPECT_FALSE(r.stopped_early);
  EXPECT_EQ(table_text(), "tc(a,[A>=1],[p(A)],false,[])\ntc(b,[A=0],[],p,[A])\n");
  EXPECT_EQ(checker::preds_table().size(), 1u);
  EXPECT_EQ(checker::dwf_table().size(), 1u);
}

TEST_F(InputTest, CleanInputEmptiesEverythingAndRestartsNumbering) {
  load_text("preds(p, [X], [X >= 0]).\ndwf(r(A, B)).\nh(X) :- 1=1.\n");
  checker::clean_input();
  EXPECT_TRUE(checker::tc_table().empty());
  EXPECT_TRUE(checker::preds_table().empty());
  EXPECT_TRUE(checker::dwf_table().empty());
  load_text("h(X) :- 1=1.");
  EXPECT_TRUE(checker::tc_table().rows()[0].name.is_int());
  EXPECT_EQ(checker::tc_table().rows()[0].name.int_value(), 1);
}

}  // namespace
