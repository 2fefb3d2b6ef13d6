#pragma once
// Houdini invariant inference, a step of the preprocessor (option -houdini, between
// remove_subsumed_clauses and remove_updates).
//
// Every head symbol gets a fixed family of candidate invariants over its arguments (its
// abstraction predicates from the file, if it has any). A greatest fixpoint keeps, per
// symbol, the candidates that hold in every state that the clauses derive: clauses are
// applied forward, from the clauses without queries, with each query's symbol assumed
// to satisfy its surviving candidates, and a candidate that some application does not
// entail for the head is dropped for good; a symbol whose candidates shrink sends the
// clauses that query it back to the worklist. Every clause is then strengthened with the
// survivors of the symbols it queries and projected again (preprocess.h's project_clause).
//
// Output: "Running houdini... ", the pass numbers each followed by a blank, a newline;
// run_step() prints the step's report line. The step creates abstraction predicates and
// per-symbol states and deletes them all before it ends, the predicates read from the
// file included, so abstraction starts with empty predicate lists. The states are kept
// here: the fixpoint engine's own tables are untouched.

#include "term/term.h"

#include <vector>

namespace checker {

// The candidates over the argument terms xs (X1..Xn), in the order used: groups of four
// put one by one in front of the list, for i = 1..n first the group of Xi
// (Xi >= 0, Xi =< 0, Xi >= 1, Xi =< -1), then for j = i+1..n the group of the pair
// (Xi-Xj >= 0, Xi-Xj =< 0, Xi-Xj >= 1, Xj-Xi >= 1). 4n + 2n(n-1) candidates.
std::vector<term::Term> houdini_candidates(const std::vector<term::Term>& xs);

// Stores the candidates of every head symbol that has no abstraction predicates yet
// (under an open symbol with -nopredpc: one list per arity).
void houdini_mk_preds();

// The step itself is houdini() (preprocess.h).

}  // namespace checker
