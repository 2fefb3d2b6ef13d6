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
// permission_error(Action, Type, Culprit), e.g. a directory opened as a source.
[[noreturn]] void throw_permission_error(std::string_view action, std::string_view type, const Term& culprit);
// io_error(Action, Target, Reason): the system refused to read or write; err is the errno,
// whose text becomes Reason.
[[noreturn]] void throw_io_error(std::string_view action, const std::string& target, int err);
[[noreturn]] void throw_term(const Term& t);

// input_error(Message) at file(File, Line): input that is well-formed text but not what
// the program reads (a term of the wrong shape, a name used twice...). Message says what is
// wrong, with any echoed term shortened to a line.
[[noreturn]] void throw_input_error(const std::string& msg, const std::string& file, int line);
// The same with the place left open, for rethrow_at() to fill in.
[[noreturn]] void throw_input_error(const std::string& msg);
// The place file(File, Line), the context that errors of a file's term carry.
Term file_place(const std::string& file, int line);
// Rethrows e; an error(Formal, Context) whose Context is still unbound gets the context
// place (file_place()) first, so that the report names where the fault lies.
[[noreturn]] void rethrow_at(const Error& e, const Term& place);

// Text of the report that the top level prints on standard error for an uncaught exception.
std::string report(const Error& e);

}  // namespace term
