// The exception type and its report text.

#include "term/error.h"

#include "term/printer.h"

#include <cstring>

namespace term {

// The what() text is built once here from the shortened quoted term, and it lives as long as the
// exception.
Error::Error(Term t) : term_(std::move(t)) { what_ = writeq_shortened(term_, 400); }

void throw_term(const Term& t) { throw Error(t); }

void throw_instantiation_error() {
  // The unbound second argument is the open context that rethrow_at() may later replace with a
  // place.
  throw_term(mk("error", {Term::atom("instantiation_error"), Term::var()}));
}

void throw_type_error(std::string_view type, const Term& culprit) {
  throw_term(mk("error", {mk("type_error", {Term::atom(type), culprit}), Term::var()}));
}

void throw_existence_error(std::string_view kind, const Term& what) {
  throw_term(mk("error", {mk("existence_error", {Term::atom(kind), what}), Term::var()}));
}

void throw_syntax_error(const std::string& msg, const std::string& file, int line, int col) {
  // A syntax error carries its position at once, so rethrow_at() keeps it as it is.
  throw_term(mk("error", {mk("syntax_error", {Term::atom(msg)}),
                          mk("position", {Term::atom(file), Term::integer(line), Term::integer(col)})}));
}

void throw_permission_error(std::string_view action, std::string_view type, const Term& culprit) {
  throw_term(mk("error", {mk("permission_error", {Term::atom(action), Term::atom(type), culprit}), Term::var()}));
}

void throw_io_error(std::string_view action, const std::string& target, int err) {
  throw_term(mk("error", {mk("io_error", {Term::atom(action), Term::atom(target), Term::atom(std::strerror(err))}),
                          Term::var()}));
}

void throw_input_error(const std::string& msg, const std::string& file, int line) {
  // This overload places the error at once with file_place(), so a later rethrow_at() leaves that
  // place unchanged.
  throw_term(mk("error", {mk("input_error", {Term::atom(msg)}), file_place(file, line)}));
}

void throw_input_error(const std::string& msg) {
  throw_term(mk("error", {mk("input_error", {Term::atom(msg)}), Term::var()}));
}

Term file_place(const std::string& file, int line) { return mk("file", {Term::atom(file), Term::integer(line)}); }

void rethrow_at(const Error& e, const Term& place) {
  Term t = e.term().deref();
  // Only an error/2 whose context is still a variable is rebuilt with the place; e.g.
  // error(instantiation_error, _) becomes error(instantiation_error, file(F, L)). Any other term,
  // an already placed error included, is rethrown unchanged.
  if (t.is("error", 2) && t.arg(1).deref().is_var()) throw_term(mk("error", {t.arg(0), place}));
  throw e;
}

namespace {

// " in file F, line L" (", column C") for the contexts position(F, L, C) and file(F, L).
std::string where(const Term& ctx) {
  // An unbound or unrecognised context adds no text to the message.
  if (!ctx.is("position", 3) && !ctx.is("file", 2)) return "";
  std::string file = ctx.arg(0).deref().is_atom() ? ctx.arg(0).deref().atom_value().name() : "";
  // A file argument that is not an atom gives only " in line L", with no file name.
  std::string w = file.empty() ? " in line " : " in file " + file + ", line ";
  w += write_to_string(ctx.arg(1));
  if (ctx.is("position", 3)) w += ", column " + write_to_string(ctx.arg(2));
  return w;
}

}  // namespace

// Each known formal gets a one-line message ending in a newline. Any other term, including an
// error/2 with an unknown formal, falls through to the generic uncaught-exception text at the end.
std::string report(const Error& e) {
  Term t = e.term().deref();
  if (t.is("error", 2)) {
    Term f = t.arg(0).deref();
    Term ctx = t.arg(1).deref();
    if (f.is_atom("instantiation_error")) return "! Instantiation error" + where(ctx) + "\n";
    if (f.is("type_error", 2))
      return "! Type error" + where(ctx) + ": expected " + write_to_string(f.arg(0)) + ", found " +
             writeq_shortened(f.arg(1)) + "\n";
    if (f.is("existence_error", 2))
      return "! Existence error" + where(ctx) + ": " + write_to_string(f.arg(0)) + " " + writeq_shortened(f.arg(1)) +
             " does not exist\n";
    if (f.is("permission_error", 3))
      return "! Permission error" + where(ctx) + ": cannot " + write_to_string(f.arg(0)) + " " +
             write_to_string(f.arg(1)) + " " + writeq_shortened(f.arg(2)) + "\n";
    // I/O and format errors name no place, even when their context is bound.
    if (f.is("io_error", 3))
      return "! I/O error: cannot " + write_to_string(f.arg(0)) + " " + write_to_string(f.arg(1)) + ": " +
             write_to_string(f.arg(2)) + "\n";
    if (f.is("syntax_error", 1)) {
      Term m = f.arg(0).deref();
      // An atom message prints as its plain name; any other term prints quoted and shortened.
      std::string msg = m.is_atom() ? m.atom_value().name() : writeq_shortened(m);
      return "! Syntax error" + where(ctx) + ": " + msg + "\n";
    }
    if (f.is("input_error", 1)) {
      Term m = f.arg(0).deref();
      std::string msg = m.is_atom() ? m.atom_value().name() : writeq_shortened(m);
      return "! Input error" + where(ctx) + ": " + msg + "\n";
    }
    if (f.is("format", 1)) return "! Format error: " + write_to_string(f.arg(0)) + "\n";
    if (f.is("resource_error", 1)) return "! Resource error" + where(ctx) + ": " + write_to_string(f.arg(0)) + "\n";
  }
  return "! Uncaught exception: " + writeq_shortened(t, 400) + "\n";
}

}  // namespace term
