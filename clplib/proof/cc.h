#pragma once
// The proof-carrying solver's entry: posts a constraint list into the proof-carrying copy
// of the simplex store and, when the list is infeasible, returns the Farkas certificate of
// the first contradiction detected.
//
// Certificate entries are terms (Number - (Terms Rel 0)) - Multiplier with Terms =
// [K | [v(I)*C, ...]], K and C rationals rat(N, D), I the run-wide variable number.

#include "term/term.h"

#include <utility>
#include <vector>

namespace clplib::proof {

using term::Term;

// Result is the atom true, the atom fail, or fail(Lmds, Location). numbers receives the
// constraint numbers given to the atoms of cs in posting order (complete on true, ending
// with the failing atom's number on fail(...), empty on plain fail). On true the store
// stays on the variables until the caller's trial is undone.
Term cc(const Term& cs, std::vector<long>& numbers);

// Numbers each variable (a new number only for a variable that has none) and returns the
// pairs v(I)-Var in the order of vars.
std::vector<std::pair<long, Term>> count_var_pair(const std::vector<Term>& vars);

}  // namespace clplib::proof
