#pragma once
// The one exception type of the logic layers: it carries an exception term, as a thrown
// Prolog term would. Only main() catches it for good, prints report(), and exits 1.

#include "term/term.h"

#include <exception>
#include <string>

namespace term {

class Error : public std::exception {
public:
  explicit Error(Term t);
  const Term& term() const { return term_; }
  const char* what() const noexcept override { return what_.c_str(); }
private:
  Term term_;
  std::string what_;
};

// Standard error terms: error(Formal, Context). The context of a syntax error is
// position(File, Line, Column); the others leave it unbound.
[[noreturn]] void throw_instantiation_error();
[[noreturn]] void throw_type_error(std::string_view type, const Term& culprit);
[[noreturn]] void throw_existence_error(std::string_view kind, const Term& what);
[[noreturn]] void throw_syntax_error(const std::string& msg, const std::string& file, int line, int col);
[[noreturn]] void throw_term(const Term& t);

// Text of the report that the top level prints on standard error for an uncaught exception.
std::string report(const Error& e);

}  // namespace term
