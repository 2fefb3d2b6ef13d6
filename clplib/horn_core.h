#pragma once
// Unsatisfiable cores of tree-like Horn clauses: three ways to shrink the clauses of a
// spurious counterexample, before they are solved, to a part that is still unsatisfiable,
// so that the solver's proof and the interpolants drawn from it concern fewer constraints.
//
// All three find the conflict the same way: they post the constraints of the tree into
// the plain solver store in depth-first order (a clause's constraints before its
// children, the first child first) until the store becomes unsatisfiable. All three
// report satisfiable clauses by returning false, so that the caller takes the
// counterexample as real.
//
// Input clauses are two-field clauses clause(Body, Head) with exactly one root (head
// false), bodies holding constraints and atoms, every atom naming the head of another
// clause, and no two clauses sharing variables (as the refinement unwinds them). An atom
// without a clause stands for a subtree without constraints. Everything posted or bound
// while a core is computed is undone before the operation returns.
//
// Left to others: the unwinding and the order in which the options act
// (checker/refine.h), the plain simplifier (horn_utils.h), solving (horn_solve.h).

#include "term/term.h"

#include <vector>

namespace clplib {

using term::Term;

// Option -compute-core. The core keeps every clause that holds a constraint of the
// shortest window of the depth-first order that ends with the first conflicting
// constraint and is unsatisfiable, together with the clauses on their paths to the root,
// each clause whole (fresh copies of the input clauses); atoms whose clauses are not in
// the core are dropped. Clauses come out in the order in which they were taken into the
// core. False when the clauses are satisfiable (or hold no root).
bool horn_compute_core(const std::vector<Term>& clauses, std::vector<Term>& core);

// Option -horn-core-simplify. A forward walk projects every clause onto the variables it
// shares with the rest of the tree (as simplify_tree_like_horn_clauses does) and posts
// the projections until the store becomes unsatisfiable; a backward walk from the
// failing clause then keeps the clauses back to the latest one without which the kept
// ones are satisfiable, closed up to their nearest common ancestor, which becomes the
// root. The output is rooted at Root, listed in forward-walk order, and shares variables
// like the plain simplifier's output. Prints
//   "core_simplify_tree_like_horn_clauses: <input clauses> -> <output clauses>"
// unless it returns false (satisfiable clauses).
//
// A node reached twice (the DAG form of a counterexample) would leave two clauses with
// one head, of which the solver would use only the first; the input clauses are then
// returned unchanged, which is sound, and the line reads n -> n.
bool core_simplify_tree_like_horn_clauses(const Term& root, const std::vector<Term>& clauses,
                                          std::vector<Term>& out);

// Option -horn-class-core-simplify. Every constraint gets a class: constraints sharing a
// variable, directly, through other constraints or through an atom and its clause's head,
// share one class. The walk posts constraints one by one; at the first that cannot be
// posted, every visited clause keeps only its constraints of that constraint's class (in
// reverse order) and its atoms whose clauses were visited. Prints
//   "class_core_simplify_tree_like_horn_clauses: <input clauses> -> <result clauses>"
// in every case. Returns false when every constraint could be posted (the clauses are
// satisfiable); out then holds the visited clauses in three-field form clause(Cs, As, H),
// last visited first, which no solver accepts. A node reached twice is handled as in
// core_simplify_tree_like_horn_clauses.
bool class_core_simplify_tree_like_horn_clauses(const Term& root, const std::vector<Term>& clauses,
                                                std::vector<Term>& out);

}  // namespace clplib
