#pragma once
// The plain rational constraint solver: post a constraint, test entailment, project.
// Unsatisfiability is failure (false); bad input raises term::Error (instantiation error,
// type_error(constraint, ...), type_error(expression, ...)). The store lives in the
// attributes of the constrained variables: wrap work in a term::Trial to take it back.

#include "term/term.h"

#include <functional>
#include <vector>

namespace clplib::qstore {

using term::Term;

// {C}: C a relation (< > =< <= >= =:= = =\=), a conjunction (C1, C2) or a disjunction
// (C1 ; C2) (the first alternative that leads to a consistent store is kept). On failure
// the store is as before; on success the changes stay (an enclosing trial still undoes them).
bool post(const Term& c);

// {C} with backtracking: k runs in the store after each way of posting C, in order (a
// disjunction (C1 ; C2) offers C1 first and, when k fails, C2 instead), until k succeeds;
// the changes then stay. False, with the store as before, when k fails after every way.
bool post(const Term& c, const std::function<bool()>& k);

// True when the store entails C (same syntax, but no <=); the store is unchanged.
bool entailed(const Term& c);

// The projection of the store onto targets as constraint terms over the targets
// themselves; other variables that remain (only in waiting non-linear constraints) appear
// as they are. The store is unchanged.
std::vector<Term> project_store(const std::vector<Term>& targets);

// dump(Targets, Copies, Constraints): the same over fresh copies of the targets (and of
// any other variable that remains).
void dump(const std::vector<Term>& targets, std::vector<Term>& copies, std::vector<Term>& constraints);

}  // namespace clplib::qstore
