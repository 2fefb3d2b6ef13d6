#pragma once
// Case split of the value terms that are not linear arithmetic.
//
// A rule file's constraint may hold castSU(E, M) (E read as unsigned modulo M), bop(C)
// (the comparison C as the value 1 or 0) and not(V) (the logical negation of V). Each is
// replaced by a plain value under side conditions, one alternative per outcome, and a
// constraint list becomes the product of its constraints' alternatives. Unsatisfiable
// combinations are left in: the projection that follows drops them.
//
// The order of alternatives is part of the output (clauses are printed in it), so the
// two product steps reverse their result exactly as described at each function.

#include "term/term.h"

#include <vector>

namespace converter {

using term::Term;

// One outcome of a term: the replacement value and the constraints under which it holds.
struct TermAlt {
  Term value;
  std::vector<Term> sides;
};

// One outcome of a constraint list: one replaced constraint per constraint of the list,
// in list order, and the side conditions of all chosen term outcomes.
struct ListAlt {
  std::vector<Term> values;
  std::vector<Term> sides;
};

// The alternatives of t, by the first rule that applies:
//  1. castSU(E, M), M bound:  E under [E >= 0]; E + M under [E =< -1].
//  2. bop(C), C bound: by the comparison of C (>=, =<, =\=, =) one alternative per integer
//     case of L - R; any other two-argument C throws term::Error(bop(C)); a C without two
//     arguments has no alternatives: returns false.
//  3. not(V), V unbound: 1 under [V = 0]; 0 under [V >= 1]; 0 under [V =< -1].
//  4. any other Op(L, R): Op(l, r) for the alternatives of L (outer) and R (inner), side
//     conditions of l then r, the list of pairs reversed.
//  5. anything else: t itself, no side conditions.
// The operands of rules 1 to 3 are taken as they stand.
bool rm_castSU(const Term& t, std::vector<TermAlt>& out);

// The alternatives of the constraint list q. Starting from one empty alternative, each
// constraint extends every current alternative (in order) by each of its own (in order),
// its side conditions put in front, and the list so formed is reversed. Returns false
// when some constraint has no alternatives.
bool explicate_casts(const std::vector<Term>& q, std::vector<ListAlt>& out);

}  // namespace converter
