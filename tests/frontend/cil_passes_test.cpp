// The library passes: removal of unused temporaries and definitions, use/def sets,
// dead-code elimination (soundness first) and the points-to analysis.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "tests/frontend/cil_util.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> globalNames(const cil::file& f) {
  std::vector<std::string> r;
  for (auto& g : f.globals) {
    switch (g->kind) {
      case cil::GlobalKind::GFun: r.push_back("fun " + g->fd->svar->vname); break;
      case cil::GlobalKind::GVar: r.push_back("var " + g->var->vname); break;
      case cil::GlobalKind::GVarDecl: r.push_back("decl " + g->var->vname); break;
      case cil::GlobalKind::GType: r.push_back("type " + g->tinfo->tname); break;
      case cil::GlobalKind::GCompTag: r.push_back("struct " + g->comp->cname); break;
      default: r.push_back("other"); break;
    }
  }
  return r;
}

TEST(CilRmtmps, RemovesWhatNoRootReaches) {
  auto f = cil_test::parse(
      "typedef int unused_t; typedef int used_t; struct S { used_t a; }; struct T { int b; };\n"
      "int unusedDecl(int); int usedDecl(int);\n"
      "static int helper(int x) { return x; } static int dead(int x) { return x; }\n"
      "static int sv = 1; static int sdead = 2; int pub = 3;\n"
      "int main(void) { int unusedLocal; int t = usedDecl(sv); struct S s; s.a = helper(t); return s.a; }\n");
  cil::Rmtmps::removeUnusedTemps(*f);
  EXPECT_THAT(globalNames(*f), ElementsAre("type used_t", "struct S", "decl usedDecl", "fun helper", "var sv", "var pub", "fun main"));
  EXPECT_THAT(cil_test::localNames(*cil_test::fun(*f, "main")), ElementsAre("t", "s"));
}

TEST(CilRmtmps, KeepsTemporariesThatAreUsedAndDropsOthers) {
  auto f = cil_test::parse("int g(void); int main(void) { int x; g(); x = g() + 1; return x; }");
  auto fd = cil_test::fun(*f, "main");
  fd->slocals.push_back(cil::makeVarinfo(false, "tmp___9", cil::intType));
  cil::Rmtmps::removeUnusedTemps(*f);
  EXPECT_THAT(cil_test::localNames(*fd), ElementsAre("x", "tmp"));
}

TEST(CilUsedef, DeepUseAndDefSets) {
  auto f = cil_test::parse(
      "int g(int);\n"
      "void f(int a, int b, int *p) { int c; int d; if (a > 0) { c = b + 1; *p = c; } else { d = g(a); } }\n");
  auto fd = cil_test::fun(*f, "f");
  auto& ifs = fd->sbody->bstmts.front();
  ASSERT_EQ(ifs->skind, cil::StmtKind::If);
  auto [uses, defs] = cil::Usedef::computeDeepUseDefStmtKind(*ifs);
  auto names = [](const cil::Usedef::VarSet& s) {
    std::set<std::string> r;
    for (auto* v : s) r.insert(v->vname);
    return r;
  };
  EXPECT_EQ(names(uses), (std::set<std::string>{"a", "b", "c", "p", "g"}));
  EXPECT_EQ(names(defs), (std::set<std::string>{"c", "d"}));
}

std::string dceText(const std::string& code, const std::string& fn) {
  auto f = cil_test::parse(code);
  for (auto& fd : cil::fundecsOf(*f)) {
    cil::prepareCFG(*fd);
    cil::computeCFGInfo(*fd, false);
  }
  cil::Deadcodeelim::dce(*f);
  std::string r;
  for (auto& i : cil_test::instrs(*cil_test::fun(*f, fn))) r += i + "\n";
  return r;
}

TEST(CilDce, RemovesAssignmentsWhoseValueNoPathUses) {
  std::string t = dceText("int f(int a) { int x; int y; x = 1; x = a + 2; y = 5; return x; }", "f");
  EXPECT_EQ(t, "x = a + 2;\n");
}

TEST(CilDce, KeepsWhatSomePathReads) {
  std::string t = dceText(
      "int n(void);\n"
      "int f(int a) { int x = 0; int s = 0; while (a > 0) { s = s + x; x = a; a--; } if (n()) x = 3; return s + x; }",
      "f");
  EXPECT_THAT(t, HasSubstr("x = 0;"));
  EXPECT_THAT(t, HasSubstr("x = a;"));
  EXPECT_THAT(t, HasSubstr("x = 3;"));
  EXPECT_THAT(t, HasSubstr("s += x;"));
}

TEST(CilDce, NeverTouchesAddressTakenGlobalOrPartialWrites) {
  std::string t = dceText(
      "int g; void use(int *); struct P { int a; int b; };\n"
      "int f(void) { int x; int y; struct P p; int *q = &x; x = 1; y = 2; g = 3; y = 4; p.a = 1; p.b = 2; use(q); return p.a + y; }",
      "f");
  EXPECT_THAT(t, HasSubstr("x = 1;"));   // x's address is taken
  EXPECT_THAT(t, HasSubstr("g = 3;"));   // a global
  EXPECT_THAT(t, Not(HasSubstr("y = 2;")));
  EXPECT_THAT(t, HasSubstr("y = 4;"));
  EXPECT_THAT(t, HasSubstr("p.a = 1;"));
  EXPECT_THAT(t, HasSubstr("p.b = 2;"));  // part of a variable: kept
  EXPECT_THAT(t, HasSubstr("use(q);"));
}

// Removing a dead assignment can kill the ones that fed it, across statements and
// branches; an update that only feeds itself around a loop stays, since the loop reads it.
TEST(CilDce, DeadChainsGoAcrossStatementsAndLoopsKeepWhatTheyRead) {
  std::string t = dceText(
      "int f(int x) { int y = 0; int z = 0; int w = 0; int d;\n"
      "  if (x > 0) y = y + 1; w = w + 1; if (x > 1) y = y + 1; w = w + 1;\n"
      "  d = w; if (x > 2) y = y + 1; d = d + 1;\n"
      "  while (x > 3) { z = z + 1; x--; }\n"
      "  return y; }",
      "f");
  EXPECT_EQ(t, "y = 0;\nz = 0;\ny ++;\ny ++;\ny ++;\nz ++;\nx --;\n");
}

// Liveness has to reach through every level of a loop nest: a value read after the nest
// or by an outer loop's test is live in the innermost body; one read by nothing is not.
TEST(CilDce, LivenessCrossesEveryLevelOfNestedLoops) {
  std::string t = dceText(
      "int f(int a, int b) { int x = 0; int d = 0;\n"
      "  while (b > 0) { while (a > 1) { while (a > 2) { x = a; d = a; b = a - 3; a--; } a--; } b--; }\n"
      "  return x; }",
      "f");
  EXPECT_EQ(t, "x = 0;\nx = a;\nb = a - 3;\na --;\na --;\nb --;\n");
}

TEST(CilDce, CallsStayEvenWhenTheirResultIsDead) {
  std::string t = dceText("int g(void); void f(void) { int x; x = g(); x = g(); }", "f");
  EXPECT_EQ(t, "x = g();\nx = g();\n");
}

const char* kFunPtrs =
    "int inc(int x) { return x + 1; }\n"
    "int dec(int x) { return x - 1; }\n"
    "int twice(int x, int y) { return x * y; }\n"
    "struct Ops { int (*op)(int); };\n"
    "int (*table[2])(int) = { inc, 0 };\n"
    "int apply(int (*f)(int), int v) { return f(v); }\n"
    "int (*pick(int c))(int) { if (c) return inc; return dec; }\n"
    "int main(int c) {\n"
    "  int (*fp)(int);\n"
    "  struct Ops o;\n"
    "  int (*q)(int, int) = twice;\n"
    "  fp = c ? dec : 0;\n"
    "  o.op = pick(c);\n"
    "  return fp(1) + o.op(2) + apply(inc, 3) + table[0](4) + q(1, 2);\n"
    "}\n";

// The names of what the local or formal `name` of function `fn` may point to.
std::vector<std::string> localTargets(const cil::file& f, const std::string& fn, const std::string& name) {
  std::vector<std::string> r;
  const cil::FundecPtr fd = cil_test::fun(f, fn);
  for (const auto* vs : {&fd->sformals, &fd->slocals})
    for (const cil::VarinfoPtr& l : *vs)
      if (l->vname == name)
        for (const cil::VarinfoPtr& t : cil::Ptranal::resolve_exp(cil::evar(l))) r.push_back(t->vname);
  return r;
}

std::vector<std::string> callTargets(const cil::file& f, const std::string& fn) {
  std::vector<std::string> r;
  std::function<void(const cil::BlockPtr&)> go = [&](const cil::BlockPtr& b) {
    if (!b) return;
    for (auto& s : b->bstmts) {
      if (s->skind == cil::StmtKind::Instr)
        for (auto& i : s->instrs)
          if (i->kind == cil::InstrKind::Call && i->e->kind == cil::ExpKind::Lval && i->e->lv->host == cil::LhostKind::Mem) {
            std::string t = cil::d_exp(i->e->lv->mem) + ":";
            for (auto& c : cil::Ptranal::resolve_funptr(i->e->lv->mem)) t += " " + c->svar->vname;
            r.push_back(t);
          }
      go(s->b1);
      go(s->b2);
    }
  };
  go(cil_test::fun(f, fn)->sbody);
  return r;
}

TEST(CilPtranal, FunctionPointerCandidates) {
  auto f = cil_test::parse(kFunPtrs);
  cil::Ptranal::analyze_file(*f);
  std::ostringstream report;
  cil::Ptranal::compute_results(true, report);
  EXPECT_THAT(callTargets(*f, "main"), ElementsAre("fp: dec", "o.op: inc dec", "table[0]: inc", "q: twice"));
  EXPECT_THAT(callTargets(*f, "apply"), ElementsAre("f: inc"));
  std::string r = report.str();
  EXPECT_EQ(r.rfind("Computing points-to sets...\n", 0), 0u);
  EXPECT_THAT(r, HasSubstr("main::fp -> {dec}"));
  EXPECT_THAT(r, HasSubstr("apply::f -> {inc}"));
  EXPECT_THAT(r, HasSubstr("Points-to sets: "));
  std::ostringstream quiet;
  cil::Ptranal::compute_results(false, quiet);
  EXPECT_EQ(quiet.str(), "");
}

TEST(CilPtranal, PointersThroughMemory) {
  auto f = cil_test::parse(
      "int a(void) { return 1; } int b(void) { return 2; }\n"
      "int main(void) { int (*fp)(void) = a; int (**pp)(void) = &fp; *pp = b; return fp(); }\n");
  cil::Ptranal::analyze_file(*f);
  // Without compute_results the queries solve on demand.
  EXPECT_THAT(callTargets(*f, "main"), ElementsAre("fp: a b"));
}

TEST(CilPtranal, AllocatedBlocksCarryFunctionPointers) {
  auto f = cil_test::parse(
      "typedef unsigned int size_t; void *malloc(size_t);\n"
      "struct Ops { int (*op)(int); };\n"
      "int inc(int x) { return x + 1; } int dec(int x) { return x - 1; }\n"
      "int main(int c) { struct Ops *a = malloc(sizeof *a); struct Ops *b = malloc(sizeof *b);\n"
      "  a->op = inc; b->op = dec; return a->op(1) + b->op(2); }\n");
  cil::Ptranal::analyze_file(*f);
  std::ostringstream out;
  cil::Ptranal::compute_results(true, out);
  // Two allocation sites keep the two pointers apart.
  EXPECT_THAT(callTargets(*f, "main"), ElementsAre("a->op: inc", "b->op: dec"));
  EXPECT_THAT(out.str(), HasSubstr("main::a -> {<malloc@main:4>}"));
}

TEST(CilPtranal, FunctionsWithoutDefinitionReachWhatEscapes) {
  auto f = cil_test::parse(
      "void *memcpy(void *d, const void *s, unsigned n); int *ext(void); void *malloc(unsigned);\n"
      "int __VERIFIER_nondet_int(void);\n"
      "int g; static int s;\n"
      "int main(void) { int x, y, z, w; int *p = &y, *q = &x, *r, *m, *k = &z, *v = &w;\n"
      "  w = __VERIFIER_nondet_int(); memcpy(&p, &q, sizeof p); r = ext(); m = malloc(4);\n"
      "  return *p + *r + *m + *k + *v + s; }\n");
  cil::Ptranal::analyze_file(*f);
  auto targets = [&](const std::string& name) { return localTargets(*f, "main", name); };
  // memcpy may store into p any address it can reach: what its arguments point to and
  // the globals other files can name (not the static s).
  EXPECT_THAT(targets("p"), ::testing::IsSupersetOf({"x", "y", "g"}));
  EXPECT_THAT(targets("p"), Not(::testing::Contains("s")));
  // ext may return any of them too, besides a block of its own.
  EXPECT_THAT(targets("r"), ::testing::IsSupersetOf({"x", "y", "g", "<ext@main:5>"}));
  // malloc returns a fresh block only; what nothing passes on stays apart.
  EXPECT_THAT(targets("m"), ElementsAre("<malloc@main:5>"));
  EXPECT_THAT(targets("k"), ElementsAre("z"));
  EXPECT_THAT(targets("v"), ElementsAre("w"));
}

TEST(CilPtranal, AddressesPassThroughIntegers) {
  auto f = cil_test::parse(
      "struct S { int *p; int n; }; long ext_long(void); struct S ext_pair(void); int __VERIFIER_nondet_int(void);\n"
      "void vf(int n, ...) { }\n"
      "int g;\n"
      "int main(void) { int x, y, z, w, u; long a = (long)&x; unsigned long b = (unsigned long)&y;\n"
      "  int *neg = (int *)(-(-a)), *com = (int *)~~b, *not_ = (int *)!a;\n"
      "  vf(1, &z); int *e = (int *)ext_long(); struct S s = ext_pair();\n"
      "  int *n = (int *)__VERIFIER_nondet_int(); int *k = &u; int *m = s.p;\n"
      "  return *neg + *com + *not_ + *e + *n + *k + *m + w; }\n");
  cil::Ptranal::analyze_file(*f);
  auto targets = [&](const std::string& name) { return localTargets(*f, "main", name); };
  // Negation and complement give the address back when applied twice; ! gives 0 or 1,
  // a number that goes through a temporary of the lowering: at most the addresses
  // stored or converted to integers, never w's (its address is never taken).
  EXPECT_THAT(targets("neg"), ElementsAre("x"));
  EXPECT_THAT(targets("com"), ElementsAre("y"));
  EXPECT_THAT(targets("not_"), Not(::testing::Contains("w")));
  // A result of a function without definition is an address it can reach, whatever its
  // declared type: z went to it as an argument beyond vf's formals (read by va_arg).
  EXPECT_THAT(targets("e"), ::testing::IsSupersetOf({"z", "g", "<ext_long@main:6>"}));
  EXPECT_THAT(targets("m"), ::testing::IsSupersetOf({"z", "g", "<ext_pair@main:6>"}));
  EXPECT_THAT(targets("e"), Not(::testing::Contains("u")));
  // A number that no address flowed into may still equal one converted to an integer
  // (x's, y's) or one stored anywhere, to come back as a number through a union or a copy
  // of bytes (u's, stored in k); never w's, whose address is never taken.
  EXPECT_THAT(targets("n"), ::testing::IsSupersetOf({"x", "y", "u"}));
  EXPECT_THAT(targets("n"), Not(::testing::Contains("w")));
  EXPECT_THAT(targets("k"), ElementsAre("u"));
}

}  // namespace

namespace {

// A formal that a call leaves without an argument holds whatever the stack holds: like a
// number that no address is seen to go into, it may point to every address that is stored
// or converted to an integer; an argument beyond the formals goes nowhere in the callee.
TEST(CilPtranal, FormalsWithoutArgumentMayHoldAnyStoredAddress) {
  auto f = cil_test::parse(
      "int x, y, w;\n"
      "void two(int *p, int *q) { *p = 1; *q = 2; }\n"
      "void one(int *p) { *p = 3; }\n"
      "int main(void) { int *k = &y; void (*fp)(int *) = (void (*)(int *))two; fp(&x);\n"
      "  void (*gp)(int *, int *) = (void (*)(int *, int *))one; gp(&x, &y); return *k + w; }\n");
  cil::Ptranal::analyze_file(*f);
  EXPECT_THAT(localTargets(*f, "two", "p"), ElementsAre("x"));
  EXPECT_THAT(localTargets(*f, "two", "q"), ::testing::IsSupersetOf({"x", "y"}));
  EXPECT_THAT(localTargets(*f, "two", "q"), Not(::testing::Contains("w")));
  EXPECT_THAT(localTargets(*f, "one", "p"), ElementsAre("x"));
}

}  // namespace
