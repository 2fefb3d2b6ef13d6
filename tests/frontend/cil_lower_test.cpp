// Lowering of C into the IL: side effects out of expressions, loops, initialisers, casts,
// renaming, locations and the layer's errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frontend/cil_util.h"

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

TEST(CilLower, InitialisersBecomeAssignmentsWithZeroFill) {
  auto f = cil_test::parse(
      "struct P { int x; int y; };\n"
      "void f(void) { int a[3] = {7}; struct P p = {.y = 2}; char s[3] = \"ab\"; }\n");
  auto fd = cil_test::fun(*f, "f");
  EXPECT_THAT(cil_test::instrs(*fd), ElementsAre("a[0] = 7;", "a[1] = 0;", "a[2] = 0;", "p.x = 0;", "p.y = 2;", "s[0] = (char )97;",
                                                 "s[1] = (char )98;", "s[2] = (char )0;"));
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

TEST(CilLower, LogicalOperatorsStayUnlessTheRightOperandHasSideEffects) {
  auto f = cil_test::parse("int g(int); int f(int a, int b) { if (a > 0 && b < 2 || !a) return 1; return a && g(b); }");
  auto fd = cil_test::fun(*f, "f");
  auto& first = fd->sbody->bstmts.front();
  ASSERT_EQ(first->skind, cil::StmtKind::If);
  EXPECT_EQ(cil::d_exp(first->exp), "a > 0 && b < 2 || ! a");
  std::vector<std::string> is = cil_test::instrs(*fd);
  EXPECT_THAT(is, ElementsAre("tmp___0 = g(b);", "tmp = 1;", "tmp = 0;", "tmp = 0;"));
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
  EXPECT_NE(std::find(is.begin(), is.end(), "e = (int )4U;"), is.end());
  EXPECT_NE(std::find(is.begin(), is.end(), "__asm__ volatile (\"nop\");"), is.end());
}

struct BadCase {
  const char* code;
  const char* fragment;
};

TEST(CilLower, BadInputThrowsTheLayersErrorNamingTheLine) {
  const BadCase cases[] = {
      {"# 1 \"prog.c\"\nint main() {\n  int x = 1\n  return x;\n}\n", "prog.c:2: expected ';'"},
      {"int main() {\n  int n = 3;\n  int a[n];\n  return 0;\n}\n", "t.c:3: variable-length arrays are not supported"},
      {"int main() {\n  return undefined_var;\n}\n", "t.c:2"},
      {"int main() {\n\n  _Complex double z = 0;\n  return 0;\n}\n", "t.c:3"},
      {"int main() {\n  void *p = &&lab;\nlab:\n  goto *p;\n}\n", "t.c:2"},
      {"int main() {\n  int x;\n  __int128 y = 2;\n  return 0;\n}\n", "t.c:3"},
      {"int main() {\n  int big[3000][1000] = {0};\n  return 0;\n}\n", "t.c:2: initialiser too large"},
      {"int n;\nint a[2] = {n, 1};\n", "t.c:2"},
  };
  for (const auto& c : cases) {
    try {
      cil_test::parse(c.code);
      ADD_FAILURE() << "no error for: " << c.code;
    } catch (const cil::Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.fragment)) << c.code;
    }
  }
  EXPECT_THROW(cil::Frontc::parse("/nonexistent/dir/prog.c"), cil::Error);
  EXPECT_THROW(cil::Frontc::parse("/tmp"), cil::Error);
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

}  // namespace
