#pragma once
// The term printer and formatted output.
//
// print(): operators in operator notation, atoms unquoted, blanks only where two tokens
// would otherwise run together, and the portray hook tried first on every subterm.
// writeq(): the same with atoms quoted where needed so that reading gives the term back.
// write(): like print without the portray hook.
// Variables print as _G123 (unique per variable); '$VAR'(N) prints as the N-th name of
// A, B, ..., Z, A1, ..., and '$VAR'('Name') as Name (numbered variables of listings).
//
// format(): the directives ~p ~w ~a ~d ~q ~s ~e ~f ~g ~NF ~n ~N| ~N+ ~c ~i ~* ~~ over a
// list of arguments. Column stops count from the start of the current output line, so an
// Out tracks the column of what it has written.

#include "term/term.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace term {

// Portray hook: return true after writing t yourself (to out), false to print normally.
using PortrayHook = std::function<bool(const Term& t, std::string& out)>;
void set_portray_hook(PortrayHook hook);

std::string print_to_string(const Term& t);
std::string write_to_string(const Term& t);
std::string writeq_to_string(const Term& t);

// The text of t (as print() or writeq() writes it) on one line of at most max bytes:
// line breaks become blanks and a longer text is cut, "..." marking the cut. For echoing
// terms of any size in messages.
std::string print_shortened(const Term& t, size_t max = 120);
std::string writeq_shortened(const Term& t, size_t max = 120);

// The column after writing s from column c0: a newline goes to 0, a tab to the next
// multiple of 8, and every other character (not byte) one further.
int column_after(std::string_view s, int c0);
// Appends code point c to s as UTF-8.
void append_utf8(std::string& s, unsigned long c);

// An output channel that remembers its column (for ~N| and ~N+) and the first failure
// of a write or flush (its errno; 0 while every write succeeded), for its owner to report.
class Out {
public:
  explicit Out(std::FILE* f) : f_(f) {}
  void put(std::string_view s);
  int column() const { return column_; }
  void flush();
  std::FILE* file() const { return f_; }
  int error() const { return error_; }
private:
  std::FILE* f_;
  int column_ = 0;
  int error_ = 0;
};
Out& out_stdout();
Out& out_stderr();

// Formats into a string (column counting starts at start_column).
std::string format_to_string(std::string_view fmt, const std::vector<Term>& args, int start_column = 0);
// Formats onto an Out channel. Throws format errors as term::Error.
void format(Out& out, std::string_view fmt, const std::vector<Term>& args = {});
inline void format(std::string_view fmt, const std::vector<Term>& args = {}) { format(out_stdout(), fmt, args); }

// print/1 onto stdout.
void print(const Term& t);

// Clause listing layout (portray_clause/listing style): one clause, variables named A, B...
std::string portray_clause_to_string(const Term& clause);

}  // namespace term
