#pragma once
// The term reader: standard Prolog term syntax with the standard operator table plus the
// checker's extra operators (see ops_table.cpp). Terms are read one at a time; each ends
// with a full stop. Syntax errors throw term::Error with the term
// error(syntax_error(Message), position(File, Line, Column)); after one, next() goes on
// with the text after the next full stop.
//
// Strings "..." and `...` read as code lists; "- 1" is -(1) while "-1" is the integer;
// a|b reads as ;(a,b). Input nested too deeply for the programs that walk terms
// recursively (thousands of levels) raises error(resource_error(term_depth),
// position(File, Line, Column)) rather than overflowing the stack.

#include "term/term.h"

#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace term {

struct ReadResult {
  Term term;                                            // null at end of file
  std::vector<std::pair<std::string, Term>> var_names;  // named variables, first-occurrence order
  int line = 0;                                         // line where the term starts (1-based)
};

class Reader {
public:
  // Reads from text; file_name is used in error messages only.
  explicit Reader(std::string text, std::string file_name = "");
  ~Reader();
  // Next term, or a result with a null term at end of input.
  ReadResult next();
private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Opens and reads a whole file into memory; throws existence_error(source_sink, File)
// when it cannot be opened.
std::string read_file(const std::string& path);

// Parses exactly one term from text (a trailing full stop is optional).
Term parse_term(const std::string& text);

// Reads a number the way the term syntax does ("12", "-3", "1.5", "0x1F"); false if the
// text is not exactly a number.
bool parse_number(const std::string& text, Term& out);

// Operator table (shared by reader and printer).
enum class OpType { xfx, xfy, yfx, fy, fx, xf, yf };
struct OpDef { int priority; OpType type; };
// Prefix, infix and postfix definitions of an atom, if any.
bool prefix_op(Atom a, OpDef& d);
bool infix_op(Atom a, OpDef& d);
bool postfix_op(Atom a, OpDef& d);
void add_op(int priority, OpType type, std::string_view name);

}  // namespace term
