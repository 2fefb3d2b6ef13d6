#pragma once
// Helpers for the tests of the IL layer: parse C text, find functions, print without
// line directives.

#include <sstream>
#include <string>
#include <vector>

#include "frontend/cil/cil.h"

namespace cil_test {

inline cil::FilePtr parse(const std::string& code, const std::string& name = "t.c") { return cil::Frontc::parseString(code, name); }

inline cil::FundecPtr fun(const cil::file& f, const std::string& name) {
  for (const cil::GlobalPtr& g : f.globals)
    if (g->kind == cil::GlobalKind::GFun && g->fd->svar->vname == name) return g->fd;
  return nullptr;
}

// The clean-up passes over a whole file: unused temporaries, one return per function with
// its CFG prepared and numbered, then dead code.
inline void cleanUp(cil::file& f) {
  cil::Rmtmps::removeUnusedTemps(f);
  for (auto& fd : cil::fundecsOf(f)) {
    cil::Oneret::oneret(*fd);
    cil::prepareCFG(*fd);
    cil::computeCFGInfo(*fd, false);
  }
  cil::Deadcodeelim::dce(f);
}

// The C text of a file, without line directives.
inline std::string print(const cil::file& f) {
  auto save = cil::lineDirectiveStyle;
  cil::lineDirectiveStyle.reset();
  std::ostringstream os;
  cil::dumpFile(cil::defaultCilPrinter, os, "", f);
  cil::lineDirectiveStyle = save;
  return os.str();
}

// The body of a function, one trimmed line per entry.
inline std::vector<std::string> bodyLines(const cil::fundec& fd) {
  std::istringstream is(cil::d_block(fd.sbody));
  std::vector<std::string> r;
  std::string l;
  while (std::getline(is, l)) {
    size_t a = l.find_first_not_of(' ');
    if (a == std::string::npos) continue;
    r.push_back(l.substr(a));
  }
  return r;
}

// Every instruction of a function, printed, in order.
inline void instrTexts(const cil::BlockPtr& b, std::vector<std::string>& out) {
  for (auto& s : b->bstmts) {
    if (s->skind == cil::StmtKind::Instr)
      for (auto& i : s->instrs) out.push_back(cil::d_instr(i));
    if (s->b1) instrTexts(s->b1, out);
    if (s->b2) instrTexts(s->b2, out);
  }
}

inline std::vector<std::string> instrs(const cil::fundec& fd) {
  std::vector<std::string> r;
  instrTexts(fd.sbody, r);
  return r;
}

inline std::vector<std::string> localNames(const cil::fundec& fd) {
  std::vector<std::string> r;
  for (auto& v : fd.slocals) r.push_back(v->vname);
  return r;
}

// Runs `gcc -m32 -fsyntax-only` on the text; returns its diagnostics ("" when accepted).
std::string gccCheck(const std::string& text, const std::string& tag);

}  // namespace cil_test
