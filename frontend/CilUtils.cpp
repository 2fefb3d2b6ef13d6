/*
 * Answers small questions about a parsed file. It collects the file's function and variable
 * definitions by scanning its globals from last to first, tests whether a type is scalar or a
 * pointer, tests whether a callee never returns, looks for any use of the global main, and tests
 * whether a goto target is an error label.
 */
#include "frontend/CilUtils.h"

namespace frontend {

std::vector<cil::FundecPtr> fundecs_of_file(const cil::file& f) {
  std::vector<cil::FundecPtr> r;
  // Walking backwards yields reverse file order: globals f (function), x (variable), g (function)
  // give [g, f].
  for (auto it = f.globals.rbegin(); it != f.globals.rend(); ++it)
    if ((*it)->kind == cil::GlobalKind::GFun) r.push_back((*it)->fd);
  return r;
}

std::vector<cil::VarinfoPtr> vars_of_file(const cil::file& f) {
  std::vector<cil::VarinfoPtr> r;
  for (auto it = f.globals.rbegin(); it != f.globals.rend(); ++it)
    if ((*it)->kind == cil::GlobalKind::GVar) r.push_back((*it)->var);
  return r;
}

bool is_scalar_or_ptr(const cil::TypPtr& t) {
  switch (cil::unrollType(t)->kind) {
    case cil::TypKind::TInt:
    case cil::TypKind::TFloat:
    case cil::TypKind::TPtr:
    case cil::TypKind::TEnum:
      return true;
    default:
      return false;
  }
}

bool is_noreturn(const cil::varinfo& fn) {
  for (const cil::attribute& a : fn.vattr)
    if (a.name == "noreturn") return true;
  return fn.vname == "abort" || fn.vname == "exit" || fn.vname == "_Exit" || fn.vname == "__assert_fail";
}

bool main_is_named(const cil::file& f) {
  class mainUse : public cil::nopCilVisitor {
   public:
    cil::visitAction<cil::VarinfoPtr> vvrbl(const cil::VarinfoPtr& v) override {
      // Only a global named main sets the flag; a local variable called main does not.
      if (v->vglobal && v->vname == "main") named = true;
      return cil::SkipChildren;
    }
    bool named = false;
  } v;
  for (const cil::GlobalPtr& g : f.globals) {
    if (g->kind == cil::GlobalKind::GFun) cil::visitCilBlock(v, g->fd->sbody);
    if (g->kind == cil::GlobalKind::GVar && g->vinit) cil::visitCilInit(v, g->vinit);
  }
  return v.named;
}

bool is_error_label(const cil::stmt* target) {
  // Only the first label counts: a statement labelled L and then ERROR is not an error location.
  return target && !target->labels.empty() && target->labels.front().kind == cil::LabelKind::Label &&
         target->labels.front().name == "ERROR";
}

}  // namespace frontend
