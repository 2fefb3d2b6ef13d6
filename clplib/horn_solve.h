#pragma once
// Solving tree-like Horn clauses with interpolants.
//
// The clauses of an unwound counterexample (clause(Body, Head), exactly one with head
// false, every body atom naming the head of another clause) are expanded into one
// conjunction: each body atom is replaced by its clause's constraints, recursively, so a
// node's subtree occupies one contiguous block of the list. The proof-carrying solver
// decides the conjunction; when it is infeasible, every non-root node gets the sum,
// weighted by the certificate's multipliers, of the certificate entries that lie in its
// block: a linear inequality over the node's arguments that the subtree implies and that
// contradicts the rest of the tree (a tree interpolant).
//
// Left to others: the unwinding of counterexamples (checker/refine.h), the solver itself
// (clplib/proof/cc.h), formula arithmetic (clplib/interpolate.h).

#include "clplib/interpolate.h"
#include "term/term.h"

#include <cstddef>
#include <span>
#include <vector>

namespace clplib {

using term::Term;

// ((Start-Length)-Atom)-Children: an expanded body atom. Start is the block's position in
// the constraint list of the clause that holds the atom; Length the block's size.
struct Annotation {
  size_t start = 0;
  size_t length = 0;
  Term atom;
  std::vector<Annotation> children;
};

// The whole tree as one constraint list plus the root's annotations.
struct HornExpansion {
  std::vector<Term> constraints;
  std::vector<Annotation> annotations;
};

// Stores copies of the clauses and expands the first root (head false). False when there
// is no root. The expansion binds variables of the copies only; callers run it in a
// trial when they want those bindings gone.
bool horn_build_cs(const std::vector<Term>& clauses, HornExpansion& out);

// The solution walk over an expansion: one pair Atom-Formula per non-root node (term
// form, copied so that a pair shares variables with nothing else), nodes in reverse
// post-order. numbers are the constraint numbers of the list (possibly a prefix), proof
// the certificate, map the variable numbers of the list's variables.
std::vector<Term> horn_build_solution(const HornExpansion& x, const std::vector<long>& numbers,
                                      const std::vector<interpolate::ProofEntry>& proof,
                                      const interpolate::VarMap& map);

// horn_solve/2. Returns false when there is no clause with head false. Otherwise answer
// is the atom true (satisfiable) or the list of pairs Atom-Formula. Throws
// horn_solver_failed when the solver reports infeasibility without a certificate, and
// interpolate('Disequality not yet supported') for a disequality in a node's sum.
bool horn_solve(const std::vector<Term>& clauses, Term& answer);

// Elements of list at positions from .. to-1 (as many as exist).
std::vector<long> nth_sequence(std::span<const long> list, size_t from, size_t to);

}  // namespace clplib
