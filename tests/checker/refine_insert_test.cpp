// Predicate insertion: which formulas are dropped, where new predicates go, -nopredpc.

#include "refine_fixture.h"

namespace {

using refine_test::RefineFixture;
using term::Term;

class RefineInsert : public RefineFixture {};

TEST_F(RefineInsert, DropPredCases) {
  struct Case { const char* preds_and_formula; bool dropped; };
  // f(Preds, Formula): the variables are shared between the two.
  const Case cases[] = {
      {"f([], rat(1,1) =< 0)", true},                   // no variables
      {"f([], rat(0,1)*X =< 0)", true},                 // holds for every X
      {"f([], X - X =< 0)", true},                      // valid
      {"f([], rat(1,1) + X - X =< 0)", true},           // unsatisfiable
      {"f([X =< 3], rat(2,1)*X - 6 =< 0)", true},       // equivalent to a predicate
      {"f([X >= 0, X =< 3], -(X) =< 0)", true},         // equivalent to the first
      {"f([X =< 3], X - 2 =< 0)", false},               // stronger
      {"f([X =< 3], X - 4 =< 0)", false},               // weaker
      {"f([X =< 3], X - Y =< 0)", false},               // other variables
      {"f([], X =< 0)", false},
  };
  for (const auto& c : cases) {
    Term t = term::parse_term(c.preds_and_formula);
    std::vector<Term> preds;
    ASSERT_TRUE(t.arg(0).list_items(preds));
    EXPECT_EQ(checker::drop_pred(preds, t.arg(1)), c.dropped) << c.preds_and_formula;
  }
}

TEST_F(RefineInsert, AppendsAndMovesTheEntryToTheEnd) {
  load("preds(p, [A], [A >= 0]).\npreds(q, [B], [B >= 1]).\n");
  term::bb_put("user", "new_preds", Term::atom("no"));
  Term z = Term::var();
  checker::insert_pred(term::Atom("p"), {z}, Term::compound("=<", {z, Term::integer(3)}));
  EXPECT_TRUE(term::bb_get("user", "new_preds")->is_atom("yes"));

  auto rows = checker::preds_table().rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].symbol.is_atom("q"));
  EXPECT_TRUE(rows[1].symbol.is_atom("p"));
  Term got = Term::compound("f", {Term::list(rows[1].args), Term::list(rows[1].preds)});
  EXPECT_TRUE(term::variant(got, term::parse_term("f([X], [X >= 0, X =< 3])"))) << term::writeq_to_string(got);
}

TEST_F(RefineInsert, EquivalentFormulaOfASecondNodeAddsNothing) {
  // Two nodes of symbol p, each formula over that node's own argument variable.
  Term f0 = term::parse_term("g(X, X - 2 =< 0)");
  Term f1 = term::parse_term("g(Y, rat(2,1)*Y - 4 =< 0)");
  checker::insert_pred(term::Atom("p"), {f0.arg(0)}, f0.arg(1));
  term::bb_put("user", "new_preds", Term::atom("no"));
  checker::insert_pred(term::Atom("p"), {f1.arg(0)}, f1.arg(1));
  EXPECT_TRUE(term::bb_get("user", "new_preds")->is_atom("no"));
  std::vector<Term> args;
  auto preds = preds_of("p", 1, args);
  EXPECT_EQ(preds.size(), 1u) << show(preds);
}

TEST_F(RefineInsert, DroppedFormulaWithoutEntryStoresNothing) {
  term::bb_put("user", "new_preds", Term::atom("no"));
  checker::insert_pred(term::Atom("p"), {Term::var()}, term::parse_term("rat(0,1) =< 0"));
  EXPECT_TRUE(checker::preds_table().empty());
  EXPECT_TRUE(term::bb_get("user", "new_preds")->is_atom("no"));
}

TEST_F(RefineInsert, OpenSymbolWithNoPredPc) {
  load("preds(q, [B], [B >= 1]).\n");
  term::bb_put("user", "no_pred_pc_partition", Term::integer(1));
  Term f = term::parse_term("g(X, X =< 7)");
  checker::insert_pred(term::Atom("p"), {f.arg(0)}, f.arg(1));
  std::vector<Term> args;
  // r has no entry of its own: it reads p's open list. q keeps its own, earlier entry.
  auto r = preds_of("r", 1, args);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(term::variant(Term::list(r), Term::list({Term::compound("=<", {args[0], Term::integer(7)})})));
  auto q = preds_of("q", 1, args);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_TRUE(q[0].is(">=", 2));
  // Another arity does not match.
  EXPECT_TRUE(preds_of("r", 2, args).empty());
}

}  // namespace
