#pragma once
// Small shared operations: counters and defaults on the blackboard, a loop over all
// solutions of a relation, checked goals, and conversions between atoms, numbers and
// formatted text.
//
// Blackboard keys are module-qualified; the module is always passed explicitly (the
// checker's own keys live in module "user").

#include "term/term.h"

#include <functional>
#include <string_view>
#include <vector>

namespace utils {

// A relation with several solutions: it calls `each` once per solution and stops when
// `each` returns false.
using Solutions = std::function<void(const std::function<bool()>& each)>;

// Runs the relation through all of its solutions. Collects nothing; exceptions pass
// through.
void all(const Solutions& goal);

// The stored value of module:key, or dflt when none is stored.
term::Term bb_get(std::string_view module, const term::Term& key, const term::Term& dflt);
term::Term bb_get(std::string_view module, std::string_view key, const term::Term& dflt);

// Adds 1 to the integer counter module:key (a missing value counts as 0), stores and
// returns the new value: a fresh counter yields 1, 2, 3, ... Throws a type error when the
// stored value is not an integer.
long bb_inc(std::string_view module, const term::Term& key);
long bb_inc(std::string_view module, std::string_view key);

// Runs goal once; when it fails, throws ensure_failed(Module:Goal) with goal_term
// standing for the goal.
void ensure(std::string_view module, const term::Term& goal_term, const std::function<bool()>& goal);

// The text that formatted printing of args under fmt produces, as an atom.
term::Atom format_atom(std::string_view fmt, const std::vector<term::Term>& args);

// Number read from the atom's characters; a text that is no number throws a syntax error.
term::Term atom_number(term::Atom atom);
// The atom of a number's text; a non-number throws a type error.
term::Atom atom_number(const term::Term& number);

}  // namespace utils
