#pragma once
// Expression normal form: an arithmetic term as a sorted sum of monomials K * P with K a
// non-zero rational and P a power product of bases (unbound variables or non-linear atoms
// such as abs(F), min(F1, F2), F1/F2) raised to non-zero integer exponents.
//
// Monomials are sorted by the standard order of their power products (the constant one
// first), bases by the standard order of terms; a form is linear when every monomial is a
// constant or K*X^1 with X an unbound variable. Non-linear atoms are kept as terms whose
// arguments are the rebuilt terms of their forms, so that identical atoms merge.

#include "term/term.h"

#include <gmpxx.h>
#include <vector>

namespace clplib::qstore {

using term::Term;

struct Factor {
  Term base;
  int exp;
};

struct Mono {
  mpq_class k;
  std::vector<Factor> pp;  // empty: the constant monomial
};

using NF = std::vector<Mono>;

// Normal form of an arithmetic term. False when the constraint must fail silently
// (division by zero, a non-normalised rat). Unknown terms raise type_error(expression, T).
bool nf(const Term& t, NF& out);

bool nf_linear(const NF& f);
// Constant part (0 when absent).
mpq_class nf_const(const NF& f);
// True for a constant form; value in *c.
bool nf_constant(const NF& f, mpq_class* c);

// The inversion rules for an equation N = 0 over one non-linear atom f whose value they
// fix: N is K*f (f = 0) or c + K*f^E with E = 1 or -1 (f = -c/K, respectively -K/c). An
// atom with value v is invertible when it is sin(F), cos(F) or tan(F) (F = asin(v),
// acos(v), atan(v)), or exp(F1, F2) with F1 a constant b, v > 0, b > 0 and b =/= 1 (F2 =
// log(v)/log(b)), or else with F2 a constant e (F1 = v^(1/e); not for v = 0 with e =< 0,
// nor for v < 0 with a fractional e, a power that is never negative). An integral e (a
// power beyond the expansion bound) is inverted only where it fixes F1 to one rational: v =
// 0, or an odd e and a rational root; an even e with v =/= 0 has two roots or none, and an
// irrational root has no rational value. The other inverse values come from floating point.
// True with the normal form of the inverse equation (F minus its value) in out; false for
// any other N, an atom that is not invertible, or an inverse value that is not a finite
// number (asin(2)): the equation then waits as it is.
bool nf_invert_eq(const NF& n, NF& out);

NF nf_add(const NF& a, const NF& b);
NF nf_scale(const NF& a, const mpq_class& k);

// The form rebuilt as a term (the written form of waiting non-linear constraints).
Term nf_to_term(const NF& f);

}  // namespace clplib::qstore
