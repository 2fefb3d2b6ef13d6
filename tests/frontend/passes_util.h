#pragma once
// Helpers for the tests of kavlo's passes: parse C text, find functions, walk statements.

#include "frontend/cil/cil.h"

#include <functional>
#include <string>
#include <vector>

namespace passes_test {

inline cil::FilePtr parse(const std::string& code) { return cil::Frontc::parseString(code, "t.c"); }

inline cil::FundecPtr find_fun(const cil::file& f, const std::string& name) {
  for (const cil::GlobalPtr& g : f.globals)
    if (g->kind == cil::GlobalKind::GFun && g->fd->svar->vname == name) return g->fd;
  return nullptr;
}

// Every statement of a block, a statement before those nested in it.
inline void walk(const cil::BlockPtr& b, const std::function<void(const cil::StmtPtr&)>& fn) {
  if (!b) return;
  for (const cil::StmtPtr& s : b->bstmts) {
    fn(s);
    walk(s->b1, fn);
    if (s->skind == cil::StmtKind::If) walk(s->b2, fn);
  }
}

inline std::vector<cil::InstrPtr> all_instrs(const cil::BlockPtr& b) {
  std::vector<cil::InstrPtr> r;
  walk(b, [&](const cil::StmtPtr& s) {
    if (s->skind == cil::StmtKind::Instr) r.insert(r.end(), s->instrs.begin(), s->instrs.end());
  });
  return r;
}

inline int count_kind(const cil::BlockPtr& b, cil::StmtKind k) {
  int n = 0;
  walk(b, [&](const cil::StmtPtr& s) { n += s->skind == k; });
  return n;
}

// The text without blanks, so that checks do not depend on the printer's spacing.
inline std::string squash(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n') r += c;
  return r;
}

}  // namespace passes_test
