#pragma once
// Tree-like Horn clauses: splitting a body into constraints and atoms, making atom
// arguments distinct variables, and the simplifier that projects each clause's
// constraints onto the variables that matter to the rest of the tree.
//
// Clauses are terms: clause(Constraints, BodyAtoms, Head) (three-field form) or
// clause(Body, Head) (two-field form), Constraints, BodyAtoms and Body being lists.
// Solving, cores and interpolation are elsewhere; this module only rewrites clauses.

#include "term/term.h"

#include <vector>

namespace clplib {

using term::Term;

// Splits a list into the elements that linear_arithmetic_predicate accepts and the
// others, each part in list order.
void body_atoms_queries(const std::vector<Term>& list, std::vector<Term>& constraints,
                        std::vector<Term>& atoms);

// Three-field clauses in, three-field clauses out, in reverse order: every head gets
// distinct variables as arguments, and so do all body atoms of a clause taken together;
// the replaced arguments come back as equations V = T in front of the constraints.
std::vector<Term> horn_explicate_updates(const std::vector<Term>& clauses);

// Option -horn-simplify. Root is the root atom (false); clauses are two-field clauses
// with pairwise distinct variables. The output clauses are rooted at Root, listed in
// visiting order (depth first), and share variables: a child's head arguments are its
// parent's atom arguments. False when some atom names no clause or a head does not
// unify with the atom that asks for it.
//
// A node reached twice (the DAG form of a counterexample) would be projected once per
// use, each time for that use alone, and leave two clauses with one head, of which the
// solver would use only the first for both atoms: a use whose projection dropped what the
// other use needs would make unsatisfiable clauses satisfiable. The input clauses are then
// returned unchanged, which is sound.
bool simplify_tree_like_horn_clauses(const Term& root, const std::vector<Term>& clauses,
                                     std::vector<Term>& out);

// True when two clauses of the list (clause(..., Head) terms) have heads of one name and
// arity: a node that the walk reached more than once.
bool repeats_a_head(const std::vector<Term>& clauses);

// Installs the stopwatches of this module: s_tl:project, s_tl0 .. s_tl8, cs0 .. cs4.
void install_horn_utils_watches();

}  // namespace clplib
