// The C printer: expressions, lvalues, instructions, statements and whole files as C
// text that GCC accepts back. Nothing is broken into lines (CIL's width 999); unary
// operators, casts and return values are spaced and parenthesised the way CIL prints them.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "frontend/cil/cil.h"

namespace cil {

// Empty means no line directives at all; otherwise it picks one of the three forms that
// lineDirective builds.
std::optional<LineDirectiveStyle> lineDirectiveStyle = LineDirectiveStyle::LinePreprocessorInput;
defaultCilPrinterClass defaultCilPrinter;

namespace {

// Precedence: lower binds tighter.
enum Prec { PPrimary = 0, PPostfix = 1, PUnary = 2, PMult = 3, PAdd = 4, PShift = 5, PRel = 6, PEq = 7, PBAnd = 8, PBXor = 9, PBOr = 10, PLAnd = 11, PLOr = 12 };

// Maps each operator to its Prec level. PAdd is only a fallback for a value outside the listed
// operators.
int binPrec(BinOpKind op) {
  switch (op) {
    case BinOpKind::Mult:
    case BinOpKind::Div:
    case BinOpKind::Mod: return PMult;
    case BinOpKind::PlusA:
    case BinOpKind::PlusPI:
    case BinOpKind::IndexPI:
    case BinOpKind::MinusA:
    case BinOpKind::MinusPI:
    case BinOpKind::MinusPP: return PAdd;
    case BinOpKind::Shiftlt:
    case BinOpKind::Shiftrt: return PShift;
    case BinOpKind::Lt:
    case BinOpKind::Gt:
    case BinOpKind::Le:
    case BinOpKind::Ge: return PRel;
    case BinOpKind::Eq:
    case BinOpKind::Ne: return PEq;
    case BinOpKind::BAnd: return PBAnd;
    case BinOpKind::BXor: return PBXor;
    case BinOpKind::BOr: return PBOr;
    case BinOpKind::LAnd: return PLAnd;
    case BinOpKind::LOr: return PLOr;
  }
  return PAdd;
}

// Tries the named escapes first, then the quote character in use, then three-digit octal for other
// control bytes and bytes of 127 and above. For example, byte 200 gives \310 and byte 1 gives
// \001; three digits stop a following digit from joining the escape.
std::string escapeChar(unsigned char c, char quote) {
  switch (c) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\\': return "\\\\";
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\v': return "\\v";
    default: break;
  }
  if (c == static_cast<unsigned char>(quote)) return std::string("\\") + quote;
  if (c < 32 || c >= 127) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%03o", c);
    return buf;
  }
  return std::string(1, static_cast<char>(c));
}

// The precedence of an lvalue's printed form.
int lvalPrec(const LvalPtr& lv) {
  // A bare variable prints as a primary and *p as a unary expression. Any offset ends the text in
  // a field or index, which makes it postfix.
  const OffsetPtr& off = lv->off;
  if (lv->host == LhostKind::Var) return off->kind == OffsetKind::NoOffset ? PPrimary : PPostfix;
  return off->kind == OffsetKind::NoOffset ? PUnary : PPostfix;
}

int expPrec(const ExpPtr& e) {
  switch (e->kind) {
    case ExpKind::Const:
      // A negative literal starts with a minus, so it ranks as unary. Where a postfix slot needs
      // it, such as the pointer before ->, it gets parentheses.
      if (e->cst.kind == ConstKind::CInt64 && e->cst.i < 0) return PUnary;
      return PPrimary;
    case ExpKind::Lval:
    case ExpKind::StartOf: return lvalPrec(e->lv);
    case ExpKind::SizeOf:
    case ExpKind::SizeOfE:
    case ExpKind::SizeOfStr:
    case ExpKind::AlignOf:
    case ExpKind::AlignOfE: return PPrimary;
    case ExpKind::UnOp:
    case ExpKind::CastE:
    case ExpKind::AddrOf: return PUnary;
    case ExpKind::BinOp: return binPrec(e->bop);
  }
  return PPrimary;
}

// The printers of expressions, lvalues, offsets and statements append to one text, so that
// printing costs the length of the result however deeply the parts nest.
void expInto(std::string& r, const ExpPtr& e);

// Parenthesises e when it binds looser than prec. strict also parenthesises an equal level and is
// used for right operands. For example, a - (b - c) keeps its parentheses, while the left operand
// in a - b - c needs none.
void expAtInto(std::string& r, const ExpPtr& e, int prec, bool strict = false) {
  int p = expPrec(e);
  bool paren = p > prec || (strict && p == prec && p != PPrimary);
  if (paren) r += '(';
  expInto(r, e);
  if (paren) r += ')';
}

void offsetInto(std::string& r, const OffsetPtr& off) {
  // Walks the offset chain until a NoOffset link or a null pointer.
  for (const offset* o = off.get(); o && o->kind != OffsetKind::NoOffset; o = o->next.get()) {
    if (o->kind == OffsetKind::Field) {
      r += '.';
      r += o->field->fname;
    } else {
      r += '[';
      expInto(r, o->index);
      r += ']';
    }
  }
}

void lvalInto(std::string& r, const LvalPtr& lv) {
  const OffsetPtr& off = lv->off;
  if (lv->host == LhostKind::Var) {
    r += lv->var->vname;
    offsetInto(r, off);
  } else if (off->kind == OffsetKind::Field) {
    expAtInto(r, lv->mem, PPostfix);
    r += "->";
    r += off->field->fname;
    offsetInto(r, off->next);
  } else if (off->kind == OffsetKind::NoOffset) {
    r += '*';
    expAtInto(r, lv->mem, PUnary);
  } else {
    // Only an index is left here: the dereference is wrapped, as in (*p)[i], because [] binds
    // tighter than *.
    r += "(*";
    expAtInto(r, lv->mem, PUnary);
    r += ')';
    offsetInto(r, off);
  }
}

// Gives only the name at the core of a declarator. Pointer, array and function layers are built by
// declarator and fall to the empty default.
std::string typeBaseName(const TypPtr& t) {
  switch (t->kind) {
    case TypKind::TVoid: return "void";
    case TypKind::TInt:
      switch (t->ik) {
        case ikind::IChar: return "char";
        case ikind::ISChar: return "signed char";
        case ikind::IUChar: return "unsigned char";
        case ikind::IBool: return "_Bool";
        case ikind::IInt: return "int";
        case ikind::IUInt: return "unsigned int";
        case ikind::IShort: return "short";
        case ikind::IUShort: return "unsigned short";
        case ikind::ILong: return "long";
        case ikind::IULong: return "unsigned long";
        case ikind::ILongLong: return "long long";
        case ikind::IULongLong: return "unsigned long long";
      }
      return "int";
    case TypKind::TFloat: return t->fk == fkind::FFloat ? "float" : t->fk == fkind::FDouble ? "double" : "long double";
    case TypKind::TNamed: return t->tinfo->tname;
    case TypKind::TComp: return (t->comp->cstruct ? "struct " : "union ") + t->comp->cname;
    case TypKind::TEnum: return "enum " + t->enm->ename;
    case TypKind::TBuiltin_va_list: return "__builtin_va_list";
    default: return "";
  }
}

// Only const and volatile are printed in front of the base name; other attributes are dropped.
std::string attrPrefix(const attributes& as) {
  std::string s;
  for (auto& a : as)
    if (a.name == "volatile" || a.name == "const") s += a.name + " ";
  return s;
}

// With no argument list at all (no prototype) it prints (); an empty list without ... prints
// (void). Formals, when given, supply names and types for the positions they cover and override
// the prototype's.
std::string params(const std::optional<std::vector<funarg>>& args, bool vararg, const std::vector<VarinfoPtr>* formals) {
  if (!args) return "()";
  if (args->empty() && !vararg) return "(void)";
  std::string s = "(";
  for (size_t k = 0; k < args->size(); ++k) {
    if (k) s += ", ";
    std::string n = formals && k < formals->size() ? (*formals)[k]->vname : (*args)[k].name;
    TypPtr at = formals && k < formals->size() ? (*formals)[k]->vtype : (*args)[k].type;
    s += d_decl(n, at);
  }
  if (vararg) s += args->empty() ? "..." : ", ...";
  return s + ")";
}

// Builds C's inside-out declarator: each pointer, array or function layer wraps inner and recurses
// on its base, so the base name ends up in front. For example, a pointer to an array of 3 int
// named x gives *x, then (*x) since the base is an array, then (*x)[3], then int (*x)[3].
std::string declarator(const TypPtr& t, const std::string& inner, const std::vector<VarinfoPtr>* formals) {
  switch (t->kind) {
    case TypKind::TPtr: {
      std::string q;
      for (auto& a : t->attrs)
        if (a.name == "volatile" || a.name == "const") q += " " + a.name + " ";
      std::string in = "*" + q + inner;
      TypKind bk = t->base->kind;
      // [] and () bind tighter than *, so without the parentheses a pointer to an array would read
      // as an array of pointers.
      if (bk == TypKind::TArray || bk == TypKind::TFun) in = "(" + in + ")";
      return declarator(t->base, in, nullptr);
    }
    case TypKind::TArray: {
      std::string len = t->length ? d_exp(t->length) : "";
      return declarator(t->base, inner + "[" + len + "]", nullptr);
    }
    // Only the outermost function layer gets the formals; every recursion passes null.
    case TypKind::TFun: return declarator(t->base, inner + params(t->args, t->vararg, formals), nullptr);
    default: {
      std::string b = attrPrefix(t->attrs) + typeBaseName(t);
      // An empty inner leaves a trailing space: d_type gives "int " and a cast prints as (int )x,
      // while d_decl trims it.
      return b + " " + inner;
    }
  }
}

std::string storagePrefix(storage s) {
  switch (s) {
    case storage::Static: return "static ";
    case storage::Extern: return "extern ";
    case storage::Register: return "register ";
    default: return "";
  }
}

void stmtInto(std::string& r, const StmtPtr& s, int ind);

std::string threadPrefix(const varinfo& v) {
  for (auto& a : v.vattr)
    if (a.name == "thread") return "__thread ";
  return "";
}

// Statements are appended to r one after another at indentation ind.
void blockInto(std::string& r, const BlockPtr& b, int ind) {
  for (auto& s : b->bstmts) stmtInto(r, s, ind);
}

// Line directives are printed by dumpFile only, and only when the location changes.
bool inDump = false;
// Module-wide state shared by every printer. Calls made outside dumpFile print no directives, and
// lastLoc suppresses repeats within one dump.
location lastLoc;

// Skips unknown lines (0 or less) and a file and line equal to the last directive printed. The
// file name is escaped like a string literal.
std::string lineDirective(const location& l) {
  if (!inDump || !lineDirectiveStyle || l.line <= 0) return "";
  if (l.line == lastLoc.line && l.file == lastLoc.file) return "";
  lastLoc = l;
  std::string q = "\"";
  for (char c : l.file) q += escapeChar(static_cast<unsigned char>(c), '"');
  q += "\"";
  switch (*lineDirectiveStyle) {
    case LineDirectiveStyle::LineComment: return "//#line " + std::to_string(l.line) + " " + q + "\n";
    case LineDirectiveStyle::LinePreprocessorInput: return "#line " + std::to_string(l.line) + " " + q + "\n";
    case LineDirectiveStyle::LinePreprocessorOutput: return "# " + std::to_string(l.line) + " " + q + "\n";
  }
  return "";
}

std::string labelText(const label& l) {
  switch (l.kind) {
    // Labels that the program did not write itself carry a marker comment.
    case LabelKind::Label: return l.name + ":" + (l.userLabel ? "" : " /* CIL Label */");
    case LabelKind::Case: return "case " + d_exp(l.exp) + ":";
    case LabelKind::Default: return "default:";
  }
  return "";
}

// Uses the first named label of the target. __missing_label appears when there is none or the
// target is null; d_global labels the goto targets of a function before printing it.
std::string gotoLabel(const stmt* t) {
  if (t)
    for (auto& l : t->labels)
      if (l.kind == LabelKind::Label) return l.name;
  return "__missing_label";
}

void stmtInto(std::string& r, const StmtPtr& s, int ind) {
  auto pad = [&] { r.append(static_cast<size_t>(ind), ' '); };
  // A nested block, then the closing brace at this statement's indentation.
  auto body = [&](const BlockPtr& b) {
    blockInto(r, b, ind + 2);
    pad();
    r += '}';
  };
  for (auto& l : s->labels) {
    // Labels stand one column left of the statement's indentation, never below column zero.
    r.append(static_cast<size_t>(ind > 1 ? ind - 1 : 0), ' ');
    r += labelText(l);
    r += '\n';
  }
  // A label must be followed by a statement, so a labelled empty instruction list prints an empty
  // statement.
  if (!s->labels.empty() && s->skind == StmtKind::Instr && s->instrs.empty()) {
    pad();
    r += ";\n";
  }
  switch (s->skind) {
    case StmtKind::Instr:
      for (auto& i : s->instrs) {
        r += lineDirective(i->loc);
        pad();
        r += d_instr(i);
        r += '\n';
      }
      break;
    case StmtKind::Return:
      r += lineDirective(s->loc);
      pad();
      if (s->exp) {
        // Return values are always parenthesised, as in return (x + 1);
        r += "return (";
        expInto(r, s->exp);
        r += ");\n";
      } else {
        r += "return;\n";
      }
      break;
    case StmtKind::Goto:
      pad();
      r += "goto " + gotoLabel(s->target) + ";\n";
      break;
    case StmtKind::Break:
      pad();
      r += "break;\n";
      break;
    case StmtKind::Continue:
      pad();
      r += "continue;\n";
      break;
    case StmtKind::If:
      r += lineDirective(s->loc);
      pad();
      r += "if (";
      expInto(r, s->exp);
      r += ") {\n";
      body(s->b1);
      // The else branch is printed only when it has statements.
      if (!s->b2->bstmts.empty()) {
        r += " else {\n";
        body(s->b2);
      }
      r += '\n';
      break;
    case StmtKind::Switch:
      r += lineDirective(s->loc);
      pad();
      r += "switch (";
      expInto(r, s->exp);
      r += ") {\n";
      body(s->b1);
      r += '\n';
      break;
    case StmtKind::Loop:
      r += lineDirective(s->loc);
      pad();
      // A loop always prints as an endless while; it is left only through break, goto or return
      // inside the body.
      r += "while (1) {\n";
      body(s->b1);
      r += '\n';
      break;
    case StmtKind::Block:
      pad();
      r += "{\n";
      body(s->b1);
      r += '\n';
      break;
  }
}

// Gives every goto target a label (named _L, _L___0, ...).
void labelGotoTargets(const BlockPtr& b, std::map<std::string, int>& used);

// Records every existing named label, so the names made by labelGotoTargets never clash with them.
void collectLabels(const BlockPtr& b, std::map<std::string, int>& used) {
  for (auto& s : b->bstmts) {
    for (auto& l : s->labels)
      if (l.kind == LabelKind::Label) used[l.name] = 1;
    if (s->b1) collectLabels(s->b1, used);
    if (s->b2) collectLabels(s->b2, used);
  }
}

// Adds a label to each goto target that has none, changing the statements themselves. With _L and
// _L___0 taken, the next name is _L___1. A target reached by several gotos is labelled once,
// because gotoLabel then finds the new label.
void labelGotoTargets(const BlockPtr& b, std::map<std::string, int>& used) {
  for (auto& s : b->bstmts) {
    if (s->skind == StmtKind::Goto && s->target && gotoLabel(s->target) == "__missing_label") {
      std::string n = "_L";
      for (int k = 0; used.count(n); ++k) n = "_L___" + std::to_string(k);
      used[n] = 1;
      s->target->labels.push_back(label{LabelKind::Label, n, nullptr, locUnknown, false});
    }
    if (s->b1) labelGotoTargets(s->b1, used);
    if (s->b2) labelGotoTargets(s->b2, used);
  }
}

// A compound initialiser prints each entry with its designator, .f = or [i] =, and nests
// recursively.
std::string initText(const InitPtr& i) {
  if (i->kind == InitKind::SingleInit) return d_exp(i->e);
  std::string r = "{";
  bool first = true;
  for (auto& [o, sub] : i->inits) {
    if (!first) r += ", ";
    first = false;
    if (o->kind == OffsetKind::Field) r += "." + o->field->fname + " = ";
    else if (o->kind == OffsetKind::Index) r += "[" + d_exp(o->index) + "] = ";
    r += initText(sub);
  }
  return r + "}";
}

}  // namespace

std::string d_binop(BinOpKind op) {
  switch (op) {
    case BinOpKind::PlusA:
    case BinOpKind::PlusPI:
    case BinOpKind::IndexPI: return "+";
    case BinOpKind::MinusA:
    case BinOpKind::MinusPI:
    case BinOpKind::MinusPP: return "-";
    case BinOpKind::Mult: return "*";
    case BinOpKind::Div: return "/";
    case BinOpKind::Mod: return "%";
    case BinOpKind::Shiftlt: return "<<";
    case BinOpKind::Shiftrt: return ">>";
    case BinOpKind::Lt: return "<";
    case BinOpKind::Gt: return ">";
    case BinOpKind::Le: return "<=";
    case BinOpKind::Ge: return ">=";
    case BinOpKind::Eq: return "==";
    case BinOpKind::Ne: return "!=";
    case BinOpKind::BAnd: return "&";
    case BinOpKind::BXor: return "^";
    case BinOpKind::BOr: return "|";
    case BinOpKind::LAnd: return "&&";
    case BinOpKind::LOr: return "||";
  }
  return "?";
}

std::string d_unop(UnOpKind op) {
  switch (op) {
    case UnOpKind::Neg: return "-";
    case UnOpKind::BNot: return "~";
    case UnOpKind::LNot: return "!";
  }
  return "?";
}

std::string d_const(const constant& c) {
  switch (c.kind) {
    case ConstKind::CInt64: {
      // Keeps a literal's own text when it has one.
      if (c.text) return *c.text;
      char buf[64];
      switch (c.ik) {
        case ikind::IUInt:
        case ikind::IULong:
        case ikind::IULongLong:
        case ikind::IUChar:
        case ikind::IUShort:
        case ikind::IBool: {
          // Masks to the type's width. For example, IUChar with i = -1 gives 255, printed with no
          // suffix, since only unsigned int, long and long long get one.
          uint64_t u = static_cast<uint64_t>(c.i);
          int bits = 8 * bytesSizeOfInt(c.ik);
          if (bits < 64) u &= (uint64_t{1} << bits) - 1;
          const char* suf = c.ik == ikind::IUInt ? "U" : c.ik == ikind::IULong ? "UL" : c.ik == ikind::IULongLong ? "ULL" : "";
          std::snprintf(buf, sizeof buf, "%" PRIu64 "%s", u, suf);
          return buf;
        }
        case ikind::ILongLong:
          // The magnitude of the smallest value is not a literal of the type, so the value is
          // written as an expression.
          if (c.i == INT64_MIN) return "(-0x7FFFFFFFFFFFFFFFLL-1)";
          std::snprintf(buf, sizeof buf, "%" PRId64 "LL", c.i);
          return buf;
        case ikind::ILong:
          if (c.i == INT32_MIN) return "(-0x7FFFFFFFL-1)";
          std::snprintf(buf, sizeof buf, "%" PRId64 "L", c.i);
          return buf;
        default:
          if (c.i == INT32_MIN) return "(-0x7FFFFFFF-1)";
          std::snprintf(buf, sizeof buf, "%" PRId64, c.i);
          return buf;
      }
    }
    case ConstKind::CStr: {
      std::string r = "\"";
      for (char ch : c.s) r += escapeChar(static_cast<unsigned char>(ch), '"');
      return r + "\"";
    }
    case ConstKind::CWStr: {
      std::string r = "L\"";
      for (int64_t w : c.ws) {
        if (w >= 32 && w < 127 && w != '"' && w != '\\') r += static_cast<char>(w);
        else {
          char buf[16];
          // Each escaped character closes the string and opens a new one, so a following hex digit
          // cannot extend the \x escape. The adjacent literals join back into one string.
          std::snprintf(buf, sizeof buf, "\\x%" PRIx64 "\"L\"", static_cast<uint64_t>(w) & 0xffffffffu);
          r += buf;
        }
      }
      return r + "\"";
    }
    case ConstKind::CChr: return "'" + escapeChar(static_cast<unsigned char>(c.chr), '\'') + "'";
    case ConstKind::CReal: {
      if (c.text) return *c.text;
      const char* suffix = c.fk == fkind::FFloat ? "f" : c.fk == fkind::FLongDouble ? "l" : "";
      // NaN and infinities have no literal, so GCC builtins are used, with the f or l suffix of
      // the type.
      if (std::isnan(c.r)) return std::string("__builtin_nan") + suffix + "(\"\")";
      if (std::isinf(c.r)) return std::string(c.r < 0 ? "(-__builtin_inf" : "(__builtin_inf") + suffix + "())";
      // Enough digits that the literal reads back as the same value of its type.
      char buf[64];
      // Uses 9, 17 or 21 significant digits by type. For example, a double 0.1 prints as
      // 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.*Lg", c.fk == fkind::FFloat ? 9 : c.fk == fkind::FDouble ? 17 : 21, c.r);
      std::string s = buf;
      // A value printed as an integer, such as 1, gets .0 so that it reads back as floating. A
      // float then becomes 1.0F.
      if (s.find_first_of(".eEni") == std::string::npos) s += ".0";
      if (c.fk == fkind::FFloat) s += "F";
      if (c.fk == fkind::FLongDouble) s += "L";
      return s;
    }
    case ConstKind::CEnum: return c.s;
  }
  return "";
}

std::string d_offset(const std::string& base, const OffsetPtr& o) {
  std::string r = base;
  offsetInto(r, o);
  return r;
}

std::string d_lval(const LvalPtr& lv) {
  // A null lvalue is an error rather than empty text.
  if (!lv) throw Error("d_lval: missing lvalue");
  std::string r;
  lvalInto(r, lv);
  return r;
}

namespace {

void expInto(std::string& r, const ExpPtr& e) {
  if (!e) throw Error("d_exp: missing expression");
  switch (e->kind) {
    case ExpKind::Const: r += d_const(e->cst); return;
    case ExpKind::Lval:
    case ExpKind::StartOf: lvalInto(r, e->lv); return;
    case ExpKind::SizeOf: r += "sizeof(" + d_type(e->t) + ")"; return;
    case ExpKind::SizeOfE:
      r += "sizeof(";
      expInto(r, e->e1);
      r += ')';
      return;
    case ExpKind::SizeOfStr: r += "sizeof(" + d_const(mkString(e->str)->cst) + ")"; return;
    case ExpKind::AlignOf: r += "__alignof__(" + d_type(e->t) + ")"; return;
    case ExpKind::AlignOfE:
      r += "__alignof__(";
      expInto(r, e->e1);
      r += ')';
      return;
    case ExpKind::UnOp:
      // The space after the operator keeps nested negations apart: - - a, not --a.
      r += d_unop(e->uop);
      r += ' ';
      expAtInto(r, e->e1, PUnary);
      return;
    case ExpKind::BinOp: {
      int p = binPrec(e->bop);
      // Operands of bitwise operators that are other binary operations get parentheses.
      auto operand = [&](const ExpPtr& x, bool strict) {
        // Parenthesises another operator inside a bitwise one even when precedence does not need
        // it, for example (a + b) & c. The same operator on the left, as in a | b | c, prints
        // bare.
        if ((p == PBAnd || p == PBXor || p == PBOr) && x->kind == ExpKind::BinOp && binPrec(x->bop) != p) {
          r += '(';
          expInto(r, x);
          r += ')';
        } else {
          expAtInto(r, x, p, strict);
        }
      };
      operand(e->e1, false);
      r += ' ';
      r += d_binop(e->bop);
      r += ' ';
      operand(e->e2, true);
      return;
    }
    case ExpKind::CastE:
      r += "(" + d_type(e->t) + ")";
      // The operand sits at unary level, so (int)x needs no parentheses but (int)(a + b) does.
      expAtInto(r, e->e1, PUnary);
      return;
    case ExpKind::AddrOf: {
      bool paren = lvalPrec(e->lv) > PUnary;
      r += paren ? "& (" : "& ";
      lvalInto(r, e->lv);
      if (paren) r += ')';
      return;
    }
  }
}

}  // namespace

std::string d_exp(const ExpPtr& e) {
  std::string r;
  expInto(r, e);
  return r;
}

std::string d_type(const TypPtr& t) { return declarator(t, "", nullptr); }

std::string d_decl(const std::string& name, const TypPtr& t) {
  std::string s = declarator(t, name, nullptr);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string d_instr(const InstrPtr& i) {
  // Every instruction except asm needs an expression, and a Set also needs an lvalue.
  if (!i || (i->kind != InstrKind::Asm && !i->e) || (i->kind == InstrKind::Set && !i->lv)) throw Error("d_instr: incomplete instruction");
  switch (i->kind) {
    case InstrKind::Set: {
      const ExpPtr& e = i->e;
      // Uses a shorter form when the right side is an operation whose left operand is the assigned
      // lvalue itself. For example, x = x + 1 prints as x ++; and x = x * 2 as x *= 2;
      if (e->kind == ExpKind::BinOp && e->e1->kind == ExpKind::Lval && lvalEqual(e->e1->lv, i->lv)) {
        auto one = isInteger(e->e2);
        // Only a literal constant 1 counts, so x = x + n stays a compound assignment even when n
        // is 1.
        bool isOne = one && *one == 1 && e->e2->kind == ExpKind::Const;
        // A postfix operator binds tighter than *: *q = *q + 1 is (*q)++, not *q++.
        auto operand = [&] { return lvalPrec(i->lv) > PPostfix ? "(" + d_lval(i->lv) + ")" : d_lval(i->lv); };
        switch (e->bop) {
          case BinOpKind::PlusA:
          case BinOpKind::PlusPI:
          case BinOpKind::IndexPI:
            if (isOne) return operand() + " ++;";
            break;
          case BinOpKind::MinusA:
          case BinOpKind::MinusPI:
            if (isOne) return operand() + " --;";
            break;
          default: break;
        }
        switch (e->bop) {
          case BinOpKind::PlusA: case BinOpKind::PlusPI: case BinOpKind::IndexPI: case BinOpKind::MinusA:
          case BinOpKind::MinusPI: case BinOpKind::Mult: case BinOpKind::Div: case BinOpKind::Mod:
          case BinOpKind::Shiftlt: case BinOpKind::Shiftrt: case BinOpKind::BAnd: case BinOpKind::BOr:
          case BinOpKind::BXor:
            // Comparisons and logical operators have no compound form and fall through to a plain
            // assignment.
            return d_lval(i->lv) + " " + d_binop(e->bop) + "= " + d_exp(e->e2) + ";";
          default: break;
        }
      }
      return d_lval(i->lv) + " = " + d_exp(e) + ";";
    }
    case InstrKind::Call: {
      // __builtin_va_arg(ap, sizeof(T), &x) becomes x = __builtin_va_arg(ap, T), the form GCC
      // takes.
      if (!i->lv && i->e->kind == ExpKind::Lval && i->e->lv->host == LhostKind::Var && i->e->lv->var->vname == "__builtin_va_arg" &&
          i->args.size() == 3 && i->args[1]->kind == ExpKind::SizeOf && i->args[2]->kind == ExpKind::AddrOf)
        return d_lval(i->args[2]->lv) + " = __builtin_va_arg(" + d_exp(i->args[0]) + ", " + d_type(i->args[1]->t) + ");";
      std::string r;
      if (i->lv) {
        r = d_lval(i->lv) + " = ";
        TypPtr ft = unrollType(typeOf(i->e));
        // A cast is added when the callee's return type differs from the type of the lvalue
        // receiving it.
        if (ft->kind == TypKind::TFun && !sameTypeSig(ft->base, typeOfLval(i->lv)))
          r += "(" + d_type(typeOfLval(i->lv)) + ")";
      }
      std::string fn;
      // Calls a plain variable by name; any other callee is parenthesised, as in (*fp)(a).
      if (i->e->kind == ExpKind::Lval && i->e->lv->host == LhostKind::Var && i->e->lv->off->kind == OffsetKind::NoOffset)
        fn = i->e->lv->var->vname;
      else
        fn = "(" + d_exp(i->e) + ")";
      r += fn + "(";
      for (size_t k = 0; k < i->args.size(); ++k) r += (k ? ", " : "") + d_exp(i->args[k]);
      return r + ");";
    }
    case InstrKind::Asm: {
      std::string r = "__asm__ ";
      for (auto& a : i->asm_attrs) r += a.name + " ";
      r += "(";
      for (size_t k = 0; k < i->templates.size(); ++k) r += (k ? " " : "") + d_const(mkString(i->templates[k])->cst);
      // Sections are printed only up to the last non-empty one. The colons of empty earlier
      // sections stay, so clobbers alone print as : : : "x".
      if (!i->outputs.empty() || !i->inputs.empty() || !i->clobbers.empty()) {
        r += " : ";
        for (size_t k = 0; k < i->outputs.size(); ++k) {
          auto& o = i->outputs[k];
          r += (k ? ", " : "") + (o.name ? "[" + *o.name + "] " : std::string()) + d_const(mkString(o.constraint)->cst) + " (" + d_lval(o.lv) + ")";
        }
        if (!i->inputs.empty() || !i->clobbers.empty()) {
          r += " : ";
          for (size_t k = 0; k < i->inputs.size(); ++k) {
            auto& in = i->inputs[k];
            r += (k ? ", " : "") + (in.name ? "[" + *in.name + "] " : std::string()) + d_const(mkString(in.constraint)->cst) + " (" + d_exp(in.e) + ")";
          }
          if (!i->clobbers.empty()) {
            r += " : ";
            for (size_t k = 0; k < i->clobbers.size(); ++k) r += (k ? ", " : "") + d_const(mkString(i->clobbers[k])->cst);
          }
        }
      }
      return r + ");";
    }
  }
  return "";
}

std::string d_stmt(const StmtPtr& s) {
  std::string r;
  stmtInto(r, s, 0);
  return r;
}

std::string d_block(const BlockPtr& b) {
  std::string r = "{\n";
  blockInto(r, b, 2);
  return r + "}\n";
}
std::string d_init(const InitPtr& i) { return initText(i); }
std::string d_loc(const location& l) { return l.file + ":" + std::to_string(l.line); }

std::string d_global(const GlobalPtr& g) {
  // Each global starts with a line directive when its location changed.
  std::string r = lineDirective(g->loc);
  switch (g->kind) {
    case GlobalKind::GType: {
      // GCC has these as built-in type names; C library headers read by Clang define them.
      static const char* builtinNames[] = {"_Float16", "_Float32", "_Float64", "_Float128", "_Float32x", "_Float64x", "_Float128x"};
      for (const char* n : builtinNames)
        if (g->tinfo->tname == n) return r + "/* typedef " + n + " is built in */\n";
      return r + "typedef " + d_decl(g->tinfo->tname, g->tinfo->ttype) + ";\n";
    }
    case GlobalKind::GCompTag: {
      const compinfo& c = *g->comp;
      // Fields keep their bitfield widths and their packed and aligned attributes; other
      // attributes are dropped.
      r += std::string(c.cstruct ? "struct " : "union ") + c.cname + " {\n";
      for (auto& f : c.cfields) {
        r += "   " + d_decl(f->fname, f->ftype);
        if (f->fbitfield) r += " : " + std::to_string(*f->fbitfield);
        for (auto& a : f->fattr) {
          if (a.name == "packed") r += " __attribute__((__packed__))";
          if (a.name == "aligned" && !a.args.empty()) r += " __attribute__((__aligned__(" + a.args[0] + ")))";
        }
        r += ";\n";
      }
      r += "}";
      for (auto& a : c.cattr) {
        if (a.name == "packed") r += " __attribute__((__packed__))";
        if (a.name == "aligned" && !a.args.empty()) r += " __attribute__((__aligned__(" + a.args[0] + ")))";
      }
      return r + ";\n";
    }
    case GlobalKind::GCompTagDecl: return r + (g->comp->cstruct ? "struct " : "union ") + g->comp->cname + ";\n";
    case GlobalKind::GEnumTag: {
      r += "enum " + g->enm->ename + " {\n";
      for (size_t k = 0; k < g->enm->eitems.size(); ++k) {
        auto& it = g->enm->eitems[k];
        // Every enumerator is printed with an explicit value.
        r += "    " + it.name + " = " + d_exp(it.value) + (k + 1 < g->enm->eitems.size() ? ",\n" : "\n");
      }
      return r + "};\n";
    }
    case GlobalKind::GEnumTagDecl: return r + "enum " + g->enm->ename + ";\n";
    case GlobalKind::GVarDecl: {
      const varinfo& v = *g->var;
      std::string st = storagePrefix(v.vstorage);
      // A variable declared without storage is printed extern, so it stays a declaration rather
      // than a definition; function declarations keep none.
      if (!isFunctionType(v.vtype) && v.vstorage == storage::NoStorage) st = "extern ";
      return r + st + threadPrefix(v) + d_decl(v.vname, v.vtype) + ";\n";
    }
    case GlobalKind::GVar: {
      const varinfo& v = *g->var;
      // An extern variable with an initialiser drops extern, since the initialiser makes it a
      // definition anyway.
      std::string st = v.vstorage == storage::Extern && g->vinit ? "" : storagePrefix(v.vstorage);
      r += st + threadPrefix(v) + d_decl(v.vname, v.vtype);
      if (g->vinit) r += " = " + initText(g->vinit);
      return r + ";\n";
    }
    case GlobalKind::GFun: {
      fundec& fd = *g->fd;
      std::map<std::string, int> used;
      // Labels are collected first so that the generated _L names avoid them. Printing a function
      // therefore adds labels to its statements.
      collectLabels(fd.sbody, used);
      labelGotoTargets(fd.sbody, used);
      const varinfo& v = *fd.svar;
      std::string st = v.vstorage == storage::Static ? "static " : "";
      if (v.vinline) st += "inline ";
      TypPtr ft = unrollType(v.vtype);
      if (ft->kind != TypKind::TFun) throw Error("d_global: function " + v.vname + " without a function type");
      std::string head;
      if (!ft->args && !fd.sformals.empty()) {
        // A definition without prototype: old-style parameter declarations.
        std::string names;
        for (size_t k = 0; k < fd.sformals.size(); ++k) names += (k ? ", " : "") + fd.sformals[k]->vname;
        // For example, int f(a, b) with no prototype: declaring with an empty list gives int f(a,
        // b)(void). The (void) is cut off, and each formal is then declared on its own line before
        // the body.
        head = declarator(TFun(ft->base, std::vector<funarg>{}, false, ft->attrs), v.vname + "(" + names + ")", nullptr);
        head = head.substr(0, head.rfind("(void)"));
        while (!head.empty() && head.back() == ' ') head.pop_back();
        for (auto& f : fd.sformals) head += "\n  " + d_decl(f->vname, f->vtype) + ";";
      } else {
        // Passing the definition's formals makes the header use their names and types.
        head = declarator(ft, v.vname, &fd.sformals);
        while (!head.empty() && head.back() == ' ') head.pop_back();
      }
      r += st + head + "\n{\n";
      // All locals are declared at the top of the body, followed by a blank line if there are any.
      for (auto& l : fd.slocals) r += "  " + d_decl(l->vname, l->vtype) + ";\n";
      if (!fd.slocals.empty()) r += "\n";
      blockInto(r, fd.sbody, 2);
      return r + "}\n";
    }
    case GlobalKind::GAsm: return r + "__asm__(" + d_const(mkString(g->text)->cst) + ");\n";
    case GlobalKind::GPragma: {
      r += "#pragma " + g->pragma.name;
      if (!g->pragma.args.empty()) {
        r += "(";
        for (size_t k = 0; k < g->pragma.args.size(); ++k) r += (k ? ", " : "") + g->pragma.args[k];
        r += ")";
      }
      return r + "\n";
    }
    case GlobalKind::GText: return r + g->text + "\n";
  }
  return r;
}

// Each printer method delegates to the matching d_ function.
std::string cilPrinter::pExp(const ExpPtr& e) { return d_exp(e); }
std::string cilPrinter::pLval(const LvalPtr& lv) { return d_lval(lv); }
std::string cilPrinter::pInstr(const InstrPtr& i) { return d_instr(i); }
std::string cilPrinter::pGlobal(const GlobalPtr& g) { return d_global(g); }

void dumpFile(cilPrinter& p, std::ostream& out, const std::string& fileName, const file& f) {
  out << "/* Generated by CIL v. " << cilVersion << " */\n/* print_CIL_Input is false */\n\n";
  if (!fileName.empty()) out << "/* " << fileName << " */\n";
  // Enables directives and resets lastLoc, so the first global with a known location always gets
  // one.
  inDump = true;
  lastLoc = location{};
  try {
    for (auto& g : f.globals) out << p.pGlobal(g) << "\n";
  } catch (...) {
    // Directives are switched off again even when printing throws, so later calls outside a dump
    // print none.
    inDump = false;
    throw;
  }
  inDump = false;
  out.flush();
}

}  // namespace cil
