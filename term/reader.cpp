// The term reader: a lexer that turns one clause's text into tokens, and an operator
// precedence parser over those tokens.

#include "term/reader.h"

#include "term/error.h"
#include "term/printer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <unordered_map>

namespace term {

namespace {

// Nesting limits: deeper input is a resource error, not a crash. The parser recurses once
// per level of brackets, parentheses and prefix operators, and stops while kParserReserve
// bytes of the thread's stack are left (so a program that runs on a large stack reads as
// deep as that stack allows). kMaxTermDepth (reader.h) bounds how deep the terms that
// left-associative chains such as 1+1+...+1 build may become.
constexpr size_t kParserReserve = size_t{1} << 20;

// Bytes of the calling thread's stack below the current frame (unbounded when unknown).
size_t stack_left() {
  thread_local const uintptr_t low = [] {
    pthread_attr_t attr;
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return uintptr_t{0};
    if (pthread_attr_getstack(&attr, &addr, &size) != 0) addr = nullptr;
    pthread_attr_destroy(&attr);
    return reinterpret_cast<uintptr_t>(addr);
  }();
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return low != 0 && here > low ? here - low : SIZE_MAX;
}

bool is_symbol_char(int c) {
  switch (c) {
    case '+': case '-': case '*': case '/': case '\\': case '^': case '<': case '>': case '=':
    case '~': case ':': case '.': case '?': case '@': case '#': case '&': case '$':
      return true;
    default:
      return false;
  }
}
bool is_lower(int c) { return (c >= 'a' && c <= 'z') || c >= 128; }
bool is_upper(int c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alnum(int c) { return is_lower(c) || is_upper(c) || is_digit(c); }
bool is_layout(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

enum class Tk { Name, QName, Var, Int, Float, Str, BackQ, Punct, End, Eof };

struct Token {
  Tk kind;
  std::string text;  // name, variable name, punctuation, string contents (UTF-8 code points)
  mpz_class ival;
  double fval = 0;
  std::vector<uint32_t> codes;  // strings
  Atom atom;                    // names, and the punctuation ',' and '|'
  int line = 0, col = 0;
  bool layout_before = false;
};

struct Lexer {
  const std::string& s;
  const std::string& file;
  size_t pos = 0;
  int line = 1, col = 1;

  Lexer(const std::string& text, const std::string& f) : s(text), file(f) {}

  int peekc(size_t k = 0) const { return pos + k < s.size() ? static_cast<unsigned char>(s[pos + k]) : -1; }
  int getc() {
    if (pos >= s.size()) return -1;
    int c = static_cast<unsigned char>(s[pos++]);
    if (c == '\n') {
      ++line;
      col = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++col;
    }
    return c;
  }
  [[noreturn]] void fail(const std::string& msg, int l, int c) { throw_syntax_error(msg, file, l, c); }

  // Skips layout and comments; true if anything was skipped.
  bool skip_layout() {
    bool any = false;
    for (;;) {
      int c = peekc();
      if (c >= 0 && is_layout(c)) {
        getc();
        any = true;
      } else if (c == '%') {
        while (peekc() >= 0 && peekc() != '\n') getc();
        any = true;
      } else if (c == '/' && peekc(1) == '*') {
        int l = line, cl = col;
        getc();
        getc();
        for (;;) {
          if (peekc() < 0) fail("unterminated block comment", l, cl);
          if (peekc() == '*' && peekc(1) == '/') {
            getc();
            getc();
            break;
          }
          getc();
        }
        any = true;
      } else {
        return any;
      }
    }
  }

  // Reads one UTF-8 code point (the first byte already known to be at pos).
  uint32_t get_code_point() {
    int c = getc();
    if (c < 0x80) return static_cast<uint32_t>(c);
    int n = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : 0;
    uint32_t v = static_cast<uint32_t>(c & (0x3F >> n));
    for (int i = 0; i < n && peekc() >= 0 && (peekc() & 0xC0) == 0x80; ++i) v = (v << 6) | (getc() & 0x3F);
    return v;
  }

  // An escape sequence after a backslash inside quotes. Returns -1 for a line continuation.
  long read_escape(int l, int cl) {
    int c = getc();
    switch (c) {
      case 'a': return 7;
      case 'b': return 8;
      case 'f': return 12;
      case 'n': return 10;
      case 'r': return 13;
      case 't': return 9;
      case 'v': return 11;
      case 'e': return 27;
      case 's': return ' ';
      case '\\': return '\\';
      case '\'': return '\'';
      case '"': return '"';
      case '`': return '`';
      case '\n': return -1;
      case 'x': {
        long v = 0;
        int digits = 0;
        while (std::isxdigit(peekc())) {
          int d = getc();
          v = v * 16 + (is_digit(d) ? d - '0' : (std::tolower(d) - 'a' + 10));
          if (v > 0x10FFFF) fail("character code out of range", l, cl);
          ++digits;
        }
        if (peekc() == '\\') getc();
        if (digits == 0) fail("bad \\x escape", l, cl);
        return v;
      }
      default:
        if (c >= '0' && c <= '7') {
          long v = c - '0';
          while (peekc() >= '0' && peekc() <= '7') {
            v = v * 8 + (getc() - '0');
            if (v > 0x10FFFF) fail("character code out of range", l, cl);
          }
          if (peekc() == '\\') getc();
          return v;
        }
        fail("undefined escape sequence", l, cl);
    }
  }

  // Quoted item up to the closing quote q; code points.
  std::vector<uint32_t> read_quoted(int q, int l, int cl) {
    std::vector<uint32_t> out;
    for (;;) {
      int c = peekc();
      if (c < 0) fail("unterminated quoted item", l, cl);
      if (c == q) {
        getc();
        if (peekc() == q) {
          getc();
          out.push_back(static_cast<uint32_t>(q));
          continue;
        }
        return out;
      }
      if (c == '\\') {
        getc();
        long e = read_escape(l, cl);
        if (e >= 0) out.push_back(static_cast<uint32_t>(e));
        continue;
      }
      out.push_back(get_code_point());
    }
  }

  void read_number(Token& t) {
    size_t start = pos;
    int l = t.line, cl = t.col;
    if (peekc() == '0' && peekc(1) == '\'') {
      // Character code: 0'c, 0'\n, 0''' (also 0'' for the quote).
      getc();
      getc();
      int c = peekc();
      if (c < 0) fail("end of file in character code", l, cl);
      long v;
      if (c == '\\') {
        getc();
        v = read_escape(l, cl);
        if (v < 0) fail("bad character code", l, cl);
      } else if (c == '\'') {
        getc();
        if (peekc() == '\'') getc();
        v = '\'';
      } else {
        v = get_code_point();
      }
      t.kind = Tk::Int;
      t.ival = v;
      return;
    }
    if (peekc() == '0' && (peekc(1) == 'x' || peekc(1) == 'o' || peekc(1) == 'b')) {
      int base = peekc(1) == 'x' ? 16 : peekc(1) == 'o' ? 8 : 2;
      auto ok = [&](int c) {
        if (base == 16) return std::isxdigit(c) != 0;
        if (base == 8) return c >= '0' && c <= '7';
        return c == '0' || c == '1';
      };
      if (ok(peekc(2))) {
        getc();
        getc();
        std::string digits;
        while (peekc() >= 0 && ok(peekc())) digits += static_cast<char>(getc());
        t.kind = Tk::Int;
        t.ival.set_str(digits, base);
        return;
      }
    }
    while (is_digit(peekc())) getc();
    bool is_float = false;
    if (peekc() == '.' && is_digit(peekc(1))) {
      is_float = true;
      getc();
      while (is_digit(peekc())) getc();
    }
    if ((peekc() == 'e' || peekc() == 'E') &&
        (is_digit(peekc(1)) || ((peekc(1) == '+' || peekc(1) == '-') && is_digit(peekc(2))))) {
      is_float = true;
      getc();
      if (peekc() == '+' || peekc() == '-') getc();
      while (is_digit(peekc())) getc();
    }
    std::string text = s.substr(start, pos - start);
    if (!is_float) {
      t.kind = Tk::Int;
      t.ival.set_str(text, 10);
      return;
    }
    t.kind = Tk::Float;
    if (s.compare(pos, 3, "Inf") == 0 && !is_alnum(peekc(3))) {
      pos += 3;
      col += 3;
      t.fval = HUGE_VAL;
      return;
    }
    if (s.compare(pos, 3, "NaN") == 0 && !is_alnum(peekc(3))) {
      pos += 3;
      col += 3;
      t.fval = std::nan("");
      return;
    }
    errno = 0;
    t.fval = std::strtod(text.c_str(), nullptr);
  }

  // Next token. At_end_ok: end of input ends the clause like a full stop.
  Token next() {
    Token t;
    t.layout_before = skip_layout();
    t.line = line;
    t.col = col;
    int c = peekc();
    if (c < 0) {
      t.kind = Tk::Eof;
      return t;
    }
    if (is_digit(c)) {
      read_number(t);
      return t;
    }
    if (c == '_' || is_upper(c)) {
      t.kind = Tk::Var;
      while (peekc() >= 0 && is_alnum(peekc())) t.text += static_cast<char>(getc());
      return t;
    }
    if (is_lower(c)) {
      t.kind = Tk::Name;
      while (peekc() >= 0 && is_alnum(peekc())) t.text += static_cast<char>(getc());
      t.atom = Atom(t.text);
      return t;
    }
    if (c == '\'') {
      getc();
      t.kind = Tk::QName;
      for (uint32_t cp : read_quoted('\'', t.line, t.col)) append_utf8(t.text, cp);
      t.atom = Atom(t.text);
      return t;
    }
    if (c == '"' || c == '`') {
      getc();
      t.kind = c == '"' ? Tk::Str : Tk::BackQ;
      t.codes = read_quoted(c, t.line, t.col);
      return t;
    }
    if (c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == ',' || c == '|') {
      getc();
      t.kind = Tk::Punct;
      t.text = std::string(1, static_cast<char>(c));
      if (c == '|' && peekc() == '|') {  // '||' is a name
        getc();
        t.kind = Tk::Name;
        t.text = "||";
      }
      if (c == ',' || c == '|') t.atom = Atom(t.text);
      return t;
    }
    if (c == '!' || c == ';') {
      getc();
      t.kind = Tk::Name;
      t.text = std::string(1, static_cast<char>(c));
      t.atom = Atom(t.text);
      return t;
    }
    if (is_symbol_char(c)) {
      if (c == '.') {
        int d = peekc(1);
        if (d < 0 || is_layout(d) || d == '%') {
          getc();
          t.kind = Tk::End;
          return t;
        }
      }
      t.kind = Tk::Name;
      while (peekc() >= 0 && is_symbol_char(peekc())) {
        if (peekc() == '/' && peekc(1) == '*' && !t.text.empty()) break;
        t.text += static_cast<char>(getc());
      }
      t.atom = Atom(t.text);
      return t;
    }
    fail("illegal character", t.line, t.col);
  }

  // Skips to just after the next full stop (recovery after a syntax error).
  void skip_clause() {
    for (;;) {
      try {
        Token t = next();
        if (t.kind == Tk::End || t.kind == Tk::Eof) return;
      } catch (const Error&) {
        // Bad token: step over one character and go on.
        if (peekc() < 0) return;
        getc();
      }
    }
  }
};

struct Parser {
  std::vector<Token>& toks;
  size_t i = 0;
  const std::string& file;
  std::unordered_map<std::string, Term> vars;
  std::vector<std::pair<std::string, Term>> var_names;
  // The parser's recursion (now and deepest) and the operator applications in this
  // clause: a term cannot nest deeper than their sum, and only beyond kMaxTermDepth is
  // its depth measured after parsing.
  size_t depth = 0, deepest = 0;
  size_t applied = 0;

  Parser(const std::string& f, std::vector<Token>& buffer) : toks(buffer), file(f) {}

  const Token& peek(size_t k = 0) const { return toks[std::min(i + k, toks.size() - 1)]; }
  const Token& take() {
    const Token& t = toks[std::min(i, toks.size() - 1)];
    if (i < toks.size()) ++i;
    return t;
  }
  [[noreturn]] void fail(const std::string& msg, const Token& t) { throw_syntax_error(msg, file, t.line, t.col); }
  // Too deep to read or to walk later: a resource error, with the position like a
  // syntax error.
  [[noreturn]] void too_deep(const Token& t) {
    throw_term(mk("error", {mk("resource_error", {Term::atom("term_depth")}),
                            mk("position", {Term::atom(file), Term::integer(t.line), Term::integer(t.col)})}));
  }

  static bool is_name(const Token& t) { return t.kind == Tk::Name || t.kind == Tk::QName; }
  static bool is_punct(const Token& t, char c) { return t.kind == Tk::Punct && t.text[0] == c; }
  static bool is_terminator(const Token& t) {
    if (t.kind == Tk::End || t.kind == Tk::Eof) return true;
    return t.kind == Tk::Punct && (t.text == ")" || t.text == "]" || t.text == "}" || t.text == "," || t.text == "|");
  }

  // Name of an infix operator at token t (',' and '|' included), or empty.
  static bool infix_at(const Token& t, Atom& name, OpDef& d) {
    if (!is_name(t) && !(t.kind == Tk::Punct && (t.text == "," || t.text == "|"))) return false;
    name = t.atom;
    return infix_op(name, d);
  }

  Term codes_list(const std::vector<uint32_t>& codes) {
    std::vector<Term> items;
    items.reserve(codes.size());
    for (uint32_t c : codes) items.push_back(Term::integer(static_cast<long>(c)));
    return Term::list(items);
  }

  Term number_term(const Token& t, bool negative) {
    if (t.kind == Tk::Int) return Term::integer(negative ? mpz_class(-t.ival) : t.ival);
    return Term::flt(negative ? -t.fval : t.fval);
  }

  Term parse(int maxp, int& outp) {
    if (stack_left() < kParserReserve) too_deep(peek());
    deepest = std::max(deepest, ++depth);
    int leftp = 0;
    Term left = parse_primary(maxp, leftp);
    Term t = parse_infix(std::move(left), leftp, maxp, outp);
    --depth;
    return t;
  }
  Term parse(int maxp) {
    int p;
    return parse(maxp, p);
  }

  void expect(char c) {
    const Token& t = take();
    if (!is_punct(t, c)) fail(std::string("expected \"") + c + "\"", t);
  }

  std::vector<Term> parse_args() {
    std::vector<Term> args;
    for (;;) {
      args.push_back(parse(999));
      const Token& t = take();
      if (is_punct(t, ',')) continue;
      if (is_punct(t, ')')) return args;
      fail("expected \",\" or \")\" in arguments", t);
    }
  }

  Term parse_primary(int maxp, int& p) {
    p = 0;
    const Token& t = take();
    switch (t.kind) {
      case Tk::Int:
      case Tk::Float:
        return number_term(t, false);
      case Tk::Var: {
        if (t.text == "_") return Term::var();
        // Few names: a linear scan; many: an index built on demand.
        if (var_names.size() <= 16) {
          for (auto& nv : var_names)
            if (nv.first == t.text) return nv.second;
        } else {
          if (vars.empty())
            for (auto& nv : var_names) vars.emplace(nv.first, nv.second);
          auto it = vars.find(t.text);
          if (it != vars.end()) return it->second;
        }
        Term v = Term::var();
        if (!vars.empty()) vars.emplace(t.text, v);
        var_names.emplace_back(t.text, v);
        return v;
      }
      case Tk::Str:
      case Tk::BackQ:
        return codes_list(t.codes);
      case Tk::Punct: {
        char c = t.text[0];
        if (c == '(') {
          Term inner = parse(1200);
          expect(')');
          return inner;
        }
        if (c == '[') {
          if (is_punct(peek(), ']')) {
            take();
            return name_term(nil_atom(), false, maxp, p);
          }
          std::vector<Term> items;
          items.push_back(parse(999));
          Term tail;
          for (;;) {
            const Token& s = take();
            if (is_punct(s, ',')) {
              items.push_back(parse(999));
              continue;
            }
            if (is_punct(s, '|')) {
              tail = parse(999);
              expect(']');
              break;
            }
            if (is_punct(s, ']')) break;
            fail("expected \",\", \"|\" or \"]\" in list", s);
          }
          return Term::list(items, tail);
        }
        if (c == '{') {
          if (is_punct(peek(), '}')) {
            take();
            return name_term(Atom("{}"), false, maxp, p);
          }
          Term inner = parse(1200);
          expect('}');
          return Term::compound(Atom("{}"), {inner});
        }
        fail("unexpected \"" + t.text + "\"", t);
      }
      case Tk::Name:
      case Tk::QName:
        return name_term(t.atom, t.kind == Tk::Name && t.text == "-", maxp, p);
      case Tk::End:
        fail("unexpected end of clause", t);
      case Tk::Eof:
        fail("unexpected end of file", t);
    }
    fail("unexpected token", t);
  }

  // A name in operand position: functional notation, a negative number, a prefix
  // operator application or a plain atom.
  // minus: the name is an unquoted "-", which makes a directly following number negative.
  Term name_term(Atom a, bool minus, int maxp, int& p) {
    const Token& nt = peek();
    if (is_punct(nt, '(') && !nt.layout_before) {
      take();
      return Term::compound(a, parse_args());
    }
    if (minus && (nt.kind == Tk::Int || nt.kind == Tk::Float) && !nt.layout_before) {
      take();
      return number_term(nt, true);
    }
    OpDef d;
    if (prefix_op(a, d)) {
      bool as_atom = is_terminator(nt);
      if (!as_atom && is_name(nt)) {
        // An infix operator right after a prefix operator: the prefix one is an operand,
        // unless the next name can itself start a term.
        Atom b = nt.atom;
        OpDef x;
        const Token& after = peek(1);
        bool starts_term = prefix_op(b, x) || (is_punct(after, '(') && !after.layout_before);
        if ((infix_op(b, x) || postfix_op(b, x)) && !starts_term) as_atom = true;
      }
      if (!as_atom) {
        int pp = std::min(d.priority, maxp);
        int argmax = d.type == OpType::fy ? pp : pp - 1;
        Term arg = parse(argmax);
        p = pp;
        return Term::compound(a, {arg});
      }
      return Term::atom(a);
    }
    return Term::atom(a);
  }

  // The right operand of a right-associative operator of priority p (',' ';' '->'...):
  // a chain "b, c, d" is collected in a loop and nested afterwards, so a long
  // conjunction does not recurse once per element.
  Term parse_chain(int p) {
    std::vector<Atom> ops;
    std::vector<Term> operands;
    for (;;) {
      int rp = 0;
      Term r = parse(p - 1, rp);
      Atom name;
      OpDef d;
      if (infix_at(peek(), name, d) && d.priority == p && d.type == OpType::xfy) {
        take();
        operands.push_back(std::move(r));
        ops.push_back(name.name() == "|" ? Atom(";") : name);
        continue;
      }
      int outp = 0;
      operands.push_back(parse_infix(std::move(r), rp, p, outp));
      break;
    }
    Term acc = std::move(operands.back());
    for (size_t k = ops.size(); k-- > 0;) acc = Term::compound(ops[k], {operands[k], acc});
    return acc;
  }

  Term parse_infix(Term left, int leftp, int maxp, int& outp) {
    for (;; ++applied) {
      const Token& t = peek();
      Atom name;
      OpDef d;
      if (infix_at(t, name, d)) {
        int lmax = d.type == OpType::yfx ? d.priority : d.priority - 1;
        int rmax = d.type == OpType::xfy ? d.priority : d.priority - 1;
        if (d.priority <= maxp && leftp <= lmax) {
          take();
          if (name.name() == "|") name = Atom(";");
          Term right = d.type == OpType::xfy && d.priority >= 1000 ? parse_chain(d.priority) : parse(rmax);
          left = Term::compound(name, {left, right});
          leftp = d.priority;
          continue;
        }
      }
      if (is_name(t) && postfix_op(t.atom, d)) {
        int lmax = d.type == OpType::yf ? d.priority : d.priority - 1;
        if (d.priority <= maxp && leftp <= lmax) {
          take();
          left = Term::compound(t.atom, {left});
          leftp = d.priority;
          continue;
        }
      }
      break;
    }
    outp = leftp;
    return left;
  }
};

}  // namespace

struct Reader::Impl {
  std::string text;
  std::string file;
  Lexer lex;
  std::vector<Token> tokens;  // reused from clause to clause
  Impl(std::string t, std::string f) : text(std::move(t)), file(std::move(f)), lex(text, file) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) lex.pos = 3;  // a byte order mark is not text
  }
};

Reader::Reader(std::string text, std::string file_name)
    : impl_(std::make_unique<Impl>(std::move(text), std::move(file_name))) {}

Reader::~Reader() = default;

namespace {

// Reads the tokens of one clause and parses them. eof_ends: end of input may stand for
// the final full stop.
// Depth of t counted in edges to arguments other than the second argument of a binary
// term (right operands, list tails), which the consumers follow in loops.
size_t nesting_depth(const Term& t) {
  size_t deepest = 0;
  std::vector<std::pair<Cell*, size_t>> stack{{t.cell(), 0}};
  while (!stack.empty()) {
    auto [c, d] = stack.back();
    stack.pop_back();
    Term x(c);
    x = x.deref();
    deepest = std::max(deepest, d);
    if (!x.is_compound()) continue;
    const auto& args = x.args();
    for (size_t i = 0; i < args.size(); ++i)
      stack.emplace_back(args[i].cell(), args.size() == 2 && i == 1 ? d : d + 1);
  }
  return deepest;
}

ReadResult read_clause(Lexer& lex, const std::string& file, bool eof_ends, std::vector<Token>& buffer) {
  ReadResult r;
  buffer.clear();
  Parser ps(file, buffer);
  try {
    for (;;) {
      Token t = lex.next();
      bool stop = t.kind == Tk::End || t.kind == Tk::Eof;
      if (t.kind == Tk::Eof) {
        if (ps.toks.empty()) return r;  // clean end of input
        if (!eof_ends) throw_syntax_error("end of file in clause (missing full stop?)", file, t.line, t.col);
        t.kind = Tk::End;
      }
      ps.toks.push_back(std::move(t));
      if (stop) break;
    }
  } catch (const Error&) {
    lex.skip_clause();
    throw;
  }
  r.line = ps.toks.front().line;
  r.term = ps.parse(1200);
  const Token& e = ps.take();
  if (e.kind != Tk::End) ps.fail("operator expected", e);
  if (ps.applied + ps.deepest > kMaxTermDepth && nesting_depth(r.term) > kMaxTermDepth)
    ps.too_deep(ps.toks.front());
  r.var_names = std::move(ps.var_names);
  return r;
}

}  // namespace

ReadResult Reader::next() { return read_clause(impl_->lex, impl_->file, false, impl_->tokens); }

std::string read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) throw_existence_error("source_sink", Term::atom(path));
    if (err == EACCES) throw_permission_error("open", "source_sink", Term::atom(path));
    throw_io_error("open", path, err);
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw_permission_error("open", "source_sink", Term::atom(path));
  }
  // Everything up to the end of the file; a read that fails is an error, never an early
  // end: a clause file read in part would be decided in part.
  std::string text;
  if (S_ISREG(st.st_mode) && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  int err = read_rest(fd, text);
  ::close(fd);
  if (err != 0) throw_io_error("read", path, err);
  return text;
}

int read_rest(int fd, std::string& text) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.append(buf, static_cast<size_t>(n));
  }
}

Term parse_term(const std::string& text) {
  Lexer lex(text, "");
  std::vector<Token> tokens;
  ReadResult r = read_clause(lex, "", true, tokens);
  if (!r.term) throw_syntax_error("unexpected end of file", "", lex.line, lex.col);
  lex.skip_layout();
  if (lex.peekc() >= 0) throw_syntax_error("text after the term", "", lex.line, lex.col);
  return r.term;
}

bool parse_number(const std::string& text, Term& out) {
  size_t start = 0;
  bool neg = false;
  if (!text.empty() && text[0] == '-') {
    neg = true;
    start = 1;
  }
  if (start >= text.size() || !is_digit(static_cast<unsigned char>(text[start]))) return false;
  std::string rest = text.substr(start);
  Lexer lex(rest, "");
  try {
    Token t = lex.next();
    if (t.kind != Tk::Int && t.kind != Tk::Float) return false;
    if (lex.pos != rest.size()) return false;
    if (t.kind == Tk::Int) {
      out = Term::integer(neg ? mpz_class(-t.ival) : t.ival);
    } else {
      out = Term::flt(neg ? -t.fval : t.fval);
    }
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace term
