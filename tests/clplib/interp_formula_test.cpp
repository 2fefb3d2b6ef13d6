// Interpolant arithmetic: sums of formulas, scaling of certificate entries, term form.

#include "clplib/interpolate.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"

#include <gtest/gtest.h>

namespace {

using namespace clplib::interpolate;
using term::Term;

// Terms must be given in variable age order.
Formula formula(Rel r, mpq_class c, clplib::qstore::Terms<Term> ts) {
  // Fills the three fields directly, with no sorting or merging of the terms, so the formula keeps
  // the terms in exactly the order the caller passes them.
  Formula f;
  f.rel = r;
  f.form.constant = c;
  f.form.terms = std::move(ts);
  return f;
}

// Nine cases cover every ordered pair of Le, Lt and Eq: a strict side makes the sum strict, Eq
// with Eq stays Eq, and Eq with Le gives Le.
TEST(InterpFormula, SumRelationTable) {
  struct Case { Rel a, b, sum; };
  const Case cases[] = {
      {Rel::Le, Rel::Le, Rel::Le}, {Rel::Le, Rel::Lt, Rel::Lt}, {Rel::Le, Rel::Eq, Rel::Le},
      {Rel::Lt, Rel::Le, Rel::Lt}, {Rel::Lt, Rel::Lt, Rel::Lt}, {Rel::Lt, Rel::Eq, Rel::Lt},
      {Rel::Eq, Rel::Le, Rel::Le}, {Rel::Eq, Rel::Lt, Rel::Lt}, {Rel::Eq, Rel::Eq, Rel::Eq},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sum_relation(c.a, c.b), c.sum) << rel_name(c.a) << " + " << rel_name(c.b);
}

TEST(InterpFormula, DisequalityInASumIsRejected) {
  // Ne on either side, or on both, must throw the interpolate error term instead of returning a
  // relation; reaching FAIL means sum_relation returned normally.
  for (auto [a, b] : {std::pair{Rel::Ne, Rel::Le}, std::pair{Rel::Le, Rel::Ne}, std::pair{Rel::Ne, Rel::Ne}}) {
    try {
      sum_relation(a, b);
      FAIL() << "no exception";
    } catch (const term::Error& e) {
      EXPECT_TRUE(term::identical(e.term(), term::parse_term("interpolate('Disequality not yet supported')")))
          << term::writeq_to_string(e.term());
    }
  }
}

// Worked: (1 + 2x - y =< 0) + (1/2 + y + 3z = 0) gives 3/2 + 2x + 0y + 3z; the y coefficient
// cancels to zero and is dropped, leaving x then z, and the table turns Le plus Eq into Le.
TEST(InterpFormula, SumMergesInVariableOrderAndDropsZeros) {
  Term x = Term::var(), y = Term::var(), z = Term::var();
  Formula a = formula(Rel::Le, 1, {{x, 2}, {y, -1}});
  Formula b = formula(Rel::Eq, mpq_class(1, 2), {{y, 1}, {z, 3}});
  Formula s = add_formula(a, b);
  EXPECT_EQ(s.rel, Rel::Le);
  EXPECT_EQ(s.form.constant, mpq_class(3, 2));
  ASSERT_EQ(s.form.terms.size(), 2u);
  EXPECT_TRUE(s.form.terms[0].first.same(x));
  EXPECT_EQ(s.form.terms[0].second, 2);
  EXPECT_TRUE(s.form.terms[1].first.same(z));
  EXPECT_EQ(s.form.terms[1].second, 3);
}

TEST(InterpFormula, TwoEqualitiesWithOppositeMultipliersSumToAnInequality) {
  // X - 1 = 0 with 1 and X - 2 = 0 with -1, added to the trivial start: 1 =< 0.
  Term x = Term::var();
  VarMap map{{7, x}};
  std::vector<ProofEntry> proof = parse_certificate(term::parse_term(
      "[(1-([rat(-1,1), v(7)*rat(1,1)] = 0))-rat(1,1), (2-([rat(-2,1), v(7)*rat(1,1)] = 0))-rat(-1,1)]"));
  // collect_lmds picks entries 1 and 2, whose multipliers give (x - 1) - (x - 2) = 1 with x
  // cancelled; the sum starts from trivial_formula, 0 =< 0 as TermForm shows, so Le plus Eq keeps
  // the result Le although both rows are equations.
  Formula f = lin_comb_lmd_cs(collect_lmds(proof, {1, 2}), map, trivial_formula());
  EXPECT_EQ(f.rel, Rel::Le);
  EXPECT_TRUE(f.form.terms.empty());
  EXPECT_EQ(f.form.constant, 1);
  EXPECT_TRUE(term::identical(form_list2term(f), term::parse_term("rat(1,1) =< 0")));
}

// Entry 10 carries multiplier 1/2: constant 2 becomes 1, coefficients 1 and -3/2 become 1/2 and
// -3/4, and the relation Lt is kept.
TEST(InterpFormula, ScalingMultipliesConstantAndCoefficients) {
  Term x = Term::var(), y = Term::var();
  VarMap map{{3, x}, {4, y}};
  auto proof = parse_certificate(term::parse_term("[(10-([rat(2,1), v(3)*rat(1,1), v(4)*rat(-3,2)] < 0))-rat(1,2)]"));
  ASSERT_EQ(proof.size(), 1u);
  Formula f = scale_entry(proof[0], map);
  EXPECT_EQ(f.rel, Rel::Lt);
  EXPECT_EQ(f.form.constant, 1);
  ASSERT_EQ(f.form.terms.size(), 2u);
  EXPECT_EQ(f.form.terms[0].second, mpq_class(1, 2));
  EXPECT_EQ(f.form.terms[1].second, mpq_class(-3, 4));
}

// An empty VarMap has no entry for v(99), so scale_entry must throw term::Error rather than invent
// a variable.
TEST(InterpFormula, UnmappedVariableNumberIsAnError) {
  auto proof = parse_certificate(term::parse_term("[(1-([rat(0,1), v(99)*rat(1,1)] =< 0))-rat(1,1)]"));
  EXPECT_THROW(scale_entry(proof[0], VarMap{}), term::Error);
}

TEST(InterpFormula, CollectKeepsProofOrder) {
  auto proof = parse_certificate(term::parse_term(
      "[(1-([rat(1,1)] =< 0))-rat(1,1), (5-([rat(2,1)] =< 0))-rat(1,1), (9-([rat(3,1)] =< 0))-rat(1,1)]"));
  // The wanted numbers come as 9, 2, 1; 2 matches no entry and is skipped, and the result follows
  // proof order, 1 before 9, not the order asked for.
  auto sel = collect_lmds(proof, {9, 2, 1});
  ASSERT_EQ(sel.size(), 2u);
  EXPECT_EQ(sel[0]->number, 1);
  EXPECT_EQ(sel[1]->number, 9);
}

// Each text breaks one part of the entry shape: a bare atom, no multiplier, a non-integer number,
// w(...) in place of v(...), an empty row, a >= relation, and a non-list.
TEST(InterpFormula, MalformedCertificatesAreTypeErrors) {
  for (const char* text : {"[foo]", "[(1-([rat(1,1)] =< 0))]", "[(x-([rat(1,1)] =< 0))-rat(1,1)]",
                           "[(1-([rat(1,1), w(2)*rat(1,1)] =< 0))-rat(1,1)]", "[(1-([] =< 0))-rat(1,1)]",
                           "[(1-([rat(1,1)] >= 0))-rat(1,1)]", "notalist"})
    EXPECT_THROW(parse_certificate(term::parse_term(text)), term::Error) << text;
}

// Term forms: the variables X, Y, Z of the expected text stand for x, y, z in that order.
TEST(InterpFormula, TermForm) {
  Term x = Term::var(), y = Term::var(), z = Term::var();
  struct Case { Formula f; const char* text; };
  // Expected forms: a coefficient of 1 prints bare and -1 as negation or subtraction, a zero
  // constant is omitted when terms exist, and with no terms the constant alone remains.
  const Case cases[] = {
      {trivial_formula(), "rat(0,1) =< 0"},
      {formula(Rel::Le, 0, {{x, 1}}), "X =< 0"},
      {formula(Rel::Le, 0, {{x, -1}}), "-(X) =< 0"},
      {formula(Rel::Lt, 0, {{x, mpq_class(1, 2)}}), "rat(1,2)*X < 0"},
      {formula(Rel::Le, 3, {{x, 1}}), "rat(3,1)+X =< 0"},
      {formula(Rel::Le, -3, {{x, -1}}), "rat(-3,1)-X =< 0"},
      {formula(Rel::Le, 0, {{x, 2}, {y, 1}, {z, -1}}), "rat(2,1)*X+Y-Z =< 0"},
      {formula(Rel::Le, 1, {{x, mpq_class(5, 3)}, {y, -2}}), "rat(1,1)+rat(5,3)*X-rat(2,1)*Y =< 0"},
      {formula(Rel::Lt, mpq_class(-1, 2), {}), "rat(-1,2) < 0"},
  };
  for (const auto& c : cases) {
    Term expected = term::parse_term(std::string("f(X,Y,Z,") + c.text + ")");
    // variant compares up to renaming, so putting x, y, z before the form in f/4 ties X, Y, Z of
    // the text to them; comparing the forms alone would accept any renaming.
    Term got = Term::compound("f", {x, y, z, form_list2term(c.f)});
    EXPECT_TRUE(term::variant(got, expected)) << c.text << " got " << term::writeq_to_string(got);
  }
}

}  // namespace
