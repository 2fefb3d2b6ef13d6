#include "frontend/Flatten.h"

#include "frontend/Failure.h"

namespace frontend {

cil::visitAction<cil::LvalPtr> countMallocCalls::vlval(const cil::LvalPtr& lv) {
  if (lv->host == cil::LhostKind::Var) {
    if (lv->var->vname == "malloc") ++counter_;
    return cil::SkipChildren;
  }
  return cil::DoChildren;
}

std::string flatten_exp(const cil::ExpPtr&) { throw NotFound(); }

std::string flatten_offset(const cil::OffsetPtr& off) {
  switch (off->kind) {
    case cil::OffsetKind::NoOffset:
      return "";
    case cil::OffsetKind::Field:
      return "_" + off->field->fname + flatten_offset(off->next);
    case cil::OffsetKind::Index:
      break;
  }
  throw NotFound();
}

std::string flatten_lhost(const cil::LvalPtr& lv) {
  if (lv->host == cil::LhostKind::Var) return lv->var->vname;
  if (lv->mem->kind == cil::ExpKind::Lval) return flatten_lval(lv->mem->lv);
  return flatten_exp(lv->mem);
}

std::string flatten_lval(const cil::LvalPtr& lv) {
  if (cil::typeOfLval(lv)->kind == cil::TypKind::TArray) throw NotFound();
  std::string host = flatten_lhost(lv);
  return host + flatten_offset(lv->off);
}

cil::visitAction<cil::LvalPtr> flattenCompoundExpVisitor::vlval(const cil::LvalPtr& lv) {
  if (lv->off->kind != cil::OffsetKind::Field) return cil::SkipChildren;
  try {
    std::string name = flatten_lval(lv);
    return cil::ChangeTo(cil::var(cil::makeVarinfo(true, name, cil::intType)));
  } catch (const NotFound&) {
    return cil::SkipChildren;
  }
}

bool should_flatten(cil::file& f) {
  int counter = 0;
  {
    countMallocCalls v(counter);
    cil::visitCilFile(v, f);
  }
  if (counter == 1) return true;
  if (counter != 2) return false;
  for (const cil::FundecPtr& fd : cil::fundecsOf(f)) {
    counter = 0;
    countMallocCalls v(counter);
    cil::visitCilFunction(v, fd);
    if (counter == 2) return true;
  }
  return false;
}

}  // namespace frontend
