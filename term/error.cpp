// The exception type and its report text.

#include "term/error.h"

#include "term/printer.h"

namespace term {

Error::Error(Term t) : term_(std::move(t)) { what_ = writeq_to_string(term_); }

void throw_term(const Term& t) { throw Error(t); }

void throw_instantiation_error() {
  throw_term(mk("error", {Term::atom("instantiation_error"), Term::var()}));
}

void throw_type_error(std::string_view type, const Term& culprit) {
  throw_term(mk("error", {mk("type_error", {Term::atom(type), culprit}), Term::var()}));
}

void throw_existence_error(std::string_view kind, const Term& what) {
  throw_term(mk("error", {mk("existence_error", {Term::atom(kind), what}), Term::var()}));
}

void throw_syntax_error(const std::string& msg, const std::string& file, int line, int col) {
  throw_term(mk("error", {mk("syntax_error", {Term::atom(msg)}),
                          mk("position", {Term::atom(file), Term::integer(line), Term::integer(col)})}));
}

std::string report(const Error& e) {
  Term t = e.term().deref();
  if (t.is("error", 2)) {
    Term f = t.arg(0).deref();
    Term ctx = t.arg(1).deref();
    if (f.is_atom("instantiation_error")) return "! Instantiation error\n";
    if (f.is("type_error", 2))
      return "! Type error: expected " + write_to_string(f.arg(0)) + ", found " + writeq_to_string(f.arg(1)) +
             "\n";
    if (f.is("existence_error", 2))
      return "! Existence error: " + write_to_string(f.arg(0)) + " " + writeq_to_string(f.arg(1)) +
             " does not exist\n";
    if (f.is("syntax_error", 1)) {
      std::string where;
      if (ctx.is("position", 3)) {
        std::string file = ctx.arg(0).is_atom() ? ctx.arg(0).atom_value().name() : "";
        where = file.empty() ? " in line " : " in file " + file + ", line ";
        where += write_to_string(ctx.arg(1)) + ", column " + write_to_string(ctx.arg(2));
      }
      Term m = f.arg(0).deref();
      std::string msg = m.is_atom() ? m.atom_value().name() : writeq_to_string(m);
      return "! Syntax error" + where + ": " + msg + "\n";
    }
    if (f.is("format", 1)) return "! Format error: " + write_to_string(f.arg(0)) + "\n";
    if (f.is("resource_error", 1)) {
      std::string where;
      if (ctx.is("position", 3))
        where = " in line " + write_to_string(ctx.arg(1)) + ", column " + write_to_string(ctx.arg(2));
      return "! Resource error" + where + ": " + write_to_string(f.arg(0)) + "\n";
    }
  }
  return "! Uncaught exception: " + writeq_to_string(t) + "\n";
}

}  // namespace term
