// Constant folding and structural comparison of expressions.
#include "frontend/cil/cil.h"

#include <cmath>

namespace cil {

// Reduces v to the width of kind k. IBool becomes 0 or 1, and kinds of 64 bits or more pass
// through. Otherwise the low bits are kept and, for signed kinds, sign-extended. For example, a
// signed 8-bit kind with v = 200 keeps 0xC8, whose top bit is set, so the result is -56.
int64_t truncateInteger64(ikind k, int64_t v) {
  int bits = 8 * bytesSizeOfInt(k);
  if (k == ikind::IBool) return v != 0;
  if (bits >= 64) return v;
  uint64_t mask = (uint64_t{1} << bits) - 1;
  uint64_t u = static_cast<uint64_t>(v) & mask;
  // Sign extension: when the kind's top bit is set, every bit above the mask is filled with ones
  // so the int64 holds the negative value.
  if (isSignedKind(k) && (u >> (bits - 1)) & 1) u |= ~mask;
  return static_cast<int64_t>(u);
}

// Recognises only literal integer or char constants and chains of casts of them to integer kinds,
// without folding. A cast to a non-integer type, or any other expression, gives nullopt.
std::optional<int64_t> isInteger(const ExpPtr& e) {
  if (!e) return std::nullopt;
  if (e->kind == ExpKind::Const) {
    if (e->cst.kind == ConstKind::CInt64) return e->cst.i;
    // Char constants are read through signed char, so a byte of 0xFF yields -1.
    if (e->cst.kind == ConstKind::CChr) return static_cast<int64_t>(static_cast<signed char>(e->cst.chr));
  }
  if (e->kind == ExpKind::CastE) {
    auto v = isInteger(e->e1);
    TypPtr t = unrollType(e->t);
    // The inner value is re-truncated to the cast's target kind, so a cast of 300 to an 8-bit
    // unsigned kind yields 44.
    if (auto k = intKindOf(t); v && k) return truncateInteger64(*k, *v);
  }
  return std::nullopt;
}

// Folds with machdep on first, so sizeof and alignof operands can become plain integers before
// recognition.
std::optional<int64_t> getInteger(const ExpPtr& e) { return isInteger(constFold(true, e)); }

// Does not fold, so an expression such as 1-1 is not reported as zero.
bool isZero(const ExpPtr& e) {
  auto v = isInteger(e);
  return v && *v == 0;
}

bool isConstant(const ExpPtr& e) {
  switch (e->kind) {
    case ExpKind::Const:
    case ExpKind::SizeOf:
    case ExpKind::SizeOfE:
    case ExpKind::SizeOfStr:
    case ExpKind::AlignOf:
    case ExpKind::AlignOfE: return true;
    case ExpKind::UnOp:
    case ExpKind::CastE: return isConstant(e->e1);
    case ExpKind::BinOp: return isConstant(e->e1) && isConstant(e->e2);
    case ExpKind::AddrOf:
    // Taking the address of, or starting from, a global variable counts as constant, since its
    // address is fixed; any other lvalue host does not.
    case ExpKind::StartOf: return e->lv->host == LhostKind::Var && e->lv->var->vglobal;
    case ExpKind::Lval: return false;
  }
  return false;
}

// Integer kind used for folding. Pointer types are treated as IUInt, and anything else that is not
// an integer type falls back to IInt.
static ikind kindOf(const TypPtr& t0) {
  if (auto k = intKindOf(t0)) return *k;
  if (unrollType(t0)->kind == TypKind::TPtr) return ikind::IUInt;
  return ikind::IInt;
}

// Folds both operands first. It then evaluates in 64-bit arithmetic, but only when the result type
// is integral or enum and both operands are literal integers. Otherwise it tries the short-circuit
// and zero-identity rewrites before rebuilding the BinOp.
ExpPtr constFoldBinOp(bool machdep, BinOpKind op, const ExpPtr& a0, const ExpPtr& b0, const TypPtr& t) {
  ExpPtr a = constFold(machdep, a0), b = constFold(machdep, b0);
  TypPtr rt = unrollType(t);
  if (rt->kind == TypKind::TInt || rt->kind == TypKind::TEnum) {
    auto x = isInteger(a), y = isInteger(b);
    ikind rk = kindOf(rt);
    if (x && y) {
      // Signedness and width come from the left operand's type, so comparisons and shifts follow
      // that kind.
      ikind ok = kindOf(typeOf(a));  // operand kind (after the usual conversions)
      bool uns = !isSignedKind(ok);
      uint64_t ux = static_cast<uint64_t>(truncateInteger64(ok, *x)), uy = static_cast<uint64_t>(truncateInteger64(ok, *y));
      if (uns && bytesSizeOfInt(ok) < 8) {
        uint64_t m = (uint64_t{1} << (8 * bytesSizeOfInt(ok))) - 1;
        ux &= m;
        uy &= m;
      }
      int64_t sx = truncateInteger64(ok, *x), sy = truncateInteger64(ok, *y);
      std::optional<int64_t> r;
      switch (op) {
        // Add, subtract and multiply run on unsigned values, so wraparound is well defined even
        // for signed kinds.
        case BinOpKind::PlusA: r = static_cast<int64_t>(ux + uy); break;
        case BinOpKind::MinusA: r = static_cast<int64_t>(ux - uy); break;
        case BinOpKind::Mult: r = static_cast<int64_t>(ux * uy); break;
        case BinOpKind::Div:
          // Division by zero and INT64_MIN / -1 are left unfolded rather than evaluated.
          if (uy == 0 || (!uns && sy == -1 && sx == INT64_MIN)) break;
          r = uns ? static_cast<int64_t>(ux / uy) : sx / sy;
          break;
        case BinOpKind::Mod:
          // Modulo by -1 is never folded for signed kinds, so INT64_MIN % -1 is never evaluated.
          if (uy == 0 || (!uns && sy == -1)) break;
          r = uns ? static_cast<int64_t>(ux % uy) : sx % sy;
          break;
        case BinOpKind::Shiftlt:
          // Shift counts outside 0..63 leave the expression unfolded.
          if (sy < 0 || sy >= 64) break;
          r = static_cast<int64_t>(ux << sy);
          break;
        case BinOpKind::Shiftrt:
          if (sy < 0 || sy >= 64) break;
          r = uns ? static_cast<int64_t>(ux >> sy) : (sx >> sy);
          break;
        case BinOpKind::BAnd: r = static_cast<int64_t>(ux & uy); break;
        case BinOpKind::BOr: r = static_cast<int64_t>(ux | uy); break;
        case BinOpKind::BXor: r = static_cast<int64_t>(ux ^ uy); break;
        case BinOpKind::Lt: r = uns ? ux < uy : sx < sy; break;
        case BinOpKind::Gt: r = uns ? ux > uy : sx > sy; break;
        case BinOpKind::Le: r = uns ? ux <= uy : sx <= sy; break;
        case BinOpKind::Ge: r = uns ? ux >= uy : sx >= sy; break;
        case BinOpKind::Eq: r = ux == uy; break;
        case BinOpKind::Ne: r = ux != uy; break;
        case BinOpKind::LAnd: r = (ux != 0) && (uy != 0); break;
        case BinOpKind::LOr: r = (ux != 0) || (uy != 0); break;
        default: break;
      }
      if (r) return kinteger(rk, *r);
    }
    // A known left operand of && decides the result. 0 && b folds to 0, while a nonzero left
    // operand reduces the whole expression to b != 0.
    if (op == BinOpKind::LAnd && x) return *x == 0 ? kinteger(rk, 0) : BinOp(BinOpKind::Ne, b, zero(), t);
    // A nonzero left operand of || makes the result 1 whatever b is.
    if (op == BinOpKind::LOr && x && *x != 0) return kinteger(rk, 1);
  }
  // Adding or subtracting zero returns the left operand unchanged, including pointer arithmetic.
  // This happens only when its type already equals the result type, so no implicit conversion is
  // lost.
  auto y = isInteger(b);
  if (y && *y == 0 && (op == BinOpKind::PlusA || op == BinOpKind::MinusA || op == BinOpKind::PlusPI ||
                       op == BinOpKind::IndexPI || op == BinOpKind::MinusPI) &&
      typeEqual(typeOf(a), t))
    return a;
  return BinOp(op, a, b, t);
}

// Returns the same node when nothing changed, so callers can detect progress by comparing
// pointers. A null expression throws.
ExpPtr constFold(bool machdep, const ExpPtr& e) {
  if (!e) throw Error("constFold: missing expression");
  switch (e->kind) {
    case ExpKind::Const:
      // Char constants become int constants through signed char, matching isInteger.
      if (e->cst.kind == ConstKind::CChr) return integer(static_cast<signed char>(e->cst.chr));
      // An enum constant with a known value folds to that value.
      if (e->cst.kind == ConstKind::CEnum && e->cst.enumval) return constFold(machdep, e->cst.enumval);
      return e;
    case ExpKind::SizeOf:
    case ExpKind::AlignOf:
      if (machdep) {
        try {
          // Sizes and alignments are computed only when machdep is set. If computing them throws
          // an Error, the exception is swallowed and the sizeof or alignof node is kept.
          int n = e->kind == ExpKind::SizeOf ? sizeOf_int(e->t) : alignOf_int(e->t);
          return kinteger(ikind::IUInt, n);
        } catch (const Error&) {
        }
      }
      return e;
    // The operand is replaced by its type, so the result is a SizeOf node even when machdep is
    // off.
    case ExpKind::SizeOfE: return constFold(machdep, SizeOf(typeOf(e->e1)));
    case ExpKind::AlignOfE: return constFold(machdep, AlignOf(typeOf(e->e1)));
    case ExpKind::SizeOfStr:
      // The count includes the terminating null, so "ab" gives 3.
      if (machdep) return kinteger(ikind::IUInt, static_cast<int64_t>(e->str.size()) + 1);
      return e;
    case ExpKind::UnOp: {
      ExpPtr a = constFold(machdep, e->e1);
      auto x = isInteger(a);
      TypPtr rt = unrollType(e->t);
      if (x && (rt->kind == TypKind::TInt || rt->kind == TypKind::TEnum)) {
        ikind rk = kindOf(rt);
        switch (e->uop) {
          // Negation goes through unsigned arithmetic, so negating INT64_MIN does not overflow.
          case UnOpKind::Neg: return kinteger(rk, static_cast<int64_t>(0 - static_cast<uint64_t>(*x)));
          case UnOpKind::BNot: return kinteger(rk, ~*x);
          case UnOpKind::LNot: return kinteger(rk, *x == 0);
        }
      }
      // Negating a real constant whose result type is floating folds to a float of that kind.
      if (e->uop == UnOpKind::Neg && a->kind == ExpKind::Const && a->cst.kind == ConstKind::CReal && rt->kind == TypKind::TFloat)
        return kfloat(rt->fk, -a->cst.r);
      if (a == e->e1) return e;
      return UnOp(e->uop, a, e->t);
    }
    case ExpKind::BinOp: return constFoldBinOp(machdep, e->bop, e->e1, e->e2, e->t);
    case ExpKind::CastE: {
      ExpPtr a = constFold(machdep, e->e1);
      TypPtr rt = unrollType(e->t);
      auto x = isInteger(a);
      // Both constant and target are integral, so the value is simply rebuilt with the target
      // kind.
      if (x && a->kind == ExpKind::Const && (rt->kind == TypKind::TInt || rt->kind == TypKind::TEnum)) {
        TypPtr at = unrollType(typeOf(a));
        if (at->kind == TypKind::TInt || at->kind == TypKind::TEnum) return kinteger(kindOf(rt), *x);
      }
      if (a->kind == ExpKind::Const && (x || a->cst.kind == ConstKind::CReal)) {
        // Conversions of numbers from and to floating types, rounded as the machine does.
        // Larger integers are represented exactly as long double too.
        long double v = a->cst.kind == ConstKind::CReal ? a->cst.r
                        : isSignedKind(kindOf(typeOf(a))) ? static_cast<long double>(*x)
                                                          : static_cast<long double>(static_cast<uint64_t>(*x));
        // Any integer or real constant cast to a floating type becomes a float constant of the
        // target kind.
        if (rt->kind == TypKind::TFloat) return kfloat(rt->fk, v);
        // Only reals reach this branch, because x is absent. Integer-to-integer casts of constants
        // were handled above.
        if (!x && rt->kind == TypKind::TInt) {
          if (rt->ik == ikind::IBool) return kinteger(ikind::IBool, v != 0);
          // Toward zero; a value out of the kind's range stays a cast.
          long double t = std::trunc(v);
          int bits = 8 * bytesSizeOfInt(rt->ik);
          long double lo = isSignedKind(rt->ik) ? -std::ldexp(1.0L, bits - 1) : 0;
          // For a 32-bit signed kind the bounds are -2^31 and 2^31, so 3.9 gives 3, -2.5 gives -2
          // and 3e9 stays a cast.
          long double hi = std::ldexp(1.0L, isSignedKind(rt->ik) ? bits - 1 : bits);
          if (t >= lo && t < hi)
            return kinteger(rt->ik, t < 0 ? static_cast<int64_t>(t) : static_cast<int64_t>(static_cast<uint64_t>(t)));
        }
      }
      if (a == e->e1) return e;
      return CastE(e->t, a);
    }
    case ExpKind::Lval:
    case ExpKind::AddrOf:
    case ExpKind::StartOf: return e;
  }
  return e;
}

// ---------------------------------------------------------------------------------------
// Structural comparison

static int cmpInt(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Constants are ordered by constant kind first, then by content. Integers compare by ikind and
// then value, and reals by value and then fk. Two reals that are neither less nor greater, such as
// NaNs, fall through to the fk comparison.
static int compareConst(const constant& a, const constant& b) {
  if (a.kind != b.kind) return cmpInt(static_cast<int>(a.kind), static_cast<int>(b.kind));
  switch (a.kind) {
    case ConstKind::CInt64:
      if (int c = cmpInt(static_cast<int>(a.ik), static_cast<int>(b.ik))) return c;
      return cmpInt(a.i, b.i);
    case ConstKind::CStr:
    case ConstKind::CEnum: return a.s.compare(b.s) < 0 ? -1 : a.s == b.s ? 0 : 1;
    case ConstKind::CWStr: return a.ws < b.ws ? -1 : a.ws == b.ws ? 0 : 1;
    case ConstKind::CChr: return cmpInt(a.chr, b.chr);
    case ConstKind::CReal: return a.r < b.r ? -1 : a.r > b.r ? 1 : cmpInt(static_cast<int>(a.fk), static_cast<int>(b.fk));
  }
  return 0;
}

// Equal types compare 0. Otherwise the order comes from typeSig strings, with object address as
// the last resort, so that tie order holds only within one run.
static int compareTyp(const TypPtr& a, const TypPtr& b) {
  if (typeEqual(a, b)) return 0;
  std::string x = typeSig(a), y = typeSig(b);
  if (x != y) return x < y ? -1 : 1;
  return a.get() < b.get() ? -1 : 1;
}

int compareOffset(const OffsetPtr& a, const OffsetPtr& b) {
  if (a->kind != b->kind) return cmpInt(static_cast<int>(a->kind), static_cast<int>(b->kind));
  switch (a->kind) {
    case OffsetKind::NoOffset: return 0;
    case OffsetKind::Field:
      // Fields are compared by identity. std::less gives a total order over the pointers.
      if (a->field != b->field) return std::less<fieldinfo*>()(a->field, b->field) ? -1 : 1;
      return compareOffset(a->next, b->next);
    case OffsetKind::Index:
      if (int c = compareExp(a->index, b->index)) return c;
      return compareOffset(a->next, b->next);
  }
  return 0;
}

int compareLval(const LvalPtr& a, const LvalPtr& b) {
  if (a == b) return 0;
  if (a->host != b->host) return cmpInt(static_cast<int>(a->host), static_cast<int>(b->host));
  if (a->host == LhostKind::Var) {
    // Distinct variables are ordered by vid, or by address when their vids are equal.
    if (a->var != b->var) return cmpInt(a->var->vid, b->var->vid) ? cmpInt(a->var->vid, b->var->vid) : (a->var < b->var ? -1 : 1);
  } else if (int c = compareExp(a->mem, b->mem)) {
    return c;
  }
  return compareOffset(a->off, b->off);
}

// Identical pointers short-circuit to 0, and differing expression kinds are ordered by kind.
// Within a kind, unary and binary operators compare operands before their types, while casts
// compare their type first.
int compareExp(const ExpPtr& a, const ExpPtr& b) {
  if (a == b) return 0;
  if (a->kind != b->kind) return cmpInt(static_cast<int>(a->kind), static_cast<int>(b->kind));
  switch (a->kind) {
    case ExpKind::Const: return compareConst(a->cst, b->cst);
    case ExpKind::Lval:
    case ExpKind::AddrOf:
    case ExpKind::StartOf: return compareLval(a->lv, b->lv);
    case ExpKind::SizeOf:
    case ExpKind::AlignOf: return compareTyp(a->t, b->t);
    case ExpKind::SizeOfE:
    case ExpKind::AlignOfE: return compareExp(a->e1, b->e1);
    case ExpKind::SizeOfStr: return a->str == b->str ? 0 : a->str < b->str ? -1 : 1;
    case ExpKind::UnOp:
      if (a->uop != b->uop) return cmpInt(static_cast<int>(a->uop), static_cast<int>(b->uop));
      if (int c = compareExp(a->e1, b->e1)) return c;
      return compareTyp(a->t, b->t);
    case ExpKind::BinOp:
      if (a->bop != b->bop) return cmpInt(static_cast<int>(a->bop), static_cast<int>(b->bop));
      if (int c = compareExp(a->e1, b->e1)) return c;
      if (int c = compareExp(a->e2, b->e2)) return c;
      return compareTyp(a->t, b->t);
    case ExpKind::CastE:
      if (int c = compareTyp(a->t, b->t)) return c;
      return compareExp(a->e1, b->e1);
  }
  return 0;
}

// Structural equality: distinct nodes with the same shape, constants and types are equal.
bool expEqual(const ExpPtr& a, const ExpPtr& b) { return compareExp(a, b) == 0; }
bool lvalEqual(const LvalPtr& a, const LvalPtr& b) { return compareLval(a, b) == 0; }

}  // namespace cil
