// Lowering of C into the IL: side effects out of expressions, loops, initialisers, casts,
// renaming, locations and the layer's errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frontend/cil_util.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

TEST(CilLower, CallsAndIncrementsMoveIntoTemporaries) {
  auto f = cil_test::parse(
      "int g(int);\n"
      "int f(int a) { int x = g(a) + g(a + 1); int y = x++; int z = ++x; g(z); return y + z; }\n");
  auto fd = cil_test::fun(*f, "f");
  ASSERT_TRUE(fd);
  EXPECT_THAT(cil_test::instrs(*fd), ElementsAre("tmp = g(a);", "tmp___0 = g(a + 1);", "x = tmp + tmp___0;", "tmp___1 = x;", "x ++;",
                                                 "y = tmp___1;", "x ++;", "z = x;", "g(z);"));
  EXPECT_THAT(cil_test::localNames(*fd), ElementsAre("x", "tmp", "tmp___0", "y", "tmp___1", "z"));
}

TEST(CilLower, CallResultGoesStraightIntoTheAssignedVariable) {
  auto f = cil_test::parse("int g(void); void *h(void); int f(void) { int x; int *p; x = g(); p = h(); return x; }\n");
  auto fd = cil_test::fun(*f, "f");
  EXPECT_THAT(cil_test::instrs(*fd), ElementsAre("x = g();", "p = (int *)h();"));
  // The call writes p although the types differ.
  auto& s = fd->sbody->bstmts.front();
  ASSERT_EQ(s->skind, cil::StmtKind::Instr);
  EXPECT_EQ(s->instrs.at(1)->kind, cil::InstrKind::Call);
  EXPECT_EQ(s->instrs.at(1)->lv->var->vname, "p");
}

TEST(CilLower, ConsecutiveInstructionsShareAStatementUntilALabel) {
  auto f = cil_test::parse("int f(int a) { int x = 1; a = 2; L: x = 3; a = 4; goto L; }\n");
  auto fd = cil_test::fun(*f, "f");
  auto& b = fd->sbody->bstmts;
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0]->instrs.size(), 2u);
  EXPECT_EQ(b[1]->instrs.size(), 2u);
  ASSERT_EQ(b[1]->labels.size(), 1u);
  EXPECT_EQ(b[1]->labels[0].name, "L");
  ASSERT_EQ(b[2]->skind, cil::StmtKind::Goto);
  EXPECT_EQ(b[2]->target, b[1].get());
}

struct LoopCase {
  const char* body;
  std::vector<std::string> lines;
};

TEST(CilLower, LoopsBecomeWhileOneWithALeadingBreak) {
  const LoopCase cases[] = {
      {"while (i < n) i++;", {"{", "while (1) {", "if (! (i < n)) {", "break;", "}", "i ++;", "}", "}"}},
      {"for (i = 0; i < n; i++) { if (i == 2) continue; n--; }",
       {"{", "i = 0;", "while (1) {", "if (! (i < n)) {", "break;", "}", "if (i == 2) {", "goto __Cont;", "}", "n --;",
        "__Cont: /* CIL Label */", ";", "i ++;", "}", "}"}},
      {"do { n--; } while (n > 0);", {"{", "while (1) {", "n --;", "if (! (n > 0)) {", "break;", "}", "}", "}"}},
      {"for (;;) { break; }", {"{", "while (1) {", "break;", "}", "}"}},
      {"do { n = 1; } while (0);", {"{", "while (1) {", "n = 1;", "break;", "}", "}"}},
  };
  for (const auto& c : cases) {
    auto f = cil_test::parse(std::string("void f(int n) { int i = 0; ") + c.body + " }");
    auto fd = cil_test::fun(*f, "f");
    // Drop the leading "i = 0;" of the declaration.
    auto lines = cil_test::bodyLines(*fd);
    ASSERT_GE(lines.size(), 2u);
    lines.erase(lines.begin() + 1);
    EXPECT_EQ(lines, c.lines) << c.body;
  }
}

// Labels made for continue and labels of the source share one name space per function:
// each takes its name if free, else the first free name___k.
TEST(CilLower, LabelsTakeTheFirstFreeName) {
  auto f = cil_test::parse(
      "void f(int n) { int i;\n"
      "  for (i = 0; i < n; i++) { if (i == 1) continue; n--; }\n"
      "  __Cont___1: n++; if (n == 9) goto __Cont___1;\n"
      "  for (i = 0; i < n; i++) { if (i == 2) continue; n--; }\n"
      "  for (i = 0; i < n; i++) { if (i == 3) continue; n--; }\n"
      "  __Cont: n++; if (n == 8) goto __Cont;\n"
      "  for (i = 0; i < n; i++) { if (i == 4) continue; n--; }\n"
      "}\n"
      "void g(int n) { for (; n > 0; n--) { if (n == 5) continue; } }\n");
  auto labels = [&](const char* fn) {
    std::vector<std::string> r;
    for (const std::string& l : cil_test::bodyLines(*cil_test::fun(*f, fn)))
      if (l.rfind("__Cont", 0) == 0) r.push_back(l.substr(0, l.find(':')));
    return r;
  };
  EXPECT_THAT(labels("f"), ElementsAre("__Cont", "__Cont___1", "__Cont___0", "__Cont___2", "__Cont___3", "__Cont___4"));
  EXPECT_THAT(labels("g"), ElementsAre("__Cont"));
}

// The operand of sizeof is lowered for its type only: the temporaries it would need are
// forgotten, also inside a sizeof within the operand, so a later local takes their place.
TEST(CilLower, SizeofOperandsLeaveNoLocalsBehind) {
  auto f = cil_test::parse(
      "int g(void);\n"
      "int f(int x) { int s = sizeof(x ? g() : x) + sizeof(sizeof(x && g()) + (x || g())) + sizeof(x + 1);\n"
      "  int tmp = 1; tmp += x ? g() : 2; return s + tmp; }\n");
  auto fd = cil_test::fun(*f, "f");
  std::vector<std::string> names = cil_test::localNames(*fd);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "s");
  EXPECT_EQ(names[1], "tmp");
  EXPECT_THAT(names[2], ::testing::StartsWith("tmp___"));
}

TEST(CilLower, InitialisersBecomeAssignmentsWithZeroFill) {
  auto f = cil_test::parse(
      "struct P { int x; int y; };\n"
      "void f(void) { int a[3] = {7}; struct P p = {.y = 2}; char s[3] = \"ab\"; }\n");
  auto fd = cil_test::fun(*f, "f");
  EXPECT_THAT(cil_test::instrs(*fd), ElementsAre("a[0] = 7;", "a[1] = 0;", "a[2] = 0;", "p.x = 0;", "p.y = 2;", "s[0] = 97;", "s[1] = 98;",
                                                 "s[2] = 0;"));
}

TEST(CilLower, GlobalInitialisersKeepTheirStructure) {
  auto f = cil_test::parse("struct P { int x; int y; };\nint a[4] = {1, [3] = 4};\nstruct P p = {.y = 5};\nint g = 2 + 3;\nint *q = &g;\n");
  std::string text = cil_test::print(*f);
  EXPECT_THAT(text, HasSubstr("int a[4] = {[0] = 1, [3] = 4};"));
  EXPECT_THAT(text, HasSubstr("struct P p = {.y = 5};"));
  EXPECT_THAT(text, HasSubstr("int g = 2 + 3;"));
  EXPECT_THAT(text, HasSubstr("int *q = & g;"));
}

TEST(CilLower, ImplicitConversionsBecomeCasts) {
  auto f = cil_test::parse("int f(char c, unsigned u, double d) { int i = c; long long l = u; i = d; return i + l; }");
  auto fd = cil_test::fun(*f, "f");
  auto is = cil_test::instrs(*fd);
  EXPECT_THAT(is, ElementsAre("i = (int )c;", "l = (long long )u;", "i = (int )d;"));
}

TEST(CilLower, LocalsOfNestedScopesAndTemporariesAreRenamed) {
  auto f = cil_test::parse(
      "int x; int g(void);\n"
      "int f(int tmp) { int y = g(); { int y = 2; { int y = 3; tmp = y; } } return y; }\n");
  auto fd = cil_test::fun(*f, "f");
  EXPECT_THAT(cil_test::localNames(*fd), ElementsAre("y", "y___0", "y___1"));
  // A local named like a global is renamed too.
  auto f2 = cil_test::parse("int x; int f(void) { int x = 1; return x; }");
  EXPECT_THAT(cil_test::localNames(*cil_test::fun(*f2, "f")), ElementsAre("x___0"));
  // ... and so is one named like a typedef or an enumeration constant.
  auto f4 = cil_test::parse("typedef int T; enum { A = 3 }; int f(int x) { { int T = x; x = T; } { int A = 1; x += A; } return (T)x + A; }");
  EXPECT_THAT(cil_test::localNames(*cil_test::fun(*f4, "f")), ElementsAre("T___0", "A___0"));
  // Temporaries avoid a formal called tmp.
  auto f3 = cil_test::parse("int g(void); int f(int tmp) { return g() + tmp; }");
  EXPECT_THAT(cil_test::localNames(*cil_test::fun(*f3, "f")), ElementsAre("tmp___0"));
}

// The rule file names a variable x _x and its versions _x_1, _x_2, ... (with
// --instrument also _x_length, _x_idx, _x_null), and fresh values ___non_det1, ...: a
// variable whose name reads as one of these derived from another variable's name, or as a
// fresh value, is renamed, wherever the two are declared.
TEST(CilLower, NoVariableIsNamedLikeAVersionOfAnother) {
  struct Case {
    const char* code;
    std::vector<std::string> globals, formalsAndLocals;  // of the file; of f, in order
  };
  const std::vector<Case> cases = {
      {"int f(void) { int x = 0, x_1 = 1, x_12 = 2, x_a = 3; return x + x_1 + x_12 + x_a; }",
       {},
       {"x", "x_1___0", "x_12___0", "x_a"}},
      // Declared first, renamed all the same.
      {"int f(void) { int y_2 = 1; { int y = 2; y_2 += y; } return y_2; }", {}, {"y_2___0", "y"}},
      {"int f(int p_length, int p_idx_3, int p_nulls) { int *p = 0; return p_length + p_idx_3 + p_nulls + (p != 0); }",
       {},
       {"p_length___0", "p_idx_3___0", "p_nulls", "p", "tmp"}},
      // Across functions and globals: a caller's v_1 meets its callee's v in one rule.
      {"int g_1; int v_2; int f(int g) { return g; } int h(void) { int v = 1; return v; }",
       {"g_1___0", "v_2___0"},
       {"g"}},
      {"int f(void) { int __non_det1 = 5, __non_det = 1; return __non_det1 + __non_det; }", {}, {"_non_det1", "_non_det"}},
      // A local never shares its name with a global, also one declared further down.
      {"int f(void) { int g = 0; return g; }\nint g;", {"g"}, {"g___0"}},
      // The result variable of the one-return pass.
      {"int __retres; int f(void) { int __retres_1 = 1; return __retres_1 + __retres; }", {"__retres___0"}, {"__retres_1___0"}},
      // Temporaries avoid a name from which a variable's derives.
      {"int g(void); int f(void) { int tmp_1 = 2; return g() + tmp_1; }", {}, {"tmp_1", "tmp___0"}},
      // Static locals become globals named after their function.
      {"int f_n_1; int f(void) { static int n; return n + f_n_1; }", {"f_n_1", "f_n___0"}, {}},
  };
  for (const Case& c : cases) {
    auto f = cil_test::parse(c.code);
    std::vector<std::string> globals, vars;
    for (auto& g : f->globals)
      if (g->kind == cil::GlobalKind::GVar) globals.push_back(g->var->vname);
    auto fd = cil_test::fun(*f, "f");
    ASSERT_TRUE(fd) << c.code;
    for (auto& v : fd->sformals) vars.push_back(v->vname);
    for (auto& v : fd->slocals) vars.push_back(v->vname);
    EXPECT_EQ(globals, c.globals) << c.code;
    EXPECT_EQ(vars, c.formalsAndLocals) << c.code;
  }
}

TEST(CilLower, StaticLocalsBecomeGlobalsNamedAfterTheirFunction) {
  auto f = cil_test::parse("int f(void) { static int n = 4; return n++; }");
  bool found = false;
  for (auto& g : f->globals)
    if (g->kind == cil::GlobalKind::GVar && g->var->vname == "f_n") {
      found = true;
      EXPECT_EQ(g->var->vstorage, cil::storage::Static);
      ASSERT_TRUE(g->vinit);
    }
  EXPECT_TRUE(found);
  EXPECT_TRUE(cil_test::localNames(*cil_test::fun(*f, "f")) == std::vector<std::string>{"tmp"});
  // The name avoids globals of the file, also those declared further down.
  auto g = cil_test::parse("int f(void) { static int n; return n; }\nint f_n = 2;\n");
  std::vector<std::string> vars;
  for (auto& x : g->globals)
    if (x->kind == cil::GlobalKind::GVar) vars.push_back(x->var->vname);
  EXPECT_EQ(vars, (std::vector<std::string>{"f_n___0", "f_n"}));
}

// In conditions && and || stay (the writer splits them), unless the right operand needs
// statements; as values they become control flow that sets a temporary to 1 or 0.
TEST(CilLower, LogicalOperatorsStayInConditionsAndBecomeControlFlowAsValues) {
  struct Case {
    const char* body;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"if (a > 0 && b < 2 || !a) return 1; return 0;", {"if (a > 0 && b < 2 || ! a) {", "return (1);", "}", "return (0);"}},
      {"while (a && !(b || a < 0)) a--; return 0;",
       {"while (1) {", "if (! (a && ! (b || a < 0))) {", "break;", "}", "a --;", "}", "return (0);"}},
      {"return a && b;",
       {"if (a) {", "if (b) {", "tmp = 1;", "} else {", "tmp = 0;", "}", "} else {", "tmp = 0;", "}", "return (tmp);"}},
      {"x = a || b > 1; return x;",
       {"if (a) {", "tmp = 1;", "} else {", "if (b > 1) {", "tmp = 1;", "} else {", "tmp = 0;", "}", "}", "x = tmp;", "return (x);"}},
      {"return g(a && b);",
       {"if (a) {", "if (b) {", "tmp___0 = 1;", "} else {", "tmp___0 = 0;", "}", "} else {", "tmp___0 = 0;", "}",
        "tmp = g(tmp___0);", "return (tmp);"}},
      // The right operand's call runs only when the left operand holds.
      {"return a && g(b);",
       {"if (a) {", "tmp = g(b);", "if (tmp) {", "tmp___0 = 1;", "} else {", "tmp___0 = 0;", "}", "} else {", "tmp___0 = 0;", "}",
        "return (tmp___0);"}},
      {"if (a && g(b)) return 1; return 0;",
       {"if (a) {", "tmp = g(b);", "if (tmp) {", "tmp___0 = 1;", "} else {", "tmp___0 = 0;", "}", "} else {", "tmp___0 = 0;", "}",
        "if (tmp___0) {", "return (1);", "}", "return (0);"}},
      // Below a comparison the operator is a value.
      {"if ((a && b) == 1) return 1; return 0;",
       {"if (a) {", "if (b) {", "tmp = 1;", "} else {", "tmp = 0;", "}", "} else {", "tmp = 0;", "}", "if (tmp == 1) {", "return (1);",
        "}", "return (0);"}},
      // A statement: only the right operand's side effects remain.
      {"a && g(b); b || a; return 0;", {"if (a) {", "tmp = g(b);", "}", "return (0);"}},
      // The argument of assume is a condition.
      {"assume(a > 0 || b > 0); return 0;", {"assume(a > 0 || b > 0);", "return (0);"}},
  };
  for (const Case& c : cases) {
    auto f = cil_test::parse(std::string("int g(int); void assume(int); int f(int a, int b) { int x; ") + c.body + " }");
    auto lines = cil_test::bodyLines(*cil_test::fun(*f, "f"));
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());  // the opening brace
    lines.pop_back();
    EXPECT_EQ(lines, c.lines) << c.body;
  }
}

// A variable-length array is a pointer to cells allocated where it is declared; its size
// expression runs there, and sizeof reads the size kept then.
TEST(CilLower, VariableLengthArraysArePointersToAllocatedCells) {
  auto f = cil_test::parse("int g(void); int f(int n) { int a[n + g()], b[n][2]; a[1] = 3; b[n - 1][1] = a[1]; return sizeof a + sizeof(b); }");
  auto fd = cil_test::fun(*f, "f");
  EXPECT_THAT(cil_test::localNames(*fd), ElementsAre("tmp", "tmp___0", "a", "tmp___1", "b"));
  EXPECT_THAT(cil_test::instrs(*fd),
              ElementsAre("tmp = g();", "tmp___0 = (unsigned int )(n + tmp) * sizeof(int );", "a = (int *)__builtin_alloca(tmp___0);",
                          "tmp___1 = (unsigned int )n * sizeof(int [2]);", "b = (int (*)[2])__builtin_alloca(tmp___1);",
                          "*(a + 1) = 3;", "(*(b + (n - 1)))[1] = *(a + 1);"));
  EXPECT_EQ(cil::d_exp(fd->sbody->bstmts.back()->exp), "(int )(tmp___0 + tmp___1)");
}

TEST(CilLower, ConditionalAndCommaExpressions) {
  auto f = cil_test::parse("int f(int a, int b) { int m = a > b ? a : b; int c = (a++, b); return m + c; }");
  auto fd = cil_test::fun(*f, "f");
  EXPECT_THAT(cil_test::instrs(*fd), ElementsAre("tmp = a;", "tmp = b;", "m = tmp;", "a ++;", "c = b;"));
  EXPECT_EQ(fd->sbody->bstmts.front()->skind, cil::StmtKind::If);
}

TEST(CilLower, SwitchKeepsItsCases) {
  auto f = cil_test::parse("int f(int x) { switch (x) { case 1: x = 2; case 2: case 3: x = 4; break; default: x = 0; } return x; }");
  auto fd = cil_test::fun(*f, "f");
  auto& s = fd->sbody->bstmts.front();
  ASSERT_EQ(s->skind, cil::StmtKind::Switch);
  ASSERT_EQ(s->cases.size(), 4u);
  EXPECT_EQ(s->cases[1], s->cases[2]);  // case 2 and case 3 label one statement
  EXPECT_EQ(s->cases[3]->labels.at(0).kind, cil::LabelKind::Default);
}

TEST(CilLower, PointersArraysAndFields) {
  auto f = cil_test::parse(
      "struct N { int v; struct N *next; int a[2]; };\n"
      "int f(struct N *p, int *q, int i) { struct N n; n.a[i] = q[i]; p->next->v = *q; return (&n)->v + *(q + 1) + (q - q); }\n");
  auto fd = cil_test::fun(*f, "f");
  EXPECT_THAT(cil_test::instrs(*fd), ElementsAre("n.a[i] = *(q + i);", "p->next->v = *q;"));
  auto& ret = fd->sbody->bstmts.back();
  ASSERT_EQ(ret->skind, cil::StmtKind::Return);
  EXPECT_EQ(cil::d_exp(ret->exp), "n.v + *(q + 1) + (q - q)");
}

TEST(CilLower, LineMarkersGiveLocations) {
  auto f = cil_test::parse("# 1 \"orig.c\"\nint f(int a) {\n\n  a = 3;\n# 40 \"other.h\"\n  return a;\n}\n", "pre.i");
  auto fd = cil_test::fun(*f, "f");
  auto& s0 = fd->sbody->bstmts.at(0);
  EXPECT_EQ(s0->instrs.at(0)->loc.file, "orig.c");
  EXPECT_EQ(s0->instrs.at(0)->loc.line, 3);
  auto& s1 = fd->sbody->bstmts.at(1);
  EXPECT_EQ(s1->loc.file, "other.h");
  EXPECT_EQ(s1->loc.line, 40);
  EXPECT_EQ(fd->svar->vdecl.line, 1);
  // A function's record carries the place of its definition, not of a prototype.
  auto g = cil_test::parse("int h(int);\nint x;\n\nint h(int a) { return a; }\n");
  EXPECT_EQ(cil_test::fun(*g, "h")->svar->vdecl.line, 4);
}

TEST(CilLower, GnuExtensions) {
  auto f = cil_test::parse(
      "int g(int);\n"
      "int f(int a) {\n"
      "  __extension__ long long b = 1LL << 40;\n"
      "  typeof(a) c = ({ int t = g(a); t + 1; });\n"
      "  int d = a ?: 3;\n"
      "  if (__builtin_expect(a > 2, 0)) c++;\n"
      "  __asm__ volatile (\"nop\");\n"
      "  __attribute__((unused)) int e = __builtin_offsetof(struct { int x; int y; }, y);\n"
      "  return c + d + (int)b + e;\n"
      "}\n");
  auto fd = cil_test::fun(*f, "f");
  ASSERT_TRUE(fd);
  auto is = cil_test::instrs(*fd);
  EXPECT_NE(std::find(is.begin(), is.end(), "t = g(a);"), is.end());
  EXPECT_NE(std::find(is.begin(), is.end(), "e = 4;"), is.end());
  EXPECT_NE(std::find(is.begin(), is.end(), "__asm__ volatile (\"nop\");"), is.end());
}

struct BadCase {
  const char* code;
  const char* fragment;
};

TEST(CilLower, BadInputThrowsTheLayersErrorNamingTheLine) {
  const BadCase cases[] = {
      {"# 1 \"prog.c\"\nint main() {\n  int x = 1\n  return x;\n}\n", "prog.c:2: expected ';'"},
      {"int main() {\n  int n = 3;\n  int a[n][n];\n  return 0;\n}\n",
       "t.c:3: variable-length arrays of more than one variable dimension are not supported"},
      {"int main() {\n  int n = 3;\n  int a[n];\n  int (*p)[n] = &a;\n  return 0;\n}\n", "t.c:4"},
      {"int main() {\n  int n = 3;\n  return sizeof(int[n]);\n}\n", "t.c:3: sizeof of a variable-length array"},
      {"int main() {\n  return undefined_var;\n}\n", "t.c:2"},
      {"int main() {\n\n  _Complex double z = 0;\n  return 0;\n}\n", "t.c:3"},
      {"int main() {\n  void *p = &&lab;\nlab:\n  goto *p;\n}\n", "t.c:2"},
      {"int main() {\n  int x;\n  __int128 y = 2;\n  return 0;\n}\n", "t.c:3"},
      {"int main() {\n  int big[3000][1000] = {0};\n  return 0;\n}\n", "t.c:2: initialiser too large"},
      {"int main() {\n  int big[100001] = {0};\n  return 0;\n}\n", "t.c:2: array initialiser too large"},
      {"int main() {\n  int *p = (int[100001]){1};\n  return 0;\n}\n", "t.c:2: array initialiser too large"},
      {"int main(int c) {\n  switch (c) {\n  case 1 ... 10002: return 1;\n  }\n  return 0;\n}\n", "t.c:3: case range too large"},
      {"int n;\nint a[2] = {n, 1};\n", "t.c:2"},
      {"int g;\nvoid f(void) __attribute__((destructor));\nvoid f(void) { g = 1; }\nint main(void) { return g; }\n",
       "t.c:2: functions that run after main returns (__attribute__((destructor))) are not supported"},
      {"int g;\n__attribute__((__destructor__(200))) static void f(void) { g = 1; }\nint main(void) { return g; }\n",
       "t.c:2: functions that run after main returns"},
      {"int g;\n__attribute__((constructor)) void f(void) { g = 1; }\nint main(void) {\n  if (g) return main();\n  return 0;\n}\n",
       "t.c:3: constructors (__attribute__((constructor))) in a program that calls main itself are not supported"},
      {"int g;\n__attribute__((constructor)) void f(int a) { g = a; }\nint main(void) { return g; }\n",
       "t.c:2: a constructor (__attribute__((constructor))) with parameters is not supported"},
      // A jump into the scope of a variable with a cleanup function (Clang refuses it), a
      // variable-length array with one.
      {"void a(int *);\nint main(int c) {\n  if (c) goto in;\n  { int v __attribute__((cleanup(a))) = 0; in: ; }\n  return 0;\n}\n",
       "t.c:3: cannot jump from this goto statement to its label"},
      {"void a(int *);\nint main(int c) {\n  switch (c) { int v __attribute__((cleanup(a))); case 1: break; }\n  return 0;\n}\n",
       "t.c:3: cannot jump from switch statement to this case label"},
      {"void a(void *);\nint main(int n) {\n  int v[n] __attribute__((cleanup(a)));\n  return 0;\n}\n",
       "t.c:3: a variable-length array with a cleanup function (__attribute__((cleanup))) is not supported"},
      {"int g;\nvoid f(void) __asm__(\"f.1\");\nint main(void) { f(); return g; }\n",
       "t.c:2: the assembler name \"f.1\" of f is not a C identifier"},
      {"int g;\nvoid f(void) __asm__(\"g\");\nint main(void) { f(); return g; }\n",
       "links to a function and to a variable"},
      {"inline int main(void) {\n  return 0;\n}\n", "t.c:1: 'main' is not allowed to be declared inline"},
      // An error after the errors on main's parameters that are let through is reported.
      {"int main(long a, long b, long c, long d) {\n  return e;\n}\n", "t.c:2: use of undeclared identifier 'e'"},
  };
  for (const auto& c : cases) {
    try {
      cil_test::parse(c.code);
      ADD_FAILURE() << "no error for: " << c.code;
    } catch (const cil::Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.fragment)) << c.code;
    }
  }
  // At the limits, and at file scope beyond them, the same constructs are accepted.
  for (const char* ok : {"int main() {\n  int a[100000] = {0};\n  return a[1];\n}\n",
                         "int g[200000] = {1};\nint main() {\n  return g[0];\n}\n",
                         "int main(int c) {\n  switch (c) {\n  case 1 ... 10001: return 1;\n  }\n  return 0;\n}\n",
                         // Shapes of main that gcc accepts.
                         "int main(int a, int b) { return a + b; }\n", "int main(long a, long b, long c, long d) { return 0; }\n",
                         "int main(int c, char **v, char **e) { return 0; }\n", "void main(void) { }\n", "long main() { return 0; }\n",
                         "int main(unsigned a, char **b, int c) { return 0; }\n"})
    EXPECT_NO_THROW(cil_test::parse(ok)) << ok;
  EXPECT_THROW(cil::Frontc::parse("/nonexistent/dir/prog.c"), cil::Error);
  EXPECT_THROW(cil::Frontc::parse("/tmp"), cil::Error);
}

// A function is named after what it links to: its assembler name when it has one.
// Declarations that link to one name are one function or one variable, also when one of
// them is a definition of the file.
TEST(CilLower, AssemblerNamesNameWhatTheyLinkTo) {
  auto f = cil_test::parse(
      "void fail_here(void) __asm__(\"errorFn\");\n"
      "typedef int F(int);\n"
      "F twice __asm__(\"step\");\n"
      "int step(int v) { return 2 * v; }\n"
      "void errorFn(void) __asm__(\"note\");\n"
      "extern int a __asm__(\"b\");\n"
      "int b;\n"
      "int main(void) { int (*p)(int) = twice; a = twice(1) + step(2) + p(3); fail_here(); errorFn(); return b; }\n");
  auto main = cil_test::fun(*f, "main");
  auto step = cil_test::fun(*f, "step");
  ASSERT_TRUE(main && step);
  EXPECT_THAT(cil_test::instrs(*main), ElementsAre("p = & step;", "tmp = step(1);", "tmp___0 = step(2);", "tmp___1 = (*p)(3);",
                                                   "a = tmp + tmp___0 + tmp___1;", "errorFn();", "note();"));
  // Both calls of step reach the definition's variable; a and b are one variable.
  std::vector<const cil::varinfo*> callees;
  for (const cil::StmtPtr& st : main->sbody->bstmts)
    for (const cil::InstrPtr& i : st->instrs)
      if (i->kind == cil::InstrKind::Call && i->e->kind == cil::ExpKind::Lval && i->e->lv->host == cil::LhostKind::Var)
        callees.push_back(i->e->lv->var.get());
  ASSERT_GE(callees.size(), 2u);
  EXPECT_EQ(callees[0], step->svar.get());
  EXPECT_EQ(callees[1], step->svar.get());
  EXPECT_THAT(cil_test::bodyLines(*main), Contains("return (a);"));
}

// Constructors are called at the start of main's body, before its first statement, in the
// order gcc runs them (checked by the soundness fixtures ctor_*): by priority, then in the
// order of their definitions; one the file only declares comes last. Without main nothing
// calls them.
TEST(CilLower, ConstructorsAreCalledAtTheStartOfMain) {
  const std::string ctors =
      "int g;\nvoid ext(void) __attribute__((constructor));\nvoid late(void) __attribute__((constructor));\n"
      "__attribute__((constructor)) static void c1(void) { g = 1; }\n"
      "__attribute__((constructor(300))) void c2(void) { g = 2; }\n"
      "__attribute__((constructor(65535))) void c3(void) { g = 3; }\n"
      "__attribute__((constructor(300))) void c4(void) { g = 4; }\n";
  auto f = cil_test::parse(ctors + "int main(void) { int x = g; return x; }\nvoid late(void) { g = 5; }\n");
  auto fd = cil_test::fun(*f, "main");
  ASSERT_TRUE(fd);
  std::vector<std::string> want = {"c2();", "c4();", "c1();", "c3();", "late();", "ext();", "x = g;"};
  std::vector<std::string> is = cil_test::instrs(*fd);
  ASSERT_GE(is.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(is.begin(), is.begin() + want.size()), want);
  for (const char* other : {"c1", "c2", "late"}) {
    auto c = cil_test::fun(*f, other);
    ASSERT_TRUE(c) << other;
    for (const std::string& i : cil_test::instrs(*c)) EXPECT_EQ(i.find("()"), std::string::npos) << other << ": " << i;
  }
  auto lib = cil_test::parse(ctors + "int f(void) { return g; }\n");
  for (const char* fn : {"f", "c1"})
    for (const std::string& i : cil_test::instrs(*cil_test::fun(*lib, fn))) EXPECT_EQ(i.find("();"), std::string::npos) << fn << ": " << i;
}

// A file that cannot be read is an error naming the file and the system's reason, never
// the empty program: a directory, a missing file, a file whose read fails.
TEST(CilLower, UnreadableInputIsAnError) {
  struct Case {
    const char* path;
    const char* reason;
  };
  const Case cases[] = {
      {"/nonexistent/dir/prog.c", "No such file or directory"},
      {"/tmp", "Is a directory"},
      {"/proc/self/mem", "Input/output error"},
  };
  for (const Case& c : cases) {
    try {
      cil::Frontc::parse(c.path);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const cil::SysError& e) {
      EXPECT_EQ(std::string(e.what()), std::string(c.path) + ": " + c.reason);
    }
  }
}

}  // namespace

namespace {

bool declares(const cil::file& f, const std::string& name) {
  for (const cil::GlobalPtr& g : f.globals)
    if ((g->kind == cil::GlobalKind::GVarDecl || g->kind == cil::GlobalKind::GVar) && g->var->vname == name) return true;
  return false;
}

// The C library's headers parse as the compiler driver reads them for -m32, whether they
// are still to be included or already expanded by GCC's or Clang's preprocessor.
TEST(CilLower, SystemHeadersParseLikeTheCompilerDriver) {
  const std::string code =
      "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n#include <assert.h>\n#include <math.h>\n"
      "int main(void) { int x = 3; printf(\"%d %zu\\n\", x, strlen(\"ab\")); assert(x == 3); return 0; }\n";
  cil::FilePtr f = cil_test::parse(code);
  ASSERT_TRUE(cil_test::fun(*f, "main"));
  EXPECT_TRUE(declares(*f, "printf"));
  EXPECT_TRUE(declares(*f, "__assert_fail"));
  // As Clang's preprocessor leaves the headers: the library declares GCC's extended
  // floating types as typedefs of its own.
  EXPECT_NO_THROW(cil_test::parse("typedef float _Float32;\ntypedef double _Float64;\nextern _Float32 strtof32(const char *, char **);\n"
                                  "int main(void) { return 0; }\n"));
  // As GCC's preprocessor leaves them: GCC has the types built in.
  EXPECT_NO_THROW(cil_test::parse("extern _Float32 strtof32(const char *, char **);\nextern _Float64x strtof64x(const char *, char **);\n"
                                  "int main(void) { return 0; }\n"));
}

// A declaration whose type the IL lacks stops the run only where the program uses it.
TEST(CilLower, UnsupportedDeclarationsStopOnlyWhenUsed) {
  const std::string unused[] = {
      "#include <complex.h>\nint main(void) { return 0; }\n",
      "double _Complex cmul(double _Complex a);\ntypedef float v4 __attribute__((vector_size(16)));\nstruct pair { v4 a; };\n"
      "int main(void) { return 0; }\n",
      "#include <xmmintrin.h>\nint main(void) { return 0; }\n",
      "struct A { struct A *next; struct C *c; int v; };\nstruct C { struct A *a; };\nvoid p1(struct A *a);\n"
      "struct B { struct A *a; struct C *c; double _Complex z; };\nvoid p2(struct C *c, struct B *b);\n"
      "int main(void) { p1(0); return 0; }\n",
  };
  for (const std::string& code : unused) {
    cil::FilePtr f;
    EXPECT_NO_THROW(f = cil_test::parse(code)) << code;
    if (f) {
      EXPECT_TRUE(cil_test::fun(*f, "main")) << code;
    }
  }
  struct Case {
    std::string code, fragment;
  };
  const Case used[] = {
      {"#include <complex.h>\nint main(void) { double x = cabs(1.0); return 0; }\n", "complex types are not supported"},
      {"double _Complex cmul(double _Complex a);\nint main(void) { cmul(1.0); return 0; }\n", "complex types are not supported"},
      {"#include <xmmintrin.h>\nint main(void) { __m128 a = _mm_set_ss(1.0f); return 0; }\n", "vector types are not supported"},
      {"#include <xmmintrin.h>\nint f(void) { return (int)_mm_cvtss_f32(_mm_set_ss(1.0f)); }\n",
       "_mm_cvtss_f32, whose definition has a type that is not supported"},
      {"double _Complex z;\nint main(void) { return 0; }\n", "complex types are not supported"},
      // Behind structures that point to one another and were accepted for other declarations.
      {"struct A { struct A *next; struct C *c; int v; };\nstruct C { struct A *a; };\nvoid p1(struct A *a);\n"
       "struct B { struct A *a; struct C *c; double _Complex z; };\nvoid p2(struct C *c, struct B *b);\n"
       "int main(void) { struct B b; p1(0); p2(0, &b); return 0; }\n",
       "complex types are not supported"},
  };
  for (const Case& c : used) {
    try {
      cil_test::parse(c.code);
      ADD_FAILURE() << "no error for: " << c.code;
    } catch (const cil::Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.fragment)) << c.code;
    }
  }
}

struct CleanupCase {
  const char* body;  // of int f(int n), with void a(int *), b(int *) and e(void *) declared
  const char* lowered;
};

// The calls of cleanup functions where each scope is left, as gcc makes them (checked by
// the soundness fixtures cleanup_*): at a block's end innermost first, in reverse order
// of the declarations; before break, continue, return (after its value is taken) and a
// goto, for every scope that the jump leaves, a goto backwards before a declaration
// included; the value of a statement expression before its block's.
TEST(CilLower, CleanupFunctionsAreCalledWhereTheScopeIsLeft) {
  const CleanupCase cases[] = {
      {"{ int v __attribute__((cleanup(a))) = 1; int w __attribute__((cleanup(b))) = 2; { int x __attribute__((cleanup(e))) = 3; } } return 0;",
       "{ { v = 1; w = 2; { x = 3; e((void *)& x); } b(& w); a(& v); } return (0); }"},
      {"int v __attribute__((cleanup(a))) = n; if (n) { int w __attribute__((cleanup(b))) = 0; return v + n; } return n;",
       "{ v = n; if (n) { w = 0; tmp = v + n; b(& w); a(& v); return (tmp); b(& w); } tmp___0 = n; a(& v); return (tmp___0); a(& v); }"},
      {"while (n) { int v __attribute__((cleanup(a))) = n; if (n == 1) break; if (n == 2) continue; n--; } return 0;",
       "{ while (1) { if (! n) { break; } v = n; if (n == 1) { a(& v); break; } if (n == 2) { a(& v); continue; } n --; a(& v); } return (0); }"},
      {"for (int i __attribute__((cleanup(a))) = 0; i < n; i++) { int w __attribute__((cleanup(b))) = i; if (i) continue; } return 0;",
       "{ i = 0; while (1) { if (! (i < n)) { break; } w = i; if (i) { b(& w); goto __Cont; } b(& w); __Cont: /* CIL Label */ ; i ++; } a(& i); return (0); }"},
      {"L: ; int v __attribute__((cleanup(a))) = n; if (n--) goto L; if (n) goto M; M: ; { int w __attribute__((cleanup(b))) = 0; goto N; } N: return 0;",
       "{ L: ; v = n; tmp = n; n --; if (tmp) { { a(& v); } goto L; } if (n) { { } goto M; } M: ; { w = 0; { b(& w); } goto N; b(& w); } N: a(& v); return (0); a(& v); }"},
      {"switch (n) { case 1: { int v __attribute__((cleanup(a))) = 0; break; } case 2: ; int w __attribute__((cleanup(b))) = n; } return 0;",
       "{ switch (n) { case 1: { v = 0; a(& v); break; a(& v); } case 2: ; w = n; b(& w); } return (0); }"},
      {"return ({ int v __attribute__((cleanup(a))) = n; v + 1; });",
       "{ { v = n; tmp = v + 1; a(& v); } return (tmp); }"},
  };
  for (const auto& c : cases) {
    auto f = cil_test::parse(std::string("void a(int *); void b(int *); void e(void *);\nint f(int n) { ") + c.body + " }\n");
    auto fd = cil_test::fun(*f, "f");
    ASSERT_TRUE(fd) << c.body;
    std::string text;
    for (const std::string& l : cil_test::bodyLines(*fd)) text += (text.empty() ? "" : " ") + l;
    EXPECT_EQ(text, c.lowered) << c.body;
  }
  // The parse retried without the attributes Clang rejects keeps them.
  auto f = cil_test::parse(
      "extern void *alloc(int) __attribute__((__malloc__(free, 1)));\n"
      "void a(int *);\nint main(void) { int v __attribute__((cleanup(a))) = 1; return v; }\n");
  std::vector<std::string> is = cil_test::instrs(*cil_test::fun(*f, "main"));
  EXPECT_NE(std::find(is.begin(), is.end(), "a(& v);"), is.end());
}

}  // namespace
