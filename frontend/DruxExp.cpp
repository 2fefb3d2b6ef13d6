#include "frontend/DruxExp.h"

#include "frontend/Failure.h"
#include "frontend/Globals.h"

#include <llvm/ADT/APInt.h>
#include <llvm/ADT/StringExtras.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <functional>
#include <cstdio>

namespace frontend {

namespace {

int non_det_counter = 0;
// The numbers of the fresh variables that a case split defines (a quotient, a comparison's
// value, ...): unlike an unknown value, such a variable does not stand for any number.
std::unordered_set<int> defined_fresh;

// A fresh variable that the caller defines by the cases it adds to the active split.
std::string mk_defined_var() {
  std::string v = mk_non_det();
  defined_fresh.insert(non_det_counter);
  return v;
}

// The text is one fresh variable that no case defines: an unknown value.
bool is_unknown_value(std::string_view text) {
  if (!is_non_det(text) || text.find_first_not_of("0123456789", 10) != std::string_view::npos) return false;
  return !defined_fresh.count(std::stoi(std::string(text.substr(10))));
}

// Value terms (castSU, bop, not) are split into cases by the converter only where a chain
// of two-argument terms leads to them from the top of a constraint. `in_term` is set
// while translating inside a castSU operand, a bop comparison or a unary operand, where
// the converter would not reach them. While a case split is active every value term
// becomes a fresh variable defined case by case instead (the fact is then written once
// per combination of cases); otherwise an unreachable one is just an unknown value.
bool in_term = false;
CaseSplit* active_split = nullptr;

struct InTerm {
  bool saved;
  InTerm() : saved(in_term) { in_term = true; }
  ~InTerm() { in_term = saved; }
};

// A fresh variable defined by the given cases when a split is active and can afford them;
// nullopt when the caller is to write the value term itself.
std::optional<std::string> value_term_var(const std::function<std::vector<std::string>(const std::string&)>& cases) {
  if (active_split && active_split->all_terms()) {
    std::string v = mk_defined_var();
    active_split->add(cases(v));  // beyond the bound v stays unknown
    return v;
  }
  if (in_term) return mk_non_det();
  return std::nullopt;
}

bool is_comparison(cil::BinOpKind op) {
  switch (op) {
    case cil::BinOpKind::Lt:
    case cil::BinOpKind::Gt:
    case cil::BinOpKind::Le:
    case cil::BinOpKind::Ge:
    case cil::BinOpKind::Eq:
    case cil::BinOpKind::Ne:
      return true;
    default:
      return false;
  }
}

bool is_logical(cil::BinOpKind op) { return op == cil::BinOpKind::LAnd || op == cil::BinOpKind::LOr; }

// The constraint that the text of an integer literal stands for as a condition: 0=1 for
// zero, 1=1 otherwise; null for any other text.
const char* literal_constraint(std::string_view text) {
  size_t k = !text.empty() && text[0] == '-' ? 1 : 0;
  if (k == text.size()) return nullptr;
  for (size_t j = k; j < text.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(text[j]))) return nullptr;
  return text.find_first_not_of("-0") == std::string_view::npos ? "0=1" : "1=1";
}

// A comparison, conjunction or disjunction: its text is a formula, not a term, so it
// cannot stand where a number is expected.
bool is_formula(const cil::ExpPtr& e) {
  return e->kind == cil::ExpKind::BinOp && (is_comparison(e->bop) || is_logical(e->bop));
}

// The translators append to one text, so that a long chain of operators costs the length
// of its text and not the square of it. Where a value term wraps its operand, the wrapper
// is written first and taken back when the operand's text says it is not needed.
void exp_into(std::string& out, const VersionMap& m, const cil::ExpPtr& e);
std::string int_div_text(const VersionMap& m, const cil::ExpPtr& e, std::optional<int64_t> divisor);

std::string exp_text(const VersionMap& m, const cil::ExpPtr& e) {
  std::string r;
  exp_into(r, m, e);
  return r;
}

// An operand that must be a number: a formula in its place is an unknown value.
void operand_into(std::string& out, const VersionMap& m, const cil::ExpPtr& e) {
  if (is_formula(e)) out += mk_non_det();
  else exp_into(out, m, e);
}

std::string operand_text(const VersionMap& m, const cil::ExpPtr& e) {
  std::string r;
  operand_into(r, m, e);
  return r;
}

// A signed value converted to an unsigned type at least as wide (whatever type names stand
// for them; an enumeration type is its integer type) is read modulo 2^bits of the target:
// a negative value gets 2^bits added. A conversion to _Bool is no such reading.
bool needs_castSU(const cil::ExpPtr& e) {
  auto to = cil::intKindOf(e->t), from = cil::intKindOf(cil::typeOf(e->e1));
  if (!to || !from || *to == cil::ikind::IBool) return false;
  if (cil::bytesSizeOfInt(*to) < cil::bytesSizeOfInt(*from)) return false;
  return !cil::isSignedKind(*to) && cil::isSignedKind(*from);
}

bool is_real_type(const cil::TypPtr& t) { return cil::unrollType(t)->kind == cil::TypKind::TFloat; }

// A floating value d converted to an integer type is truncated toward zero: the integer q
// satisfies 0 =< q =< d =< q + 1 when d >= 0 and q - 1 =< d =< q =< 0 when d =< 0 (the
// bounds are loosened to non-strict ones, which admits more values, never fewer). Under a
// case split q is a fresh variable defined by these two cases; otherwise, and for a
// conversion to _Bool, it is an unknown value.
std::string real_to_int_text(const VersionMap& m, const cil::ExpPtr& e) {
  if (!active_split || !is_truncating_cast(e)) return mk_non_det();
  std::string d = "(" + operand_text(m, e->e1) + ")";
  std::string q = mk_defined_var();
  active_split->add({d + " >= 0, " + q + " >= 0, " + q + " =< " + d + ", " + d + " - " + q + " =< 1",
                     d + " =< 0, " + q + " =< 0, " + q + " >= " + d + ", " + q + " - " + d + " =< 1"});
  return q;
}

bool is_address_type(const cil::TypPtr& t) {
  cil::TypKind k = cil::unrollType(t)->kind;
  return k == cil::TypKind::TPtr || k == cil::TypKind::TArray || k == cil::TypKind::TFun;
}

// The size in bytes of what a pointer type points to; nullopt when it has none (an
// incomplete or variable-length type, an empty struct).
std::optional<int> element_size(const cil::TypPtr& ptr) {
  try {
    int n = cil::sizeOf_int(cil::unrollType(ptr)->base);
    if (n > 0) return n;
  } catch (const cil::Error&) {
  }
  return std::nullopt;
}

// A pointer value counts elements of its type (p + 1 is one more): it is the address
// divided by the element size. A number n converted to a pointer is the address n: 0 is
// the null pointer, and for other values the count is exact when the elements are bytes
// (or for a constant that the element size divides); otherwise it is an unknown value.
void int_to_pointer_into(std::string& out, const VersionMap& m, const cil::ExpPtr& n, std::optional<int> size) {
  std::optional<int64_t> c = cil::getInteger(n);
  if (c && (*c == 0 || (size && *c % *size == 0))) out += std::to_string(size ? *c / *size : 0);
  else if (size == 1) operand_into(out, m, n);
  else out += mk_non_det();
}

// A conversion between pointer types keeps the address, so the count is scaled by the
// element sizes: exactly when the source's elements are a multiple of the target's
// ((char *) of an int pointer counts 4 per int); otherwise (an address that need not fall
// on an element of the target type) the result is an unknown value. A pointer converted
// to a number counts bytes, which the encoding does not know: an unknown value too.
// Returns false when the cast is no such conversion.
bool address_cast_into(std::string& out, const VersionMap& m, const cil::ExpPtr& e) {
  cil::TypPtr to = cil::unrollType(e->t);
  bool to_pointer = to->kind == cil::TypKind::TPtr;
  if (!is_address_type(cil::typeOf(e->e1))) {
    if (!to_pointer || !cil::isIntegralType(cil::typeOf(e->e1))) return false;
    int_to_pointer_into(out, m, e->e1, element_size(to));
    return true;
  }
  if (!to_pointer) {
    bool to_bool = to->kind == cil::TypKind::TInt && to->ik == cil::ikind::IBool;
    if (to_bool || to->kind == cil::TypKind::TVoid) return false;
    out += mk_non_det();
    return true;
  }
  // Casts between pointer types keep the address: start from the innermost pointer.
  cil::ExpPtr from = e->e1;
  while (from->kind == cil::ExpKind::CastE && cil::isPointerType(from->t) && cil::isPointerType(cil::typeOf(from->e1)))
    from = from->e1;
  if (from->kind == cil::ExpKind::CastE && cil::isPointerType(from->t) && cil::isIntegralType(cil::typeOf(from->e1))) {
    int_to_pointer_into(out, m, from->e1, element_size(to));
    return true;
  }
  cil::TypPtr ft = cil::typeOf(from);
  std::optional<int> s = element_size(ft), u = element_size(to);
  if (!cil::isPointerType(ft) || !s || !u || *s % *u != 0) {  // an array or a function: an unknown address
    out += mk_non_det();
    return true;
  }
  if (*s == *u) {
    operand_into(out, m, from);
    return true;
  }
  size_t start = out.size();
  out += "(";
  size_t at = out.size();
  operand_into(out, m, from);
  if (is_unknown_value(std::string_view(out).substr(at))) {
    out.erase(start, 1);
    return true;
  }
  out += " * " + std::to_string(*s / *u) + ")";
  return true;
}

void cast_into(std::string& out, const VersionMap& m, const cil::ExpPtr& e) {
  if (address_cast_into(out, m, e)) return;
  if (cil::isIntegralType(e->t) && is_real_type(cil::typeOf(e->e1))) {
    out += real_to_int_text(m, e);
    return;
  }
  if (!needs_castSU(e)) {
    operand_into(out, m, e->e1);
    return;
  }
  int size = cil::bytesSizeOfInt(*cil::intKindOf(e->t));
  size_t start = out.size();
  out += "castSU(";
  size_t at = out.size();
  {
    InTerm guard;
    operand_into(out, m, e->e1);
  }
  std::string mod;
  switch (size) {
    case 1: mod = "256"; break;
    case 2: mod = "65536"; break;
    case 4: mod = "4294967296"; break;
    default: mod = "18446744073709551616"; break;
  }
  auto v = value_term_var([&](const std::string& x) {
    std::string s = out.substr(at);
    return std::vector<std::string>{x + " = " + s + ", " + s + " >= 0", x + " = " + s + "+" + mod + ", " + s + " =< -1"};
  });
  if (v) {
    out.resize(start);
    out += *v;
  } else {
    out += ",";
    out += mod;
    out += ")";
  }
}

// A strict comparison is written as one with 1 added to the smaller side, which holds
// for integers only. Between floating-point values it is loosened to its non-strict form:
// both it and its negation then include equality, which keeps every behaviour.
bool real_comparison(const cil::ExpPtr& e) {
  return is_real_type(cil::typeOf(e->e1)) || is_real_type(cil::typeOf(e->e2));
}

cil::BinOpKind real_strict_as_loose(const cil::ExpPtr& e) {
  if (e->bop != cil::BinOpKind::Lt && e->bop != cil::BinOpKind::Gt) return e->bop;
  if (!real_comparison(e)) return e->bop;
  return e->bop == cil::BinOpKind::Lt ? cil::BinOpKind::Le : cil::BinOpKind::Ge;
}

// Cases of a comparison used as the value x: x = 1 where it holds, x = 0 where not.
std::vector<std::string> bop_cases(const std::string& x, cil::BinOpKind op, const std::string& l, const std::string& r,
                                   bool real) {
  using cil::BinOpKind;
  std::string one = x + " = 1, ", zero = x + " = 0, ";
  std::string le = l + " =< " + r, ge = l + " >= " + r, eq = l + " = " + r;
  std::string lt = real ? le : l + " +1 =< " + r, gt = real ? ge : l + " >= 1+ " + r;
  switch (op) {
    case BinOpKind::Lt: return {one + lt, zero + ge};
    case BinOpKind::Gt: return {one + gt, zero + le};
    case BinOpKind::Le: return {one + le, zero + gt};
    case BinOpKind::Ge: return {one + ge, zero + lt};
    case BinOpKind::Eq: return {one + eq, zero + gt, zero + lt};
    default: return {zero + eq, one + gt, one + lt};
  }
}

bool is_plain_var(std::string_view t) {
  if (t.size() < 2 || t[0] != '_') return false;
  for (char c : t)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Integer division rounds towards zero: for a positive constant divisor c the quotient q
// of n satisfies c*q =< n =< c*q + c-1 when n >= 0, and c*q - (c-1) =< n =< c*q when
// n < 0. Under a case split q is a fresh variable defined by these two cases; otherwise,
// and for any other divisor, the quotient is an unknown value.
std::string int_div_text(const VersionMap& m, const cil::ExpPtr& e, std::optional<int64_t> divisor) {
  if (!divisor || *divisor <= 0 || !active_split) return mk_non_det();
  std::string n = "(" + operand_text(m, e->e1) + ")";
  std::string q = mk_defined_var();
  std::string c = std::to_string(*divisor), c1 = std::to_string(*divisor - 1);
  std::string cq = c + "*" + q;
  active_split->add({n + " >= 0, " + cq + " =< " + n + ", " + n + " - " + cq + " =< " + c1,
                     n + " =< -1, " + cq + " >= " + n + ", " + cq + " - " + n + " =< " + c1});
  return q;
}

// The exact value of a floating-point number as a rational, N or (N/D) (a fraction in
// parentheses, so that it stays one operand wherever it stands); an unknown value for an
// infinity or NaN.
std::string real_text(long double r) {
  if (!std::isfinite(r)) return mk_non_det();
  if (r == 0) return "0";
  int exp = 0;
  long double frac = std::frexp(std::fabs(r), &exp);  // |r| = frac * 2^exp, frac in [0.5, 1)
  constexpr int kMantissa = std::numeric_limits<long double>::digits;
  static_assert(kMantissa <= 64, "the mantissa must fit in 64 bits");
  auto mant = static_cast<uint64_t>(std::ldexp(frac, kMantissa));
  exp -= kMantissa;
  while (exp < 0 && (mant & 1) == 0) {
    mant >>= 1;
    ++exp;
  }
  unsigned shift = static_cast<unsigned>(exp < 0 ? -exp : exp);
  llvm::APInt big(64 + shift + 1, mant);
  llvm::APInt pow = llvm::APInt::getOneBitSet(64 + shift + 1, shift);
  std::string sign = r < 0 ? "-" : "";
  if (exp >= 0) return sign + llvm::toString(big.shl(shift), 10, false);
  return "(" + sign + llvm::toString(big, 10, false) + "/" + llvm::toString(pow, 10, false) + ")";
}

void exp_into(std::string& out, const VersionMap& m, const cil::ExpPtr& e) {
  using cil::ExpKind;
  switch (e->kind) {
    case ExpKind::Const:
      out += drux_string_of_const(e->cst);
      return;
    case ExpKind::Lval:
      out += drux_string_of_lval(m, e->lv);
      return;
    case ExpKind::SizeOf:
    case ExpKind::AlignOf:
      // Left by folding only for an incomplete type: the size computation reports it.
      out += std::to_string(e->kind == ExpKind::SizeOf ? cil::sizeOf_int(e->t) : cil::alignOf_int(e->t));
      return;
    case ExpKind::SizeOfE:
    case ExpKind::AlignOfE: {
      cil::TypPtr t = cil::typeOf(e->e1);
      out += std::to_string(e->kind == ExpKind::SizeOfE ? cil::sizeOf_int(t) : cil::alignOf_int(t));
      return;
    }
    case ExpKind::SizeOfStr:
      out += std::to_string(e->str.size() + 1);
      return;
    case ExpKind::UnOp: {
      size_t start = out.size();
      std::string prefix = drux_string_of_unop(e->uop) + "(";
      out += prefix;
      size_t at = out.size();
      {
        InTerm guard;
        operand_into(out, m, e->e1);
      }
      auto operand = [&] { return std::string_view(out).substr(at); };
      auto replace = [&](const std::string& text) {
        out.resize(start);
        out += text;
      };
      // The negation of an unknown value is an unknown value; a fresh variable defined by
      // cases (a quotient, say) is a number like any other operand.
      if (is_unknown_value(operand())) {
        out.erase(start, prefix.size());
        return;
      }
      // A bitwise complement has no arithmetic meaning here.
      if (e->uop == cil::UnOpKind::BNot) return replace(mk_non_det());
      if (e->uop == cil::UnOpKind::LNot) {
        // The converter splits not(V) of a variable only, and into integer cases: for a
        // floating value (0.5 is neither 0 nor at least 1) the negation stays unknown.
        if (is_real_type(cil::typeOf(e->e1))) return replace(mk_non_det());
        if (!is_plain_var(operand()) && !(active_split && active_split->all_terms())) return replace(mk_non_det());
        std::string s(operand());
        auto v = value_term_var([&](const std::string& x) {
          return std::vector<std::string>{x + " = 1, " + s + " = 0", x + " = 0, " + s + " >= 1", x + " = 0, " + s + " =< -1"};
        });
        if (v) return replace(*v);
      }
      out += ")";
      return;
    }
    case ExpKind::BinOp: {
      auto [op, paren] = drux_string_of_binop(real_strict_as_loose(e));
      if (op.empty()) {
        out += mk_non_det();
        return;
      }
      bool integral = cil::isIntegralType(cil::typeOf(e));
      std::optional<int64_t> c1 = cil::isInteger(e->e1), c2 = cil::isInteger(e->e2);
      // A product of two unknowns is not linear.
      if (e->bop == cil::BinOpKind::Mult && integral && !c1 && !c2) {
        out += mk_non_det();
        return;
      }
      if (e->bop == cil::BinOpKind::Div && integral) {
        out += int_div_text(m, e, c2);
        return;
      }
      // The right operand is translated first (fresh variables are numbered in that order).
      bool logical = is_logical(e->bop);
      std::string r = logical ? as_constraint(exp_text(m, e->e2)) : operand_text(m, e->e2);
      if (paren) out += "(";
      size_t at = out.size();
      if (logical) {
        exp_into(out, m, e->e1);
        if (const char* c = literal_constraint(std::string_view(out).substr(at))) {
          out.resize(at);
          out += c;
        }
      } else {
        operand_into(out, m, e->e1);
      }
      out += " ";
      out += op;
      out += " ";
      out += r;
      if (paren) out += ")";
      return;
    }
    case ExpKind::CastE:
      cast_into(out, m, e);
      return;
    case ExpKind::AddrOf:
    case ExpKind::StartOf:
      out += mk_non_det();
      return;
  }
  out += mk_non_det();
}

}  // namespace

// --- names, versions and tuples ---------------------------------------------------------

std::string q(const std::string& text) {
  std::string r = "'";
  for (char c : text) {
    switch (c) {
      case '\'': r += "\\'"; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      default: r += c;
    }
  }
  return r + "'";
}

std::string mk_return_id(const std::string& node) { return node + "_ret"; }

std::string as_constraint(const std::string& text) {
  const char* c = literal_constraint(text);
  return c ? c : text;
}

std::string suffix_from_map(const std::string& name, const VersionMap& m) {
  auto it = m.find(name);
  return it == m.end() ? "" : std::to_string(it->second);
}

std::string suffix_from_map_primed(const std::string& name, const VersionMap& m) {
  auto it = m.find(name);
  if (it != m.end()) return std::to_string(it->second);
  return Globals::idupdates ? "1" : "";
}

std::vector<std::string> create_list_vars(const std::vector<cil::VarinfoPtr>& vars) {
  std::vector<std::string> r;
  for (const cil::VarinfoPtr& v : vars) {
    switch (cil::unrollType(v->vtype)->kind) {
      case cil::TypKind::TInt:
      case cil::TypKind::TFloat:
      case cil::TypKind::TEnum:
      case cil::TypKind::TVoid:
      case cil::TypKind::TBuiltin_va_list:
        r.push_back(v->vname);
        break;
      case cil::TypKind::TPtr:
      case cil::TypKind::TArray:
        if (Globals::instrument) {
          r.push_back(v->vname + "_length");
          r.push_back(v->vname + "_idx");
          r.push_back(v->vname + "_null");
        } else {
          r.push_back(v->vname);
        }
        break;
      default:
        break;
    }
  }
  return r;
}

std::string prolog_name(const std::string& name) {
  if (name.find('$') == std::string::npos) return name;
  // A C name never begins with a digit, so no name without `$` (nor one with a version
  // appended) reads as one of these; within them `_` and `$` are told apart.
  std::string r = "0";
  for (char c : name) r += c == '$' ? "_S" : c == '_' ? "__" : std::string(1, c);
  return r;
}

std::string mk_data_var(const std::optional<std::string>& suffix, const std::string& name) {
  if (suffix && !suffix->empty()) return "_" + prolog_name(name) + "_" + *suffix;
  return "_" + prolog_name(name);
}

std::string mk_data_str(const std::string& joined) { return joined.empty() ? "data(_)" : "data(" + joined + ")"; }

std::string mk_data(const VersionMap& m, SuffixFn suffix, const std::vector<cil::VarinfoPtr>& vars) {
  std::vector<std::string> xs;
  for (const std::string& n : create_list_vars(vars)) xs.push_back(mk_data_var(suffix(n, m), n));
  return mk_data_str(join(xs, ", "));
}

std::string mk_data(const std::vector<cil::VarinfoPtr>& vars) { return mk_data(VersionMap{}, suffix_from_map, vars); }

std::string mk_data_primed(bool force, const VersionMap& m, const std::vector<cil::VarinfoPtr>& vars) {
  if (!Globals::idupdates && !force) return mk_data(m, suffix_from_map, vars);
  std::vector<std::string> xs;
  for (const std::string& n : create_list_vars(vars)) xs.push_back(mk_data_var("1", n));
  return mk_data_str(join(xs, ", "));
}

std::vector<std::string> mk_implicit_updates(bool force, const VersionMap& m, const std::vector<cil::VarinfoPtr>& vars) {
  std::vector<std::string> r;
  if (!Globals::idupdates && !force) return r;
  std::vector<std::string> names = create_list_vars(vars);
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    if (!m.count(*it)) r.push_back(mk_data_var("1", *it) + "=" + mk_data_var(std::nullopt, *it));
  return r;
}

std::string mk_update_str(const std::string& dflt, const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const std::string& t : texts)
    if (!t.empty()) kept.push_back(t);
  return kept.empty() ? dflt : join(kept, ", ");
}

VersionMap mk_suffix(const cil::varinfo& v, VersionMap m) {
  ++m[v.vname];
  return m;
}

std::string mk_non_det() { return "___non_det" + std::to_string(++non_det_counter); }

bool is_non_det(std::string_view text) { return text.size() > 10 && text.compare(0, 10, "___non_det") == 0; }

void reset_non_det_counter() {
  non_det_counter = 0;
  defined_fresh.clear();
}

bool is_bool_exp(const cil::ExpPtr& e) {
  cil::ExpPtr f = cil::constFold(true, e);
  return f->kind == cil::ExpKind::BinOp && is_comparison(f->bop);
}

bool is_truncating_cast(const cil::ExpPtr& e) {
  if (e->kind != cil::ExpKind::CastE || !cil::isIntegralType(e->t) || !is_real_type(cil::typeOf(e->e1))) return false;
  cil::TypPtr to = cil::unrollType(e->t);
  return !(to->kind == cil::TypKind::TInt && to->ik == cil::ikind::IBool);
}

int size_of_pointee(const cil::varinfo& v) {
  const cil::TypPtr& t = v.vtype;
  if (!t || (t->kind != cil::TypKind::TPtr && t->kind != cil::TypKind::TArray)) throw Failure("size_of_pointee: unknown type");
  return cil::bitsSizeOf(t->base) / 8;
}

// --- translators ------------------------------------------------------------------------

std::string drux_string_of_const(const cil::constant& c) {
  switch (c.kind) {
    case cil::ConstKind::CInt64:
      if (c.i < 0 && !cil::isSignedKind(c.ik)) return std::to_string(static_cast<uint64_t>(c.i));
      return std::to_string(c.i);
    case cil::ConstKind::CChr:
      return std::to_string(static_cast<int>(static_cast<signed char>(c.chr)));
    case cil::ConstKind::CReal:
      return real_text(c.r);
    case cil::ConstKind::CEnum:
      if (c.enumval) return drux_string_of_exp(VersionMap{}, c.enumval);
      return mk_non_det();
    case cil::ConstKind::CStr:
    case cil::ConstKind::CWStr:
      // The address of the string's characters: an unknown value.
      return mk_non_det();
  }
  return mk_non_det();
}

std::string drux_string_of_lval(const VersionMap& m, const cil::LvalPtr& lv) {
  // A value in memory, an array cell or a field of a structure has no state variable.
  if (lv->host == cil::LhostKind::Mem) return mk_non_det();
  if (lv->off && lv->off->kind != cil::OffsetKind::NoOffset) return mk_non_det();
  const std::string& n = lv->var->vname;
  return mk_data_var(suffix_from_map(n, m), n);
}

std::string drux_string_of_unop(cil::UnOpKind op) {
  switch (op) {
    case cil::UnOpKind::Neg: return "-";
    case cil::UnOpKind::BNot: return "~";
    case cil::UnOpKind::LNot: return "not";
  }
  return "-";
}

std::pair<std::string, bool> drux_string_of_binop(cil::BinOpKind op) {
  using cil::BinOpKind;
  switch (op) {
    case BinOpKind::PlusA:
    case BinOpKind::PlusPI:
    case BinOpKind::IndexPI: return {"+", true};
    case BinOpKind::MinusA:
    case BinOpKind::MinusPI:
    case BinOpKind::MinusPP: return {"-", true};
    case BinOpKind::Mult: return {"*", true};
    case BinOpKind::Div: return {"/", true};
    case BinOpKind::Mod:
    case BinOpKind::Shiftlt:
    case BinOpKind::Shiftrt:
    case BinOpKind::BAnd:
    case BinOpKind::BXor:
    case BinOpKind::BOr: return {"", true};
    case BinOpKind::Lt: return {"+1 =<", false};
    case BinOpKind::Gt: return {">= 1+", false};
    case BinOpKind::Le: return {"=<", false};
    case BinOpKind::Ge: return {">=", false};
    case BinOpKind::Eq: return {"=", false};
    case BinOpKind::Ne: return {"=\\=", false};
    case BinOpKind::LAnd: return {", ", false};
    case BinOpKind::LOr: return {"; ", true};
  }
  return {"", true};
}

std::string drux_string_of_exp(const VersionMap& m, const cil::ExpPtr& e) {
  return exp_text(m, cil::constFold(true, e));
}

std::string drux_string_of_value(const VersionMap& m, const cil::ExpPtr& e) {
  cil::ExpPtr f = cil::constFold(true, e);
  if (f->kind == cil::ExpKind::BinOp && is_logical(f->bop)) return mk_non_det();
  if (!is_bool_exp(f)) return exp_text(m, f);
  if (active_split && active_split->all_terms()) {
    std::string r = operand_text(m, f->e2);
    std::string l = operand_text(m, f->e1);
    auto v = value_term_var([&](const std::string& x) { return bop_cases(x, f->bop, l, r, real_comparison(f)); });
    return *v;
  }
  // The converter splits a comparison value with integer cases only.
  if (real_comparison(f)) return mk_non_det();
  InTerm guard;
  return "bop(" + exp_text(m, f) + ")";
}

CaseSplit::CaseSplit(bool all_terms) : outer_(active_split), all_terms_(all_terms) { active_split = this; }
CaseSplit::~CaseSplit() { active_split = outer_; }

bool CaseSplit::add(std::vector<std::string> cases) {
  if (combos_.size() * cases.size() > kMaxCombinations) return false;
  std::vector<std::string> next;
  for (const std::string& c : combos_)
    for (const std::string& x : cases) next.push_back(c.empty() ? x : c + ", " + x);
  combos_ = std::move(next);
  return true;
}

namespace {

// drux_string_of_set_instr on a map of its own, which the assignment advances in place
// (a run of assignments then costs no copy of the map per assignment).
std::string set_instr_text(VersionMap& m, const cil::instr& i, const VersionMap* rhs_map) {
  if (i.kind != cil::InstrKind::Set)
    throw Failure("drux_string_of_set_instr: unknown set instruction " + cil::d_instr(std::make_shared<cil::instr>(i)));
  const cil::LvalPtr& lv = i.lv;
  if (lv->host == cil::LhostKind::Mem) {
    // A write through a pointer: every variable it may reach gets an unknown value.
    for (const cil::VarinfoPtr& v : cil::Ptranal::resolve_exp(lv->mem))
      if (!v->vglobal || !cil::isFunctionType(v->vtype)) ++m[v->vname];
    return "";
  }
  const cil::OffsetPtr& off = lv->off;
  if (!off || off->kind == cil::OffsetKind::NoOffset) {
    std::string s = drux_string_of_value(rhs_map ? *rhs_map : m, i.e);
    const std::string& n = lv->var->vname;
    ++m[n];
    return mk_data_var(suffix_from_map(n, m), n) + " = " + s;
  }
  if (off->kind == cil::OffsetKind::Field || !Globals::instrument) return "";
  // A write into an array cell: the bounds guard of the instrumentation.
  std::string idx = drux_string_of_exp(m, off->index);
  std::string a = mk_data_var(suffix_from_map(lv->var->vname, m), lv->var->vname);
  std::string n = std::to_string(size_of_pointee(*lv->var));
  return idx + " >= -" + a + "_idx, (" + idx + "+1)*" + n + " =< " + a + "_length - " + a + "_idx";
}

}  // namespace

std::pair<VersionMap, std::string> drux_string_of_set_instr(const VersionMap& m, const cil::instr& i,
                                                           const VersionMap* rhs_map) {
  VersionMap m1 = m;
  std::string t = set_instr_text(m1, i, rhs_map);
  return {std::move(m1), std::move(t)};
}

namespace {

const char* const kInstrumentParts[] = {"_length", "_idx", "_null"};

// The variable whose instrumentation variables a pointer value carries, if it names one.
const cil::varinfo* instrumented_source(cil::ExpPtr e) {
  while (e->kind == cil::ExpKind::CastE) e = e->e1;
  if (e->kind != cil::ExpKind::Lval && e->kind != cil::ExpKind::StartOf) return nullptr;
  const cil::LvalPtr& lv = e->lv;
  if (lv->host != cil::LhostKind::Var || lv->off->kind != cil::OffsetKind::NoOffset) return nullptr;
  return create_list_vars({lv->var}).size() == 3 ? lv->var.get() : nullptr;
}

}  // namespace

std::pair<VersionMap, std::vector<std::string>> drux_strings_of_param_instr(const VersionMap& m, const cil::instr& i,
                                                                           const VersionMap* rhs_map) {
  bool pointer = Globals::instrument && i.kind == cil::InstrKind::Set && i.lv->host == cil::LhostKind::Var &&
                 i.lv->off->kind == cil::OffsetKind::NoOffset && create_list_vars({i.lv->var}).size() == 3;
  if (!pointer) {
    auto [m1, t] = drux_string_of_set_instr(m, i, rhs_map);
    return {m1, {t}};
  }
  const VersionMap& rm = rhs_map ? *rhs_map : m;
  const cil::varinfo* src = instrumented_source(i.e);
  VersionMap m1 = m;
  std::vector<std::string> texts;
  for (const char* part : kInstrumentParts) {
    std::string value;
    if (src) {
      std::string n = src->vname + part;
      value = mk_data_var(suffix_from_map(n, rm), n);
    } else {
      value = mk_non_det();
    }
    std::string n = i.lv->var->vname + part;
    ++m1[n];
    texts.insert(texts.begin(), mk_data_var(suffix_from_map(n, m1), n) + " = " + value);
  }
  return {m1, texts};
}

std::pair<VersionMap, std::vector<std::string>> drux_of_set_instrs(const std::vector<cil::InstrPtr>& is) {
  VersionMap m;
  std::vector<std::string> texts;
  texts.reserve(is.size());
  for (const cil::InstrPtr& i : is) texts.push_back(set_instr_text(m, *i, nullptr));
  std::reverse(texts.begin(), texts.end());
  return {std::move(m), std::move(texts)};
}

std::string one_line(const std::string& text) {
  std::string r = text;
  for (char& c : r)
    if (c == '\n' || c == '\r') c = ' ';
  return r;
}

std::string set_instr_to_string(const cil::instr& i) {
  if (i.kind != cil::InstrKind::Set)
    throw Failure("set_instr_to_string: applied on " + cil::d_instr(std::make_shared<cil::instr>(i)));
  return one_line(cil::d_lval(i.lv) + " = " + cil::d_exp(i.e));
}

std::vector<cil::InstrPtr> mk_set_instrs(const std::vector<cil::LvalPtr>& lvs, const std::vector<cil::ExpPtr>& es,
                                         const cil::location& loc) {
  if (lvs.size() != es.size())
    throw Failure("mk_set_instrs: " + std::to_string(es.size()) + " values for " + std::to_string(lvs.size()) + " targets");
  std::vector<cil::InstrPtr> r;
  for (size_t k = 0; k < lvs.size(); ++k)
    if (lvs[k]->host != cil::LhostKind::Mem) r.push_back(cil::Set(lvs[k], es[k], loc));
  return r;
}

}  // namespace frontend
