#include "frontend/NumPtr.h"

#include "frontend/Failure.h"

namespace frontend {

namespace {

bool is_num(const cil::TypPtr& t) { return t->kind == cil::TypKind::TInt || t->kind == cil::TypKind::TFloat; }

cil::visitAction<cil::ExpPtr> const_filter(const cil::constant& c) {
  switch (c.kind) {
    case cil::ConstKind::CInt64:
    case cil::ConstKind::CChr:
    case cil::ConstKind::CReal:
      return cil::SkipChildren;
    default:
      throw Exp_unk_visited();
  }
}

cil::visitAction<cil::ExpPtr> exp_filter(const cil::ExpPtr& e) {
  switch (e->kind) {
    case cil::ExpKind::Lval:
    case cil::ExpKind::UnOp:
    case cil::ExpKind::BinOp:
    case cil::ExpKind::AddrOf:
      return cil::DoChildren;
    case cil::ExpKind::Const:
      KAVLO_ASSERT(false);
    default:
      throw Exp_unk_visited();
  }
  return cil::DoChildren;
}

bool plain_var(const cil::LvalPtr& lv) {
  return lv->host == cil::LhostKind::Var && lv->off->kind == cil::OffsetKind::NoOffset;
}

cil::visitAction<cil::LvalPtr> simple_lval_filter(const cil::LvalPtr& lv) {
  if (plain_var(lv)) return cil::SkipChildren;
  if (lv->host == cil::LhostKind::Mem && lv->off->kind == cil::OffsetKind::NoOffset &&
      lv->mem->kind == cil::ExpKind::Lval && plain_var(lv->mem->lv))
    return cil::SkipChildren;
  throw Exp_unk_visited();
}

}  // namespace

bool type_filter(const cil::TypPtr& t0) {
  cil::TypPtr t = cil::unrollType(t0);
  if (is_num(t)) return true;
  return t->kind == cil::TypKind::TPtr && is_num(t->base);
}

bool exp_checker(const cil::ExpPtr& e) {
  static const ExpCheck check = mk_exp_checker(const_filter, simple_lval_filter, exp_filter);
  return check(e);
}

void to_numptr_file(cil::file& f) {
  cil::ExpPtr e = mk_havoc_lval_exp(f, "NONDET", cil::intType);
  file_havoc_data(f, e, exp_checker, type_filter);
}

void print_numptr_file(std::ostream& out, const cil::file& f) {
  cil::lineDirectiveStyle = std::nullopt;
  cil::dumpFile(cil::defaultCilPrinter, out, "", f);
}

}  // namespace frontend
