#pragma once
// Conversions between comma tuples, lists and braces terms, and small list helpers.
// Results share subterms and variables with the inputs (nothing is copied, nothing is
// bound); only list_items throws, for a term that is not a proper list.

#include "term/term.h"

#include <optional>
#include <vector>

namespace utils {

// The conjuncts of a comma tuple, left to right. An unbound variable V gives [V]; the
// term 1=1 (the empty conjunction) gives []; (A, B) gives the conjuncts of A followed by
// those of B; any other term gives [T].
std::vector<term::Term> tuple2list(const term::Term& tuple);

// op(X, Y) for the pairs of equal position; nullopt when the lengths differ.
std::optional<std::vector<term::Term>> zip(const std::vector<term::Term>& xs,
                                           const std::vector<term::Term>& ys, term::Atom op);

// The store form of a conjunction: [] gives the atom {}, [C] gives {C}, and [C1, ..., Cn]
// gives {(C1, (C2, ..., Cn))}.
term::Term list2constraint(const std::vector<term::Term>& cs);

// The items of a proper list; a type error for anything else.
std::vector<term::Term> list_items(const term::Term& list);

// The reverse of xs followed by ys.
std::vector<term::Term> rev_append(const std::vector<term::Term>& xs, std::vector<term::Term> ys);

}  // namespace utils
