#pragma once
// The constraint toolkit: how the rest of the system talks to the rational simplex store
// and how formulas are rewritten before they reach it.
//
// All operations are relations: true on success (results bound / returned), false on
// failure. None prints anything. Operations that post constraints to test something do
// so inside a trial that is rolled back before they return; results are copied out.

#include "term/term.h"

#include <vector>

namespace clplib {

using term::Term;

// Posts a constraint set ([], a list, {C}, a constraint or comma conjunction) into the
// current store and keeps it (no rollback). False when the store becomes unsatisfiable.
bool assert_constraint_once(const Term& cs);

// True when the current store entails the constraint (or comma conjunction). Binds nothing.
bool entailed_constraint_once(const Term& c);

// {A} entails {B} (either may be the atom {}), as the toolkit's three rules give it.
bool entails(const Term& a, const Term& b);

// Projection of the constraint list cs onto vars. Result: equations of determined
// variables first (V = rat(N, D)), then the store's dump over the free ones. False when
// cs is unsatisfiable or not an accepted shape.
bool project(const std::vector<Term>& vars, const Term& cs, std::vector<Term>& result);

// Comparison with one of > < >= =< = =:= =\= and arity 2.
bool linear_arithmetic_predicate(const Term& t);

Term formula_rm_tuples(const Term& f);
Term push_neg(const Term& f);
Term dnf(const Term& f);
std::vector<Term> dnf_list(const Term& f);

// Posts a constraint list with the toolkit's shapes ({C}, [], list, comma tuple,
// comparison); false on failure or an unaccepted shape. A disjunction anywhere in it
// offers its next alternative when a later constraint fails; the first way that holds
// stays.
bool inject_constraints(const Term& cs);

}  // namespace clplib
