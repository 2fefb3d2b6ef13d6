#pragma once
// Helpers for the tests of the IL layer: parse C text, find functions, print without
// line directives.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A C program built by `gcc -m32` in dir and run (for at most 20 seconds) with the
// environment assignments `env` (such as "A=1 B=2"): its exit status and what it printed;
// status -1 when it does not build.
struct Run {
  int status = -1;
  std::string output;
};
// How this machine runs a program built by `gcc -m32`: directly, or under qemu-i386 on a
// kernel that does not execute 32-bit x86 programs (scripts/setup.sh installs qemu-user).
// Decided once, by building and running a probe in dir.
inline const std::string& runner32(const std::filesystem::path& dir) {
  static const std::string runner = [&dir] {
    std::filesystem::path src = dir / "runner32.c", exe = dir / "runner32";
    {
      std::ofstream o(src);
      o << "int main(void) { return sizeof(void *) == 4 ? 7 : 1; }\n";
    }
    std::string cc = "gcc -m32 -o '" + exe.string() + "' '" + src.string() + "' > /dev/null 2>&1";
    if (std::system(cc.c_str()) != 0) return std::string();
    for (std::string r : {"", "qemu-i386 "}) {
      int rc = std::system((r + "'" + exe.string() + "' > /dev/null 2>&1").c_str());
      if (WIFEXITED(rc) && WEXITSTATUS(rc) == 7) return r;
    }
    return std::string();
  }();
  return runner;
}

inline Run gccRun(const std::filesystem::path& dir, const std::string& name, const std::string& code, const std::string& env = "") {
  Run r;
  std::filesystem::path src = dir / (name + ".c"), exe = dir / name, out = dir / (name + ".out");
  {
    std::ofstream o(src);
    o << code;
  }
  std::string cc = "gcc -m32 -w -o '" + exe.string() + "' '" + src.string() + "' > /dev/null 2>&1";
  if (std::system(cc.c_str()) != 0) return r;
  std::string run = env + " timeout 20 " + runner32(dir) + "'" + exe.string() + "' > '" + out.string() + "' 2>&1";
  int rc = std::system(run.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
  std::ifstream in(out);
  r.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

}  // namespace cil_test
