#pragma once
// Conditions in the shape the rule file needs: negations pushed down to the comparisons,
// then split into disjuncts, each a comparison or a conjunction of comparisons. A
// disequality is always split into its two strict sides.

#include "frontend/cil/cil.h"

#include <vector>

namespace frontend {

// The condition with the negation flag pushed down through !, casts, && and ||; any other
// expression e becomes e != 0 (e == 0 under the flag).
cil::ExpPtr push_negation(bool negated, const cil::ExpPtr& e);
// The disjuncts of a pushed condition: a != b splits into a < b and a > b; the disjuncts
// of a && b are the pairwise conjunctions, the last pair first.
std::vector<cil::ExpPtr> distribute_conjunction(const cil::ExpPtr& e);

}  // namespace frontend
