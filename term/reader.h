#pragma once
// The term reader: standard Prolog term syntax with the standard operator table plus the
// checker's extra operators (see ops_table.cpp). Terms are read one at a time; each ends
// with a full stop. Syntax errors throw term::Error with the term
// error(syntax_error(Message), position(File, Line, Column)); after one, next() goes on
// with the text after the next full stop.
//
// Strings "..." and `...` read as code lists; "- 1" is -(1) while "-1" is the integer;
// a|b reads as ;(a,b). Input nested too deeply raises error(resource_error(term_depth),
// position(File, Line, Column)) rather than overflowing the stack: brackets and
// parentheses as deep as the reading thread's stack allows (the programs read on a large
// one), and terms nested deeper than kMaxTermDepth. Right operands of binary operators
// and list tails do not count towards that depth: chains such as long conjunctions are
// walked in loops everywhere, and are read in one.

#include "term/term.h"

#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace term {

// The deepest nesting a term read may have, counted in arguments other than the right
// operand of a binary term: far beyond what the tool chain writes itself, within what a
// program running on a large stack (utils/large_stack.h) walks.
inline constexpr size_t kMaxTermDepth = 1000000;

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

// Opens and reads a whole file into memory. Throws existence_error(source_sink, File) for a
// missing file, permission_error(open, source_sink, File) for a file that may not be read
// and for a directory, and io_error(open or read, File, Reason) when the system fails
// otherwise (a read error ends nothing silently).
std::string read_file(const std::string& path);

// Appends the rest of the open file fd to text, up to its end (a read interrupted by a
// signal is retried): 0, or the errno of the read that failed. fd stays open.
int read_rest(int fd, std::string& text);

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
