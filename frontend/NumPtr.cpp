#include "frontend/NumPtr.h"

#include "frontend/Failure.h"

#include <set>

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

namespace {

using VarSet = std::set<const cil::varinfo*>;

// The variables whose declarations the reduced file keeps: the global variable
// definitions, formals and locals that pass the type test, and the defined functions.
VarSet kept_declarations(const cil::file& f) {
  VarSet s;
  auto add = [&](const cil::VarinfoPtr& v) {
    if (type_filter(v->vtype)) s.insert(v.get());
  };
  for (const cil::GlobalPtr& g : f.globals) {
    if (g->kind == cil::GlobalKind::GVar) add(g->var);
    if (g->kind != cil::GlobalKind::GFun) continue;
    s.insert(g->fd->svar.get());
    for (auto& v : g->fd->sformals) add(v);
    for (auto& v : g->fd->slocals) add(v);
  }
  return s;
}

// For an expression that exp_checker accepts: every variable in it is declared.
bool declared_only(const cil::ExpPtr& e, const VarSet& kept) {
  switch (e->kind) {
    case cil::ExpKind::Lval:
    case cil::ExpKind::AddrOf: {
      const cil::LvalPtr& lv = e->lv;
      if (lv->host == cil::LhostKind::Var) return kept.count(lv->var.get()) > 0;
      return declared_only(lv->mem, kept);
    }
    case cil::ExpKind::UnOp:
      return declared_only(e->e1, kept);
    case cil::ExpKind::BinOp:
      return declared_only(e->e1, kept) && declared_only(e->e2, kept);
    default:
      return true;
  }
}

// Finds what a global initialiser needs that the reduced file does not declare.
class undeclaredVisitor : public cil::nopCilVisitor {
 public:
  explicit undeclaredVisitor(const VarSet& kept) : kept_(kept) {}
  bool found = false;
  cil::visitAction<cil::VarinfoPtr> vvrbl(const cil::VarinfoPtr& v) override {
    if (!kept_.count(v.get()) && !cil::isFunctionType(v->vtype)) found = true;
    return cil::SkipChildren;
  }
  cil::visitAction<cil::ExpPtr> vexpr(const cil::ExpPtr& e) override {
    if (e->kind == cil::ExpKind::Const && e->cst.kind == cil::ConstKind::CEnum) found = true;
    return cil::DoChildren;
  }

 private:
  const VarSet& kept_;
};

}  // namespace

void to_numptr_file(cil::file& f) {
  cil::ExpPtr e = mk_havoc_lval_exp(f, "NONDET", cil::intType);
  // Variables whose declarations are dropped must not be printed either: an expression
  // that mentions one is rejected like any other value the reduction cannot keep.
  const VarSet kept = kept_declarations(f);
  ExpCheck check = [&kept](const cil::ExpPtr& x) { return exp_checker(x) && declared_only(x, kept); };
  file_havoc_data(f, e, check, type_filter);
  // An initialiser must stay a constant expression, so one that mentions something the
  // file no longer declares is dropped rather than replaced.
  for (const cil::GlobalPtr& g : f.globals) {
    if (g->kind != cil::GlobalKind::GVar || !g->vinit) continue;
    undeclaredVisitor v(kept);
    cil::visitCilInit(v, g->vinit);
    if (v.found) g->vinit = nullptr;
  }
}

void print_numptr_file(std::ostream& out, const cil::file& f) {
  cil::lineDirectiveStyle = std::nullopt;
  cil::dumpFile(cil::defaultCilPrinter, out, "", f);
}

}  // namespace frontend
