// The term printer: operator notation, quoting, token spacing, and the clause listing.

#include "term/printer.h"

#include "term/cell.h"
#include "term/ops.h"
#include "term/reader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace term {

namespace {

// The hook is empty until set_portray_hook is called, and try_portray skips it while it is empty.
PortrayHook& portray_hook() {
  static PortrayHook h;
  return h;
}

// c == 0 must be excluded because strchr would match the string's terminating NUL.
bool sym_char(char c) { return c != 0 && std::strchr("+-*/\\^<>=~:.?@#&$", c) != nullptr; }
bool alnum_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Every byte of 128 or more counts as alphanumeric, so each byte of a UTF-8 sequence continues a
  // name.
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u >= 128;
}
bool digit_char(char c) { return c >= '0' && c <= '9'; }

// True when the text between two tokens needs a blank so that they do not run together.
bool need_blank(char prev, char next) {
  if (prev == 0 || next == 0) return false;
  // For example, "a" followed by "is" gives "a is", and "-" followed by "-1" gives "- -1", not
  // "--1", which would read as one name.
  if (alnum_char(prev) && alnum_char(next)) return true;
  if (sym_char(prev) && sym_char(next)) return true;
  if (digit_char(prev) && next == '\'') return true;  // 0'x would read as a character code
  if (prev == ',' && next == '|') return false;
  return false;
}

}  // namespace

// Classification of an atom's text for quoting.
bool atom_needs_quotes(const std::string& s) {
  if (s.empty()) return true;
  if (s == "[]" || s == "{}" || s == "!" || s == ";") return false;
  unsigned char c0 = static_cast<unsigned char>(s[0]);
  // Text that starts with a lowercase letter (or a high byte) needs no quotes only if every
  // character is alphanumeric: foo_Bar1 stays plain, foo-bar is quoted.
  if ((c0 >= 'a' && c0 <= 'z') || c0 >= 128) {
    for (char c : s)
      if (!alnum_char(c)) return true;
    return false;
  }
  bool all_sym = true;
  for (char c : s)
    if (!sym_char(c)) all_sym = false;
  if (all_sym) {
    if (s == ".") return true;
    if (s.find("/*") != std::string::npos) return true;
    return false;
  }
  return true;
}

std::string quote_atom_text(const std::string& s) {
  std::string r = "'";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\'': r += "\\'"; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      default:
        if (c < 32 || c == 127) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\x%x\\", c);
          r += buf;
        } else {
          r += ch;
        }
    }
  }
  r += "'";
  return r;
}

std::string format_float(double v) {
  // These spellings follow the digits-then-Inf/NaN form that the reader parses back as floats.
  if (std::isnan(v)) return "1.5NaN";
  if (std::isinf(v)) return v > 0 ? "1.0Inf" : "-1.0Inf";
  char buf[64];
  // 15 digits are tried first, and 17 only when that text does not read back as the same double.
  // So 0.1 prints as 0.1 rather than 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  if (std::strtod(buf, nullptr) != v) std::snprintf(buf, sizeof buf, "%.17g", v);
  std::string s = buf;
  size_t e = s.find_first_of("eE");
  std::string mant = e == std::string::npos ? s : s.substr(0, e);
  std::string exp = e == std::string::npos ? "" : s.substr(e + 1);
  // ".0" is added so that the text reads back as a float: 2.0 gives "2" from %g, which becomes
  // "2.0".
  if (mant.find('.') == std::string::npos) mant += ".0";
  if (exp.empty()) return mant;
  std::string sign;
  size_t i = 0;
  if (exp[0] == '+' || exp[0] == '-') {
    if (exp[0] == '-') sign = "-";
    i = 1;
  }
  while (i + 1 < exp.size() && exp[i] == '0') ++i;
  return mant + "e" + sign + exp.substr(i);
}

namespace {

// Name of variable number k in listings: A..Z, then A1..Z1, A2...
std::string letter_name(size_t k) {
  // k=0 gives A, k=25 gives Z, k=26 gives A1, and k=53 gives B2.
  std::string s(1, static_cast<char>('A' + k % 26));
  if (k / 26) s += std::to_string(k / 26);
  return s;
}

std::string var_name_default(Cell* v) { return "_G" + std::to_string(as_var(v)->id); }

// Output is appended to out in place. quoted selects writeq quoting and portray enables the hook.
// names, when set, maps variable cells to listing names.
struct Printer {
  std::string& out;
  bool quoted;
  bool portray;
  const std::unordered_map<const Cell*, std::string>* names = nullptr;

  // Only tokens sent through emit get a separating blank. Text appended with out += (closing
  // brackets, commas) is never preceded by one.
  void emit(std::string_view tok) {
    if (tok.empty()) return;
    if (!out.empty() && need_blank(out.back(), tok[0])) out += ' ';
    out += tok;
  }

  std::string atom_text(Atom a) const {
    const std::string& s = a.name();
    if (quoted && atom_needs_quotes(s)) return quote_atom_text(s);
    return s;
  }

  // This gives the highest priority of any kind the atom has, or 0 when it is no operator.
  static int atom_op_priority(Atom a) {
    int p = 0;
    OpDef d;
    if (prefix_op(a, d)) p = std::max(p, d.priority);
    if (infix_op(a, d)) p = std::max(p, d.priority);
    if (postfix_op(a, d)) p = std::max(p, d.priority);
    return p;
  }

  // operand: the term is an operand of an operator (as opposed to an argument/element).
  bool try_portray(Cell* c) {
    // The hook sees every subterm, variables and numbers included, before any other formatting.
    // Its text goes through emit, so spacing still applies.
    if (!portray || !portray_hook()) return false;
    std::string s;
    if (!portray_hook()(Term(c), s)) return false;
    emit(s);
    return true;
  }

  // Right operands of infix operators are followed in a loop, so that a long chain such
  // as a conjunction of many goals does not recurse once per element.
  void print(Cell* c, int maxp, bool operand = false) {
    // closes counts the "(" that infix_head opens along a chain. They are all closed after the
    // last right operand: (a:-b) as an argument gets "(" before a and ")" after b.
    size_t closes = 0;
    for (;;) {
      c = deref_cell(c);
      if (try_portray(c)) break;
      if (c->tag == Tag::Compound && infix_head(as_compound(c), maxp, closes)) {
        c = as_compound(c)->args[1].cell();
        operand = true;
        continue;
      }
      print_one(c, maxp, operand);
      break;
    }
    out.append(closes, ')');
  }

  // Prints the left operand and the operator of an infix term and sets maxp to the right
  // operand's priority; false when the term is not written as an infix operator term.
  bool infix_head(CompoundCell* k, int& maxp, size_t& closes) {
    Atom f = k->functor;
    OpDef d;
    // '|' as an infix operator reads as ';', so '|'(A,B) keeps the canonical form.
    if (k->args.size() != 2 || f == cons_atom() || f.name() == "|" || !infix_op(f, d)) return false;
    int p = d.priority;
    // The x side gets p-1 and the y side p. For "-" (yfx 500) the left limit is 500 and the right
    // 499, so a-b-c needs no brackets while a-(b-c) keeps them.
    int lp = d.type == OpType::yfx ? p : p - 1;
    int rp = d.type == OpType::xfy ? p : p - 1;
    if (p > maxp) {
      emit("(");
      ++closes;
    }
    // A prefix-operator term on the left would swallow this operator when its operand
    // may be as wide: \a-b reads as \(a-b). Bracket it then.
    Cell* left = deref_cell(k->args[0].cell());
    OpDef ld;
    if (left->tag == Tag::Compound && as_compound(left)->args.size() == 1 &&
        prefix_op(as_compound(left)->functor, ld) && as_compound(left)->functor.name() != "{}") {
      int lap = ld.type == OpType::fy ? ld.priority : ld.priority - 1;
      // For \a-b, "\\" is fy 500, so lap=500 >= 500 and lp becomes 499. The prefix term of
      // priority 500 is then bracketed, giving (\a)-b.
      if (lap >= p) lp = std::min(lp, ld.priority - 1);
    }
    print(k->args[0].cell(), lp, true);
    if (f.name() == ",") {
      out += ",";
    } else {
      std::string op = atom_text(f);
      // Alphabetic or quoted operators always get a blank on both sides ("X is Y"). Symbolic ones
      // get a blank only where need_blank requires it ("a=b").
      bool alpha = alnum_char(op[0]) || op[0] == '\'';
      if (alpha) {
        out += ' ';
        out += op;
        out += ' ';
      } else {
        emit(op);
      }
    }
    maxp = rp;
    return true;
  }

  void print_one(Cell* c, int maxp, bool operand) {
    switch (c->tag) {
      case Tag::Var: {
        // Variables missing from the listing map fall back to the _G<id> name.
        if (names) {
          auto it = names->find(c);
          if (it != names->end()) {
            emit(it->second);
            return;
          }
        }
        emit(var_name_default(c));
        return;
      }
      case Tag::Int:
        // A negative integer starts with "-", so after a symbolic operator emit separates them:
        // a-(-1) prints as "a- -1".
        emit(as_int(c)->value.get_str());
        return;
      case Tag::Float:
        emit(format_float(as_float(c)->value));
        return;
      case Tag::Atom: {
        Atom a = as_atom(c)->atom;
        int p = atom_op_priority(a);
        // An operator atom is bracketed as an operand of an operator; as an argument or a
        // list element it stands alone (the reader takes it as an atom before , | ) ]).
        bool paren = p > 0 && operand;
        if (paren) {
          emit("(");
          out += atom_text(a);
          out += ")";
        } else {
          emit(atom_text(a));
        }
        return;
      }
      case Tag::Compound:
        print_compound(as_compound(c), maxp);
        return;
    }
  }

  // Elements print at 999, so a comma-operator element is bracketed. The spine is walked in a
  // loop, and a tail other than a list cell or [] follows "|", as in [a,b|T].
  void print_list(CompoundCell* k) {
    emit("[");
    print(k->args[0].cell(), 999);
    Cell* t = deref_cell(k->args[1].cell());
    Atom cons = cons_atom();
    for (;;) {
      if (t->tag == Tag::Compound && as_compound(t)->functor == cons && as_compound(t)->args.size() == 2) {
        out += ",";
        print(as_compound(t)->args[0].cell(), 999);
        t = deref_cell(as_compound(t)->args[1].cell());
        continue;
      }
      if (t->tag == Tag::Atom && as_atom(t)->atom == nil_atom()) break;
      out += "|";
      print(t, 999);
      break;
    }
    out += "]";
  }

  void print_canonical(CompoundCell* k) {
    emit(atom_text(k->functor));
    // "(" is appended directly because the reader takes a name followed by layout and then "(" as
    // something other than a call.
    out += "(";
    for (size_t i = 0; i < k->args.size(); ++i) {
      if (i) out += ",";
      print(k->args[i].cell(), 999);
    }
    out += ")";
  }

  void open_paren(bool p) {
    if (p) emit("(");
  }
  void close_paren(bool p) {
    if (p) out += ")";
  }

  void print_compound(CompoundCell* k, int maxp) {
    Atom f = k->functor;
    size_t n = k->args.size();
    if (n == 1 && f.name() == "$VAR") {
      // '$VAR'(N) prints as the N-th variable name, '$VAR'('Name') as Name.
      Cell* a = deref_cell(k->args[0].cell());
      // Only nonnegative integers that fit an unsigned long become letter names. Other arguments
      // fall through, so '$VAR'(-1) prints in canonical form.
      if (a->tag == Tag::Int && as_int(a)->value >= 0 && as_int(a)->value.fits_ulong_p()) {
        emit(letter_name(as_int(a)->value.get_ui()));
        return;
      }
      if (a->tag == Tag::Atom) {
        emit(as_atom(a)->atom.name());
        return;
      }
    }
    if (n == 2 && f == cons_atom()) {
      print_list(k);
      return;
    }
    if (n == 1 && f.name() == "{}") {
      emit("{");
      // The braces delimit the inner term, so it may carry any priority: {a:-b}.
      print(k->args[0].cell(), 1200);
      out += "}";
      return;
    }
    OpDef d;
    if (n == 1 && prefix_op(f, d)) {
      print_prefix(k, d, maxp);
      return;
    }
    if (n == 1 && postfix_op(f, d)) {
      int p = d.priority;
      // yf allows an operand of the operator's own priority, xf one below it.
      int ap = d.type == OpType::yf ? p : p - 1;
      bool paren = p > maxp;
      open_paren(paren);
      print(k->args[0].cell(), ap, true);
      emit(atom_text(f));
      close_paren(paren);
      return;
    }
    print_canonical(k);
  }

  // This reports the priority a term takes when written in operator form, using the same tests as
  // infix_head and print_compound. Terms that are not operator terms (variables, numbers, plain
  // compounds) give 0.
  static int term_priority(Cell* c) {
    c = deref_cell(c);
    if (c->tag == Tag::Atom) return atom_op_priority(as_atom(c)->atom);
    if (c->tag != Tag::Compound) return 0;
    CompoundCell* k = as_compound(c);
    OpDef d;
    if (k->args.size() == 2 && k->functor != cons_atom() && k->functor.name() != "|" &&
        infix_op(k->functor, d))
      return d.priority;
    if (k->args.size() == 1 && k->functor.name() != "{}") {
      if (prefix_op(k->functor, d)) return d.priority;
      if (postfix_op(k->functor, d)) return d.priority;
    }
    return 0;
  }

  void print_prefix(CompoundCell* k, const OpDef& d, int maxp) {
    Atom f = k->functor;
    Cell* a = deref_cell(k->args[0].cell());
    int p = d.priority;
    int ap = d.type == OpType::fy ? p : p - 1;
    bool sign = f.name() == "-" || f.name() == "+";
    // Operand that would not survive operator notation: functional form instead.
    bool functional = term_priority(a) > ap || (sign && (a->tag == Tag::Int || a->tag == Tag::Float)) ||
                      (a->tag == Tag::Atom && atom_op_priority(as_atom(a)->atom) > 0);
    std::string arg;
    if (!functional) {
      // The operand is printed into its own string so its first character can be checked. The
      // sub-printer starts empty, so it adds no leading blank.
      Printer sub{arg, quoted, portray, names};
      sub.print(a, ap, true);
      // For example, -(1^2) passes the priority test (200 <= 200) but its text starts with a
      // digit. "-1^2" would read as (-1)^2, so it prints as "-(1^2)".
      if (sign && !arg.empty() && digit_char(arg[0])) functional = true;
    }
    if (functional) {
      print_canonical(k);
      return;
    }
    bool paren = p > maxp;
    open_paren(paren);
    emit(atom_text(f));
    // \+ of (a:-b)=c prints as "\\+ (a:-b)=c". Without the blank, "\\+(" would read as functional
    // notation.
    if (!arg.empty() && arg[0] == '(') out += ' ';
    emit(arg);
    close_paren(paren);
  }
};

void put_term(std::string& out, const Term& t, bool quoted, bool portray,
              const std::unordered_map<const Cell*, std::string>* names = nullptr, int maxp = 1200) {
  Printer p{out, quoted, portray, names};
  p.print(t.cell(), maxp);
}

}  // namespace

void set_portray_hook(PortrayHook hook) { portray_hook() = std::move(hook); }

std::string print_to_string(const Term& t) {
  std::string s;
  put_term(s, t, false, true);
  return s;
}

std::string write_to_string(const Term& t) {
  std::string s;
  put_term(s, t, false, false);
  return s;
}

std::string writeq_to_string(const Term& t) {
  std::string s;
  put_term(s, t, true, false);
  return s;
}

namespace {

// Control characters become blanks before the length is measured. The cut leaves room for "..."
// and steps back over UTF-8 continuation bytes: a 200-byte text with max 120 gives 117 bytes plus
// "...".
std::string shortened(std::string s, size_t max) {
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  if (s.size() <= max) return s;
  size_t cut = max > 3 ? max - 3 : 0;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  return s.substr(0, cut) + "...";
}

}  // namespace

std::string print_shortened(const Term& t, size_t max) { return shortened(print_to_string(t), max); }
std::string writeq_shortened(const Term& t, size_t max) { return shortened(writeq_to_string(t), max); }

void Out::put(std::string_view s) {
  if (s.empty()) return;
  // Only the first failure is kept. EIO stands in when the failed write left errno at 0. The
  // column advances even after a failure.
  if (std::fwrite(s.data(), 1, s.size(), f_) != s.size() && !error_) error_ = errno ? errno : EIO;
  column_ = column_after(s, column_);
}

void Out::flush() {
  if (std::fflush(f_) != 0 && !error_) error_ = errno ? errno : EIO;
}

int column_after(std::string_view s, int c0) {
  int col = c0;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      col = 0;
    } else if (c == '\t') {
      // col 0 goes to 8, col 5 to 8, and col 8 to 16.
      col = (col | 7) + 1;
    } else if ((c & 0xC0) != 0x80) {
      ++col;
    }
  }
  return col;
}

// One to four bytes are written, depending on the range: 0xE9 becomes C3 A9.
void append_utf8(std::string& s, unsigned long c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

Out& out_stdout() {
  // There is one object per stream for the whole program, so column and error accumulate across
  // all callers.
  static Out o(stdout);
  return o;
}

Out& out_stderr() {
  static Out o(stderr);
  return o;
}

void print(const Term& t) { out_stdout().put(print_to_string(t)); }

// ---- Clause listing ---------------------------------------------------------------

namespace {

struct Lister {
  std::string& out;
  const std::unordered_map<const Cell*, std::string>& names;

  std::string text(const Term& t, int maxp) {
    std::string s;
    // Listings quote atoms as writeq does and name variables through the names map.
    put_term(s, t, true, false, &names, maxp);
    return s;
  }

  static bool is_op2(const Term& t, const char* name) { return t.is(name, 2); }

  // Each conjunct goes on its own line, ",\n" between them. Disjunctions and if-then-else become
  // bracketed blocks, and other goals print at 999 so an embedded comma term is bracketed.
  void goal(const Term& g, int indent) {
    std::string pad(indent, ' ');
    Term t = g.deref();
    while (is_op2(t, ",")) {
      goal(t.arg(0), indent);
      out += ",\n";
      t = t.arg(1).deref();
    }
    if (is_op2(t, ";") || is_op2(t, "->")) {
      out += pad + "(   ";
      disj(t, indent);
      out += "\n" + pad + ")";
      return;
    }
    out += pad + text(t, 999);
  }

  // Body of a parenthesised disjunction or if-then-else; the "(   " is already written.
  void disj(const Term& t0, int indent) {
    std::string pad(indent, ' ');
    Term t = t0.deref();
    while (is_op2(t, ";")) {
      branch(t.arg(0), indent);
      // Each alternative starts a new line with ";   " at the block's indent, lining up with the
      // opening "(   ".
      out += "\n" + pad + ";   ";
      t = t.arg(1).deref();
    }
    branch(t, indent);
  }

  void branch(const Term& t0, int indent) {
    Term t = t0.deref();
    std::string pad(indent, ' ');
    if (is_op2(t, "->")) {
      // The indent grows by 4 so that continuation lines line up under text written after the
      // 4-character opener.
      inline_goal(t.arg(0), indent + 4);
      out += "\n" + pad + "->  ";
      inline_goal(t.arg(1), indent + 4);
      return;
    }
    inline_goal(t, indent + 4);
  }

  // A goal whose first line continues the current line (after "(   " or ";   ").
  void inline_goal(const Term& g, int indent) {
    std::string first;
    std::string saved;
    // out is swapped out so that goal writes into a fresh string, and is restored afterwards.
    saved.swap(out);
    goal(g, indent);
    first.swap(out);
    out.swap(saved);
    // Drop the indentation of the first line: it already sits after the opener.
    size_t i = 0;
    while (i < first.size() && first[i] == ' ' && i < static_cast<size_t>(indent)) ++i;
    out += first.substr(i);
  }
};

}  // namespace

std::string portray_clause_to_string(const Term& clause) {
  std::unordered_map<const Cell*, std::string> names;
  std::vector<Term> vars = term_variables(clause);
  // Variables are named in order of first occurrence, so foo(X,Y,X) lists as foo(A,B,A). Keys are
  // dereferenced cells, matching print_one's lookup.
  for (size_t i = 0; i < vars.size(); ++i) names.emplace(vars[i].deref().cell(), letter_name(i));
  std::string out;
  Lister l{out, names};
  Term c = clause.deref();
  if (c.is(":-", 2)) {
    Term body = c.arg(1).deref();
    // The head prints at 1199, the left side of xfx 1200, so a head that is itself a :- term is
    // bracketed.
    out += l.text(c.arg(0), 1199);
    if (body.is_atom("true")) {
      out += ".\n";
      return out;
    }
    out += " :-\n";
    l.goal(body, 4);
  } else {
    out += l.text(c, 1200);
  }
  // A clause ending in a symbol character gets a blank before the stop: "-." would read as one
  // name.
  if (!out.empty() && sym_char(out.back())) out += ' ';
  out += ".\n";
  return out;
}

}  // namespace term
