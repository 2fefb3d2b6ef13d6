/*
 * Thin wrappers over the blackboard, the printer and the reader. bb_get and bb_inc read and update
 * module-qualified keys, all drives a relation through its solutions, ensure turns a failed goal
 * into a thrown term, and the atom functions convert through text.
 */
#include "utils/misc.h"

#include "term/blackboard.h"
#include "term/error.h"
#include "term/printer.h"
#include "term/reader.h"

namespace utils {

void all(const Solutions& goal) {
  // The callback always answers true, so the relation is never told to stop and runs to its last
  // solution.
  goal([] { return true; });
}

term::Term bb_get(std::string_view module, const term::Term& key, const term::Term& dflt) {
  if (auto v = term::bb_get(module, key)) return *v;
  return dflt;
}

term::Term bb_get(std::string_view module, std::string_view key, const term::Term& dflt) {
  return bb_get(module, term::Term::atom(key), dflt);
}

long bb_inc(std::string_view module, const term::Term& key) {
  long next = 1;
  if (auto v = term::bb_get(module, key)) {
    // A stored value that is not an integer, or does not fit a long, is rejected before the
    // increment.
    if (!v->is_int() || !v->int_value().fits_slong_p()) term::throw_type_error("integer", *v);
    next = v->int_value().get_si() + 1;
  }
  term::bb_put(module, key, term::Term::integer(next));
  return next;
}

long bb_inc(std::string_view module, std::string_view key) {
  return bb_inc(module, term::Term::atom(key));
}

void ensure(std::string_view module, const term::Term& goal_term, const std::function<bool()>& goal) {
  if (goal()) return;
  term::Term qualified = term::mk(":", {term::Term::atom(module), goal_term});
  term::throw_term(term::mk("ensure_failed", {qualified}));
}

term::Atom format_atom(std::string_view fmt, const std::vector<term::Term>& args) {
  return term::Atom(term::format_to_string(fmt, args));
}

term::Term atom_number(term::Atom atom) {
  term::Term n;
  if (!term::parse_number(atom.name(), n))
    term::throw_syntax_error("not a number: " + atom.name(), "", 0, 0);
  return n;
}

term::Atom atom_number(const term::Term& number) {
  if (!number.is_number()) term::throw_type_error("number", number);
  return term::Atom(term::write_to_string(number));
}

}  // namespace utils
