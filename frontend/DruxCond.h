#pragma once
// Conditions in the shape the rule file needs: negations pushed down to the comparisons,
// then split into disjuncts, each a comparison or a conjunction of comparisons. A
// disequality is always split into its two strict sides.

#include "frontend/cil/cil.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace frontend {

// The condition with the negation flag pushed down through !, casts, && and ||; any other
// expression e becomes e != 0 (e == 0 under the flag). A cast of a floating value to an
// integer type (but _Bool) is such an expression: it truncates, so it is not dropped.
cil::ExpPtr push_negation(bool negated, const cil::ExpPtr& e);
// The disjuncts of a pushed condition: a != b splits into a < b and a > b; the disjuncts
// of a && b are the pairwise conjunctions, the last pair first.
std::vector<cil::ExpPtr> distribute_conjunction(const cil::ExpPtr& e);

// The most disjuncts a pushed condition is written with as a whole: up to five
// disequalities under && (2^5 disjuncts), such as the negation of a five-way || of ==,
// keep one assume node per disjunct. A chain is the same paths with join nodes between
// the conjuncts, which the checker must find predicates for: dearer on small conditions,
// far cheaper on large ones.
constexpr size_t kMaxDisjuncts = 32;

// The number of disjuncts distribute_conjunction gives, counted without building them;
// a count above `cap` is given as cap + 1. With `memo`, the counts of e and its parts are
// kept there and looked up, so that counting the parts of a counted condition again is
// free.
using DisjunctCounts = std::unordered_map<const cil::exp*, size_t>;
size_t count_disjuncts(const cil::ExpPtr& e, size_t cap, DisjunctCounts* memo = nullptr);

// The top-level conjuncts of a pushed condition, left to right (the condition itself when
// it is not a conjunction).
std::vector<cil::ExpPtr> conjuncts_of(const cil::ExpPtr& e);

}  // namespace frontend
