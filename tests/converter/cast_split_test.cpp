#include "converter/cast_split.h"

#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using converter::ListAlt;
using converter::TermAlt;
using term::Term;

// A term read from text, with its named variables.
struct Parsed {
  Term term;
  std::vector<std::pair<std::string, Term>> names;
};

Parsed parse(const std::string& text) {
  term::Reader reader(text + " .");
  term::ReadResult r = reader.next();
  return {r.term, r.var_names};
}

// Prints terms with the variables of p shown by their names.
std::string show(const std::vector<Term>& ts, const Parsed& p) {
  term::Trial trial;
  for (auto& [name, v] : p.names) term::bind(v, Term::atom(name));
  std::string s;
  for (const Term& t : ts) {
    if (!s.empty()) s += " ; ";
    s += term::print_to_string(t);
  }
  return s;
}

// The alternatives of a constraint list in the form the generator posts them: the side
// conditions followed by the values, one alternative per line.
std::vector<std::string> split_list(const std::string& list_text) {
  Parsed p = parse(list_text);
  std::vector<Term> q;
  EXPECT_TRUE(p.term.list_items(q));
  std::vector<ListAlt> alts;
  if (!converter::explicate_casts(q, alts)) return {"<fails>"};
  std::vector<std::string> out;
  for (const ListAlt& a : alts) {
    std::vector<Term> c = a.sides;
    c.insert(c.end(), a.values.begin(), a.values.end());
    out.push_back(show(c, p));
  }
  return out;
}

std::vector<std::string> split_term(const std::string& text) {
  Parsed p = parse(text);
  std::vector<TermAlt> alts;
  if (!converter::rm_castSU(p.term, alts)) return {"<fails>"};
  std::vector<std::string> out;
  for (const TermAlt& a : alts) {
    std::vector<Term> parts{a.value};
    parts.insert(parts.end(), a.sides.begin(), a.sides.end());
    out.push_back(show(parts, p));
  }
  return out;
}

using Lines = std::vector<std::string>;

struct TermCase {
  const char* input;
  Lines alternatives;  // value ; side conditions...
};

class RmCastSUTest : public testing::TestWithParam<TermCase> {};

TEST_P(RmCastSUTest, AlternativesInOrder) {
  EXPECT_EQ(split_term(GetParam().input), GetParam().alternatives) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RmCastSUTest,
    testing::Values(
        // Rule 1.
        TermCase{"castSU(E, 256)", {"E ; E>=0", "E+256 ; E=< -1"}},
        // Rule 2, one case per comparison.
        TermCase{"bop(L >= R)", {"1 ; L>=R", "0 ; L=<R-1"}},
        TermCase{"bop(L =< R)", {"1 ; L=<R", "0 ; L>=R+1"}},
        TermCase{"bop(L =\\= R)", {"0 ; L=R", "1 ; L>=R+1", "1 ; L=<R-1"}},
        TermCase{"bop(L = R)", {"1 ; L=R", "0 ; L>=R+1", "0 ; L=<R-1"}},
        TermCase{"bop(a)", {"<fails>"}},
        TermCase{"bop(f(a, b, c))", {"<fails>"}},
        // Rule 3 and its boundaries.
        TermCase{"not(V)", {"1 ; V=0", "0 ; V>=1", "0 ; V=< -1"}},
        TermCase{"not(X + 1)", {"not(X+1)"}},
        // Rule 4: the product of both sides, reversed.
        TermCase{"X = castSU(Y, 256)", {"X=Y+256 ; Y=< -1", "X=Y ; Y>=0"}},
        TermCase{"castSU(A, 4) + castSU(B, 8)", {"A+4+(B+8) ; A=< -1 ; B=< -1", "A+4+B ; A=< -1 ; B>=0",
                                                "A+(B+8) ; A>=0 ; B=< -1", "A+B ; A>=0 ; B>=0"}},
        TermCase{"castSU(E, M)", {"castSU(E,M)"}},
        // Rule 5 and the operands that are not split.
        TermCase{"bop(V)", {"bop(V)"}},
        TermCase{"X", {"X"}},
        TermCase{"7", {"7"}},
        TermCase{"~(castSU(E, 4))", {"~(castSU(E,4))"}},
        TermCase{"-(castSU(E, 4))", {"-castSU(E,4)"}},
        TermCase{"castSU(castSU(E, 4), 8)", {"castSU(E,4) ; castSU(E,4)>=0", "castSU(E,4)+8 ; castSU(E,4)=< -1"}},
        TermCase{"bop(castSU(E, 4) >= 0)", {"1 ; castSU(E,4)>=0", "0 ; castSU(E,4)=<0-1"}},
        TermCase{"f(castSU(E, 4), a, b)", {"f(castSU(E,4),a,b)"}}));

TEST(RmCastSU, UnsupportedComparisonThrowsItself) {
  for (const char* text : {"bop(X > Y)", "bop(X < Y)", "bop((X, Y))", "bop((X ; Y))", "bop(X =:= Y)"}) {
    Parsed p = parse(text);
    std::vector<TermAlt> alts;
    try {
      converter::rm_castSU(p.term, alts);
      ADD_FAILURE() << text << " did not throw";
    } catch (const term::Error& e) {
      EXPECT_TRUE(term::identical(e.term(), p.term)) << term::print_to_string(e.term());
    }
  }
}

TEST(RmCastSU, FailureOnTheLeftStopsBeforeTheRight) {
  // The left operand has no alternatives, so the unsupported comparison on the right is
  // never looked at.
  Parsed p = parse("bop(a) + bop(X > Y)");
  std::vector<TermAlt> alts;
  EXPECT_FALSE(converter::rm_castSU(p.term, alts));
}

TEST(ExplicateCasts, WorkedOrders) {
  EXPECT_EQ(split_list("[X = castSU(Y, 256)]"), (Lines{"Y>=0 ; X=Y", "Y=< -1 ; X=Y+256"}));
  EXPECT_EQ(split_list("[B = bop(P >= Q)]"), (Lines{"P>=Q ; B=1", "P=<Q-1 ; B=0"}));
  // Each constraint splits as a1 = (A=U+4), a2 = (A=U) and b1 = (B=W+8), b2 = (B=W); the
  // list gives a1 b2, a1 b1, a2 b2, a2 b1, with the last constraint's side conditions first.
  EXPECT_EQ(split_list("[A = castSU(U, 4), B = castSU(W, 8)]"),
            (Lines{"W>=0 ; U=< -1 ; A=U+4 ; B=W", "W=< -1 ; U=< -1 ; A=U+4 ; B=W+8",
                   "W>=0 ; U>=0 ; A=U ; B=W", "W=< -1 ; U>=0 ; A=U ; B=W+8"}));
}

TEST(ExplicateCasts, PlainConstraintsGiveOneAlternativeUnchanged) {
  EXPECT_EQ(split_list("[X = Y + 1, Z >= 2 * X, f(Q)]"), (Lines{"X=Y+1 ; Z>=2*X ; f(Q)"}));
  EXPECT_EQ(split_list("[]"), (Lines{""}));
}

TEST(ExplicateCasts, CountIsTheProduct) {
  // Three casts in one constraint and two in another: 2^5 alternatives, all distinct.
  Lines alts = split_list("[X = castSU(A, 4) + castSU(B, 4) - castSU(C, 4), Y = castSU(D, 8) * 2 + castSU(E, 8)]");
  EXPECT_EQ(alts.size(), 32u);
  std::sort(alts.begin(), alts.end());
  EXPECT_EQ(std::unique(alts.begin(), alts.end()), alts.end());
  // not(V) and bop(=\=) split three ways each.
  EXPECT_EQ(split_list("[X = not(V), Y = bop(P =\\= Q)]").size(), 9u);
}

TEST(ExplicateCasts, ConstraintWithoutAlternativesFailsTheList) {
  EXPECT_EQ(split_list("[X = castSU(Y, 4), Z = bop(a)]"), (Lines{"<fails>"}));
}

TEST(ExplicateCasts, DeepCastFreeTermIsKeptWithoutRecursion) {
  // A long left-nested sum: no split term, one alternative, the term itself.
  Term sum = Term::var();
  for (int i = 0; i < 200000; ++i) sum = Term::compound("+", {sum, term::I(1)});
  Term c = Term::compound("=", {Term::var(), sum});
  std::vector<ListAlt> alts;
  ASSERT_TRUE(converter::explicate_casts({c}, alts));
  ASSERT_EQ(alts.size(), 1u);
  EXPECT_TRUE(alts[0].sides.empty());
  EXPECT_TRUE(alts[0].values[0].same(c));
}

}  // namespace
