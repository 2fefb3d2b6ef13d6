// Clause input: the accepted shapes, naming, integer rewriting, DNF split, raw input and
// the failures that end a run.

#include "input_fixture.h"

#include "checker/input.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

using checker_test::canon;
using checker_test::load_text;
using checker_test::table_text;

// Each test starts and ends with no raw_input key under "user" on the blackboard.
// RawInputReadsTableFactsOnly and RawInputRefusesOtherTerms set that key, so clearing it on both
// sides keeps every other test reading clause syntax, whatever order the tests run in.
class InputTest : public testing::Test {
protected:
  void SetUp() override { term::bb_delete("user", "raw_input"); }
  void TearDown() override { term::bb_delete("user", "raw_input"); }
};

// One input text and its expected table_text output. Each row prints as tc(Name, Constraints,
// Queries, Symbol, HeadArgs), with variables renamed A, B, ... by first occurrence.
struct Case {
  const char* text;
  const char* table;  // expected entries, canonically printed
};

// The cases show how input is rewritten. A strict comparison gains 1: X > 0 becomes A>=0+1. An
// equation between numbers such as 1=1 leaves no constraint, while true and neg(...) stay as
// queries. X =\= Y splits into two entries, named 1-1 (A>=B+1) and 1-2 (A+1=<B). neg of a
// conjunction becomes one entry per negated comparison, and nested constraint lists are flattened.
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
      {"p :- id(x), 1=1.\nq :- p.", "tc(x,[],[],p,[])\ntc(1,[],[p],q,[])\n"},
      // Any term names a clause; the parts of a split clause are named Name-1, Name-2.
      {"p(X) :- X = 0, id(f(1)).", "tc(f(1),[A=0],[],p,[A])\n"},
      {"p(X) :- X = 0, id(f(1)).\np(X) :- X = 1, id(f(2)).", "tc(f(1),[A=0],[],p,[A])\ntc(f(2),[A=1],[],p,[A])\n"},
      {"p(X) :- (X = 0 ; X = 1), id(f(1)).", "tc(f(1)-1,[A=0],[],p,[A])\ntc(f(1)-2,[A=1],[],p,[A])\n"},
      {"p(X) :- X =\\= 0, id([a, g(-2)]).", "tc([a,g(-2)]-1,[A>=0+1],[],p,[A])\ntc([a,g(-2)]-2,[A+1=<0],[],p,[A])\n"},
      // A variable in a name is a name of its own, not the clause's variable.
      {"p(X) :- X = 0, id(f(Y, X)).", "tc(f(A,B),[A=0],[],p,[A])\n"},
  };
  // load_text cleans the tables before every case, so each case's unnamed clauses are numbered
  // from 1 again. Checking the whole table text also checks row order. The tc3 table must stay
  // empty for each of these inputs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    load_text(c.text);
    EXPECT_EQ(table_text(), c.table);
    EXPECT_TRUE(checker::tc3_table().empty());
  }
}

// The constraint X >= 1 stays between the two id conjuncts, and id(b) becomes a query in the third
// field.
TEST_F(InputTest, IdConjunctWithAComparisonStaysAConstraintWhenNotFirst) {
  // id(b) after id(a) is a query of symbol id; body order is kept.
  load_text("h(X) :- id(a), X >= 1, id(b).");
  EXPECT_EQ(table_text(), "tc(a,[A>=1],[id(b)],h,[A])\n");
}

// The counter counts only clauses without an id/1 name. Here b gets 1 and d gets 2, even though
// named clauses sit before each of them.
TEST_F(InputTest, NamedClausesTakeNoNumber) {
  load_text("a :- id(n1), 1=1.\nb :- 1=1.\nc :- id(n2), 1=1.\nd :- 1=1.");
  std::vector<std::string> names;
  for (auto& c : checker::tc_table().rows()) names.push_back(term::print_to_string(c.name));
  EXPECT_EQ(names, (std::vector<std::string>{"n1", "1", "n2", "2"}));
}

// For a numbered clause, each part of a split is named by one atom. '1-1' must pass is_atom, so it
// is not a compound of 1 and 1.
TEST_F(InputTest, DisjunctNamesAreAtoms) {
  load_text("false :- X =\\= 1.");
  auto rows = checker::tc_table().rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].name.is_atom("1-1"));
  EXPECT_TRUE(rows[1].name.is_atom("1-2"));
  EXPECT_EQ(rows[0].symbol, term::Atom("false"));
}

// Every split part gets variables of its own. Binding a variable while working on one entry must
// never touch its sibling.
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
  // Canonical printing is equal up to renaming. So fresh() keeps the entry's shape even though
  // every variable is new.
  EXPECT_EQ(canon(f), canon(rows[0]));
}

// The report of the error that loading text throws ("" when it loads).
std::string load_error(const std::string& text) {
  // Only term::Error is caught here. Any other exception still fails the test that called this.
  try {
    load_text(text);
  } catch (const term::Error& e) {
    return term::report(e);
  }
  return "";
}

TEST_F(InputTest, OtherShapesAreInputErrorsAtTheirLine) {
  // Deciding the clauses before such a term alone could call a program correct that is
  // not: the whole file is refused, with the file, the line and the term.
  struct Bad { const char* text; const char* line; const char* term; };
  const Bad cases[] = {
      {"h(X) :- X = 0.\nh(X) :- h(Y), X = Y + 1.\nh(1).\nfalse :- h(X).", "line 3:", "the term h(1) is not a clause"},
      {"h(X) :- X = 0.\n:- dynamic foo/1.\nfalse :- h(X).", "line 2:", "the term :-dynamic foo/1 is not"},
      {"h(X) :- X = 0.\nwf(a, b).\nfalse :- h(X).", "line 2:", "the term wf(a,b) is not"},
      {"h(X) :- X = 0.\n\n% comment\nh(1).\n", "line 4:", "h(1)"},
      {"trans(t, data(X), data(Y), (Y = X + 1)).\n", "line 1:", "the term trans(t,data(X),data(Y),Y=X+1) is not"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string report = load_error(c.text);
    // An rfind starting at 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(report.rfind("! Input error in file ", 0), 0u) << report;
    EXPECT_NE(report.find(c.line), std::string::npos) << report;
    EXPECT_NE(report.find(c.term), std::string::npos) << report;
  }
}

// The term has 100001 arguments: 0, then 0 to 99999. The report must keep its start, h(0,0,1,, and
// stay under 400 characters on a single line.
TEST_F(InputTest, EchoedTermsAreShortened) {
  std::string big = "h(0";
  for (int i = 0; i < 100000; ++i) big += ", " + std::to_string(i);
  std::string report = load_error(big + ").\n");
  EXPECT_NE(report.find("the term h(0,0,1,"), std::string::npos) << report.substr(0, 300);
  EXPECT_LT(report.size(), 400u);
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1);
}

// Only the clause before end_of_file reaches the table. The line after it is never read.
TEST_F(InputTest, EndOfFileTermEndsTheReading) {
  load_text("h(X) :- X = 0.\nend_of_file.\nthis is not read.\n");
  EXPECT_EQ(table_text(), "tc(1,[A=0],[],h,[A])\n");
}

// dwf(r(A,B,C,D)) splits the relation's arguments into halves: first [A,B] and second [C,D].
// dwf(s) has no arguments, so all its lists are empty. preds and dwf facts go to their own tables;
// only the p clause becomes a tc entry.
TEST_F(InputTest, PredsDwfAndWf) {
  load_text(
      "preds(p, [X, Y], [X >= Y, X >= 0]).\n"
      "wf(a, b, c).\n"
      "dwf(r(A, B, C, D)).\n"
      "dwf(s).\n"
      "p(X, Y) :- X = Y.\n");
  auto preds = checker::preds_table().rows();
  ASSERT_EQ(preds.size(), 1u);
  // The row is rebuilt into one term before canon, so the variables shared between args and preds
  // print with the same letter.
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

// The entry is chosen by symbol and number of arguments. Its constraints come back over the
// caller's own variables: arg 0 of the first constraint is a itself. A symbol with no entry gives
// an empty optional.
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

// Each text must throw a term::Error whose error term, printed with writeq, contains the expected
// error name.
TEST_F(InputTest, FailuresThrow) {
  struct Bad { const char* text; const char* error; };
  const Bad cases[] = {
      {"h(X) :- X = .", "syntax_error"},
      {"h(X) :- X = 0.\nh(X :- 1=1.", "syntax_error"},
      {"dwf(r(A, B, C)).", "input_error"},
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
  // load_input is called directly here, not through load_text, so the tables are cleaned by hand
  // first.
  checker::clean_input();
  EXPECT_THROW(checker::load_input("/nonexistent/dir/file.pl"), term::Error);
}

// '2-1' clashes with the name given to the first part of the split clause named 2. f(Y) and f(Z)
// clash too, because the report shows them as one name, f(A).
TEST_F(InputTest, FaultsOfAClauseNameItsLineAndWhatIsWrong) {
  struct Bad { const char* text; const char* report; };
  const Bad cases[] = {
      // Two clauses of one name: refinement finds a clause by name, so one would be lost.
      {"h(X) :- X = 0, id(a).\nh(X) :- X = 1, id(a).\nfalse :- h(X), X > 0.",
       "! Input error in file F, line 2: the clause name a is already the name of the clause at line 1; every "
       "clause needs a name of its own\n"},
      {"h(X) :- X = 1, id(a).\nh(X) :- X = 0, id(a).\nfalse :- h(X), X > 0.",
       "! Input error in file F, line 2: the clause name a is already the name of the clause at line 1; every "
       "clause needs a name of its own\n"},
      {"h(X) :- X = 0.\nh(X) :- X = 1, id(1).", "! Input error in file F, line 2: the clause name 1 is already"},
      {"h(X) :- X = 0, id('2-1').\nh(X) :- X =\\= 1, id(2).", "! Input error in file F, line 2: the clause name 2-1"},
      // One symbol with two numbers of arguments: a query would match states it does not mean.
      {"h(X) :- X = 1.\nh(X, Y) :- X = Y.",
       "! Input error in file F, line 2: the predicate h has 2 arguments here but 1 argument at line 1; a "
       "predicate symbol needs one number of arguments\n"},
      {"h(X) :- X = 0.\n\nfalse :- h(X, Y), X < 0.", "! Input error in file F, line 3: the predicate h has 2 arguments"},
      // What the store cannot read is said at its clause, not in the middle of the run.
      {"h(X) :- X = 0.\nfalse :- h(X), X > a.", "! Type error in file F, line 2: expected expression, found a\n"},
      {"h(X) :- X = 0.\nfalse :- h(X), 3.", "! Type error in file F, line 2: expected callable, found 3\n"},
      {"h(X) :- X = 0, id(f(1)).\nh(X) :- X = 1, id(f(1)).",
       "! Input error in file F, line 2: the clause name f(1) is already the name of the clause at line 1"},
      {"h(X) :- X = 0, id(f(Y)).\nh(X) :- X = 1, id(f(Z)).", "! Input error in file F, line 2: the clause name f(A)"},
      {"h(X) :- (X = 0 ; X = 2), id(f(1)).\nh(X) :- X = 1, id('f(1)-2').",
       "! Input error in file F, line 2: the clause name f(1)-2 is already the name of the clause at line 1"},
      {"h(X) :- X = 0.\ndwf(r(A, B, C)).",
       "! Input error in file F, line 2: dwf/1 asks for a relation with an even number of arguments, and r has "
       "3\n"},
      {"p(X) :- X = 0.\npreds(p, [X], foo).", "! Type error in file F, line 2: expected list, found foo\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string report = load_error(c.text);
    // The file name is a temporary one: compare with F in its place.
    size_t at = report.find(" in file ");
    size_t comma = report.find(", line ");
    if (at != std::string::npos && comma != std::string::npos)
      report = report.substr(0, at + 9) + "F" + report.substr(comma);
    // Only a prefix of the report is compared, so a case may give just the start of its expected
    // text.
    EXPECT_EQ(report.substr(0, std::string(c.report).size()), c.report) << report;
  }
}

// With raw_input set, rows are read as tc/5, preds/3 and dwf/4 facts, and the dynamic directive is
// accepted. The constraints come out as written, with no +1 added to them.
TEST_F(InputTest, RawInputReadsTableFactsOnly) {
  term::bb_put("user", "raw_input", term::Term::integer(1));
  load_text(
      ":- dynamic tc/5.\n"
      "tc(a, [X >= 1], [p(X)], false, []).\n"
      "preds(p, [Y], [Y >= 0]).\n"
      "dwf(r, [A, B], [A], [B]).\n"
      "tc(b, [X = 0], [], p, [X]).\n"
      "tc(f(1, Y), [X = 1], [], p, [X]).\n");
  EXPECT_EQ(table_text(), "tc(a,[A>=1],[p(A)],false,[])\ntc(b,[A=0],[],p,[A])\ntc(f(1,A),[A=1],[],p,[A])\n");
  EXPECT_EQ(checker::preds_table().size(), 1u);
  EXPECT_EQ(checker::dwf_table().size(), 1u);
}

// All three refusals are input errors, including a repeated name among raw facts.
TEST_F(InputTest, RawInputRefusesOtherTerms) {
  // A clause file read with -raw by mistake must not read as an empty table ("correct").
  term::bb_put("user", "raw_input", term::Term::integer(1));
  struct Bad { const char* text; const char* report; };
  const Bad cases[] = {
      {"h(X) :- X = 1.\nfalse :- h(X).\n", "line 1: the term h(X):-X=1 is not a fact of tc/5, preds/3 or dwf/4 (option -raw)"},
      {"tc(a, [], [], false, []).\nsomething(else).\n", "line 2: the term something(else) is not a fact"},
      {"tc(a, [], [], false, []).\ntc(a, [], [], false, []).\n", "line 2: the clause name a is already"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string report = load_error(c.text);
    EXPECT_EQ(report.rfind("! Input error in file ", 0), 0u) << report;
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
  }
}

// fresh_matching gives what a fresh copy unified with the arguments gives, whether the
// head is made of distinct variables (replaced while copying) or not (copied, then
// unified), and leaves the stored entry as it was.
TEST_F(InputTest, FreshMatchingIsAFreshCopyUnifiedWithTheArguments) {
  // Each case loads a single unnamed clause, so its handle is found under the number 1.
  struct MatchCase {
    const char* clause;
    const char* args;      // a term whose arguments are matched against the head
    const char* expected;  // the matched clause with the argument term, or "none"
  };
  // a(U) has one argument against a two-argument head, so nothing matches. Matching a(U, V)
  // against h(X, Y) with a third variable Z in the body only renames, so the constraint list keeps
  // C=2.
  const MatchCase cases[] = {
      {"h(X, Y) :- X >= Y + 1, p(Y, Z), Z = 2.", "a(U, V)", "m(tc(1,[A>=B+1,C=2],[p(B,C)],h,[A,B]),a(A,B))"},
      {"h(X, Y) :- X >= 1, p(Y).", "a(U, U)", "m(tc(1,[A>=1],[p(A)],h,[A,A]),a(A,A))"},
      {"h(X, Y) :- X >= 1, p(Y).", "a(3, U+1)", "m(tc(1,[3>=1],[p(A+1)],h,[3,A+1]),a(3,A+1))"},
      {"h(X, X) :- X >= 1, p(X).", "a(U, V)", "m(tc(1,[A>=1],[p(A)],h,[A,A]),a(A,A))"},
      {"h(0, Y) :- Y >= 1.", "a(U, V)", "m(tc(1,[A>=1],[],h,[0,A]),a(0,A))"},
      {"h(0, Y) :- Y >= 1.", "a(1, V)", "none"},
      {"h(X, X) :- X >= 1.", "a(U, U+1)", "none"},  // only a cyclic term would unify them
      {"h(X, Y) :- X >= 1.", "a(U)", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.clause) + " with " + c.args);
    load_text(c.clause);
    // Only one clause is loaded, so the handle for name 1 is the clause under test.
    auto h = checker::find_clause_handle(term::I(1));
    ASSERT_TRUE(h);
    const checker::Clause& row = (*h)->row;
    std::string before = canon(row);
    term::Term args = term::parse_term(c.args);
    {
      // The Trial covers the bindings made while matching and printing the result. The loop below
      // checks that none of them reached the stored row.
      term::Trial trial;
      std::optional<checker::Clause> m = checker::fresh_matching(row, checker::args_of(args));
      std::string got = "none";
      if (m) got = canon(term::mk("m", {checker::clause_term(*m), args}));
      EXPECT_EQ(got, c.expected);
      for (const term::Term& v : term::term_variables(checker::clause_term(row)))
        EXPECT_TRUE(v.deref().is_var()) << "the stored entry was bound";
    }
    // A second check, after the block has ended: the stored row still prints exactly as it did
    // before matching.
    EXPECT_EQ(canon(row), before);
  }
}

// clean_input empties the tc, preds and dwf tables. It also resets the counter, so the next
// unnamed clause is numbered 1 again rather than 2.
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
