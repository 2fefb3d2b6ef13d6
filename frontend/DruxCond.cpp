/*
 * Normalises conditions. push_negation drives logical negation down to comparisons.
 * distribute_conjunction expands a condition into a list of conjunctions, one per disjunct.
 * count_disjuncts predicts that list's length, capped at cap + 1. conjuncts_of splits a
 * conjunction into its parts.
 */
#include "frontend/DruxCond.h"

#include "frontend/DruxExp.h"

#include <algorithm>

namespace frontend {

namespace {

using cil::BinOpKind;

bool flip(BinOpKind op, BinOpKind& out) {
  switch (op) {
    case BinOpKind::Lt: out = BinOpKind::Ge; return true;
    case BinOpKind::Gt: out = BinOpKind::Le; return true;
    case BinOpKind::Le: out = BinOpKind::Gt; return true;
    case BinOpKind::Ge: out = BinOpKind::Lt; return true;
    case BinOpKind::Eq: out = BinOpKind::Ne; return true;
    case BinOpKind::Ne: out = BinOpKind::Eq; return true;
    default: return false;
  }
}

}  // namespace

cil::ExpPtr push_negation(bool negated, const cil::ExpPtr& e) {
  if (e->kind == cil::ExpKind::UnOp && e->uop == cil::UnOpKind::LNot) return push_negation(!negated, e->e1);
  // A floating value converted to an integer is truncated toward zero (0.5 becomes 0):
  // that cast stays, and the condition tests the integer it gives.
  if (e->kind == cil::ExpKind::CastE && !is_truncating_cast(e)) return push_negation(negated, e->e1);
  if (e->kind == cil::ExpKind::BinOp) {
    BinOpKind flipped;
    if (flip(e->bop, flipped)) return negated ? cil::BinOp(flipped, e->e1, e->e2, e->t) : e;
    if (e->bop == BinOpKind::LAnd || e->bop == BinOpKind::LOr) {
      // Negating && gives || of negated parts: !(a < b && c) becomes a >= b || c == 0.
      bool conj = (e->bop == BinOpKind::LAnd) != negated;
      return cil::BinOp(conj ? BinOpKind::LAnd : BinOpKind::LOr, push_negation(negated, e->e1),
                        push_negation(negated, e->e2), cil::intType);
    }
  }
  // Any other value is compared with zero: x gives x != 0, !x gives x == 0.
  return cil::BinOp(negated ? BinOpKind::Eq : BinOpKind::Ne, e, cil::zero(), cil::intType);
}

std::vector<cil::ExpPtr> distribute_conjunction(const cil::ExpPtr& e) {
  if (e->kind == cil::ExpKind::BinOp) {
    switch (e->bop) {
      case BinOpKind::Ne:
        // a != b gives [a < b, a > b].
        return {cil::BinOp(BinOpKind::Lt, e->e1, e->e2, cil::intType), cil::BinOp(BinOpKind::Gt, e->e1, e->e2, cil::intType)};
      case BinOpKind::LOr: {
        std::vector<cil::ExpPtr> r = distribute_conjunction(e->e1);
        for (cil::ExpPtr& x : distribute_conjunction(e->e2)) r.push_back(std::move(x));
        return r;
      }
      case BinOpKind::LAnd: {
        std::vector<cil::ExpPtr> r;
        std::vector<cil::ExpPtr> bs = distribute_conjunction(e->e2);
        for (const cil::ExpPtr& x : distribute_conjunction(e->e1))
          for (const cil::ExpPtr& y : bs) r.insert(r.begin(), cil::BinOp(BinOpKind::LAnd, x, y, cil::intType));
        return r;
      }
      default:
        break;
    }
  }
  return {e};
}

size_t count_disjuncts(const cil::ExpPtr& e, size_t cap, DisjunctCounts* memo) {
  if (e->kind != cil::ExpKind::BinOp) return 1;
  if (memo) {
    auto known = memo->find(e.get());
    if (known != memo->end()) return known->second;
  }
  size_t n = 1;
  switch (e->bop) {
    case BinOpKind::Ne:
      n = std::min<size_t>(2, cap + 1);
      break;
    case BinOpKind::LOr:
      n = std::min(count_disjuncts(e->e1, cap, memo) + count_disjuncts(e->e2, cap, memo), cap + 1);
      break;
    case BinOpKind::LAnd: {
      size_t a = count_disjuncts(e->e1, cap, memo);
      size_t b = count_disjuncts(e->e2, cap, memo);
      // Comparing a with (cap+1)/b avoids an overflowing product, and every count is at least 1,
      // so b is never zero. With cap 10, a = 4, b = 3: 11/3 = 3 < 4, so the result is 11.
      n = a > (cap + 1) / b ? cap + 1 : std::min(a * b, cap + 1);
      break;
    }
    default:
      break;
  }
  // Keyed by node address, so a shared subexpression is counted once; stored counts depend on cap,
  // so a memo serves one cap only.
  if (memo) memo->emplace(e.get(), n);
  return n;
}

namespace {

void collect_conjuncts(const cil::ExpPtr& e, std::vector<cil::ExpPtr>& out) {
  if (e->kind == cil::ExpKind::BinOp && e->bop == BinOpKind::LAnd) {
    collect_conjuncts(e->e1, out);
    collect_conjuncts(e->e2, out);
    return;
  }
  out.push_back(e);
}

}  // namespace

std::vector<cil::ExpPtr> conjuncts_of(const cil::ExpPtr& e) {
  std::vector<cil::ExpPtr> r;
  collect_conjuncts(e, r);
  return r;
}

}  // namespace frontend
