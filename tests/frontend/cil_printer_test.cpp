// The C printer: expression text, and round trips of real programs through GCC.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/frontend/cil_util.h"
#include "tests/shared_inputs.h"

namespace cil_test {

// Writes text to a temporary directory named after the process, runs a syntax-only 32-bit GCC
// check on it and returns an empty string when GCC accepts it, otherwise GCC's captured output.
// The directory is removed before returning, so each call starts from an empty one.
std::string gccCheck(const std::string& text, const std::string& tag) {
  namespace fs = std::filesystem;
  // Putting the process id in the name keeps test processes that run at once from writing into one
  // another's directory.
  fs::path dir = fs::temp_directory_path() / ("cil_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path src = dir / (tag + ".c");
  fs::path err = dir / (tag + ".err");
  {
    // The stream lives in its own scope so the file is flushed and closed before GCC reads it.
    std::ofstream o(src);
    o << text;
  }
  // Standard output and standard error both go to the .err file, and -w silences warnings. Only
  // the exit code decides acceptance; the file's text is just the message returned.
  std::string cmd = "gcc -m32 -fsyntax-only -w '" + src.string() + "' > '" + err.string() + "' 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream in(err);
  std::string diag((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  // A nonzero exit that printed nothing would otherwise look like success to callers that test for
  // an empty string, so a fixed message is returned instead.
  if (rc != 0 && diag.empty()) diag = "gcc failed";
  return rc == 0 ? "" : diag;
}

}  // namespace cil_test

namespace {

using ::testing::HasSubstr;

// Compiles a minimal program with no headers. It is false whenever gccCheck reports anything for
// it, which lets the GCC-dependent checks below be skipped.
bool haveGcc32() { return cil_test::gccCheck("int main(void) { return 0; }\n", "probe").empty(); }

// One printer case: a source expression, and the exact text d_exp must give for it after lowering.
struct ExpCase {
  const char* code;  // the body of: int f(int a, int b, unsigned u, int *p, char c)
  const char* text;  // the printed return value
};

TEST(CilPrinter, ExpressionsParenthesiseByPrecedence) {
  // Parentheses appear where precedence needs them, and also around mixed bitwise operators. Unary
  // operators print with a space, a char operand shows its implicit (int) cast, p[1] prints as
  // pointer arithmetic, and the multi-character 'ab' prints as the integer 24930.
  const ExpCase cases[] = {
      {"(a + b) * 2", "(a + b) * 2"},
      {"a - (b - 1)", "a - (b - 1)"},
      {"a - b - 1", "a - b - 1"},
      {"-a", "- a"},
      {"~a", "~ a"},
      {"-(a + b)", "- (a + b)"},
      {"(a << 2) & 3", "(a << 2) & 3"},
      {"(int)(u + 1U)", "(int )(u + 1U)"},
      {"*(p + 2)", "*(p + 2)"},
      {"p[1] + *p", "*(p + 1) + *p"},
      {"c == 'x'", "(int )c == 'x'"},
      {"c == 'ab'", "(int )c == 24930"},
      {"c == '\\377'", "(int )c == '\\377'"},
      {"-2147483647 - 1", "- 2147483647 - 1"},
      {"a & b | a ^ b", "(a & b) | (a ^ b)"},
      {"(int)sizeof(int)", "(int )sizeof(int )"},
  };
  for (const auto& c : cases) {
    // Each case becomes the return expression of a function whose formals give a, b, u, p and c
    // the types the cases expect.
    auto f = cil_test::parse(std::string("int f(int a, int b, unsigned u, int *p, char c) { return ") + c.code + "; }");
    auto fd = cil_test::fun(*f, "f");
    // The return is taken as the body's last statement. The streamed code names the case that
    // broke if it is not a return.
    auto& r = fd->sbody->bstmts.back();
    ASSERT_EQ(r->skind, cil::StmtKind::Return) << c.code;
    EXPECT_EQ(cil::d_exp(r->exp), c.text) << c.code;
  }
  // Truth values inside others (the lowering gives them temporaries, the IL may hold them).
  auto a = cil::evar(cil::makeVarinfo(false, "a", cil::intType)), b = cil::evar(cil::makeVarinfo(false, "b", cil::intType));
  // Built directly in the IL rather than parsed. A comparison nested under ! or == keeps its own
  // parentheses.
  EXPECT_EQ(cil::d_exp(cil::UnOp(cil::UnOpKind::LNot, cil::BinOp(cil::BinOpKind::Lt, a, b, cil::intType), cil::intType)),
            "! (a < b)");
  EXPECT_EQ(cil::d_exp(cil::BinOp(cil::BinOpKind::Eq, a, cil::BinOp(cil::BinOpKind::Eq, b, cil::one(), cil::intType),
                                  cil::intType)),
            "a == (b == 1)");
  // Logical operators stay in conditions only.
  auto f = cil_test::parse("int f(int a, int b) { if (a > 0 && (b > 0 || a < b)) return 1; return 0; }");
  // The if is the body's first statement. Its condition keeps && and ||, with the inner || group
  // in parentheses.
  EXPECT_EQ(cil::d_exp(cil_test::fun(*f, "f")->sbody->bstmts.front()->exp), "a > 0 && (b > 0 || a < b)");
}

TEST(CilPrinter, ConstantsAndStrings) {
  // Globals covering string escapes, the largest unsigned long long, the most negative 64-bit and
  // 32-bit values, an escaped quote, float suffixes and literals too large for their type.
  auto f = cil_test::parse(
      "char *s = \"a\\\"b\\n\\\\\\001x\";\nunsigned long long big = 18446744073709551615ULL;\nlong long m = (-9223372036854775807LL - 1);\n"
      "int i = -2147483647 - 1;\nchar c = '\\'';\ndouble d = 0.5;\nfloat fl = 2.5f;\ndouble inf = 1e999;\nfloat ninf = -1e999f;\n");
  std::string t = cil_test::print(*f);
  EXPECT_THAT(t, HasSubstr("char *s = \"a\\\"b\\n\\\\\\001x\";"));
  EXPECT_THAT(t, HasSubstr("unsigned long long big = 18446744073709551615ULL;"));
  EXPECT_THAT(t, HasSubstr("char c = '\\'';"));
  EXPECT_THAT(t, HasSubstr("float fl = 2.5F;"));
  // 1e999 overflows a double, so it prints as a call to the builtin infinity instead of a literal.
  EXPECT_THAT(t, HasSubstr("double inf = (__builtin_inf());"));
  // GCC's acceptance is checked only where a 32-bit GCC exists. The text expectations above run
  // either way.
  if (haveGcc32()) {
    EXPECT_EQ(cil_test::gccCheck(t, "consts"), "");
  }
}

TEST(CilPrinter, SetInstructionsUseCompoundOperators) {
  auto f = cil_test::parse("void f(int x, int *p) { x = x + 1; x = x - 1; x = x * 3; p = p + 1; x = 1 + x; }");
  // A right side that adds or subtracts 1 to the target prints as a step, other operators as
  // compound assignment, and pointer arithmetic steps too. x = 1 + x, with the target on the
  // right, stays as written.
  EXPECT_EQ(cil_test::instrs(*cil_test::fun(*f, "f")), (std::vector<std::string>{"x ++;", "x --;", "x *= 3;", "p ++;", "x = 1 + x;"}));
}

// The operand of a postfix step is parenthesised where the lvalue's own form binds looser.
TEST(CilPrinter, StepsThroughPointersKeepTheirOperand) {
  auto f = cil_test::parse(
      "struct S { int f; int a[2]; };\n"
      "void f(int *q, int **pp, struct S *s) { *q = *q + 1; *q = *q - 1; *(q + 1) = *(q + 1) + 1; **pp = **pp - 1;\n"
      "  *pp = *pp + 1; s->f = s->f + 1; s->a[1] = s->a[1] - 1; q[2] = q[2] + 1; *q = *q + 2; }");
  // A dereference operand is wrapped in parentheses before ++ or --, while s->f and s->a[1] are
  // not. q[2] comes back as *(q + 2), and += needs no parentheses.
  EXPECT_EQ(cil_test::instrs(*cil_test::fun(*f, "f")),
            (std::vector<std::string>{"(*q) ++;", "(*q) --;", "(*(q + 1)) ++;", "(**pp) --;", "(*pp) ++;", "s->f ++;",
                                      "s->a[1] --;", "(*(q + 2)) ++;", "*q += 2;"}));
}

TEST(CilPrinter, LineDirectivesFollowTheChosenStyle) {
  auto f = cil_test::parse("# 7 \"orig.c\"\nint f(int a) {\n  a = 2;\n  return a;\n}\n", "x.i");
  auto save = cil::lineDirectiveStyle;
  std::ostringstream a, b;
  cil::lineDirectiveStyle = cil::LineDirectiveStyle::LinePreprocessorInput;
  cil::dumpFile(cil::defaultCilPrinter, a, "", *f);
  // After reset the style is empty, and the printout holds no directives at all.
  cil::lineDirectiveStyle.reset();
  cil::dumpFile(cil::defaultCilPrinter, b, "", *f);
  cil::lineDirectiveStyle = save;
  EXPECT_THAT(a.str(), HasSubstr("#line 8 \"orig.c\"\n  a = 2;"));
  EXPECT_THAT(b.str(), ::testing::Not(HasSubstr("#line")));
  // Directives never leak into the single-item printers.
  EXPECT_EQ(cil::d_instr(cil_test::fun(*f, "f")->sbody->bstmts[0]->instrs[0]), "a = 2;");
}

// Every benchmark program, lowered, printed, and accepted by GCC; the same after the
// library passes (gotos, labels, one return) have reshaped it.
TEST(CilPrinter, BenchProgramsRoundTripThroughGcc) {
  // Skipped rather than failed where GCC cannot target 32 bits.
  if (!haveGcc32()) GTEST_SKIP() << "gcc -m32 is not available";
  DRUX_SHARED_FILES(files, "bench/c", ".c");
  for (auto& p : files) {
    // Each program is checked twice: as lowered, then after cleanUp reshapes it in place.
    auto f = cil::Frontc::parse(p.string());
    std::ostringstream os;
    cil::dumpFile(cil::defaultCilPrinter, os, "", *f);
    EXPECT_EQ(cil_test::gccCheck(os.str(), "plain"), "") << p;
    cil_test::cleanUp(*f);
    std::ostringstream os2;
    cil::dumpFile(cil::defaultCilPrinter, os2, "", *f);
    // The second failure message includes the printed program, so the rejected construct can be
    // found in it.
    EXPECT_EQ(cil_test::gccCheck(os2.str(), "passes"), "") << p << "\n" << os2.str();
  }
}

// Printing is stable: a printed program parsed again prints the same (from the second
// round on: a printed call result cast, y = (int )f(), comes back through a temporary).
TEST(CilPrinter, PrintedProgramsParseBackToTheSameText) {
  DRUX_SHARED_FILES(files, "bench/c", ".c");
  for (auto& p : files) {
    auto f = cil::Frontc::parse(p.string());
    std::string once = cil_test::print(*f);
    // Both reparses use the same file name, so the second and third rounds differ only in the text
    // they parse.
    std::string twice = cil_test::print(*cil_test::parse(once, "again.c"));
    std::string thrice = cil_test::print(*cil_test::parse(twice, "again.c"));
    EXPECT_EQ(thrice, twice) << p;
  }
}

TEST(CilPrinter, ConstructsRoundTripThroughGcc) {
  if (!haveGcc32()) GTEST_SKIP() << "gcc -m32 is not available";
  // The program gathers typedef chains, attributes, anonymous members, designated initialisers,
  // variadic and old-style functions, statement expressions, the ?: shorthand, switch
  // fall-through, goto and inline assembly.
  const char* code =
      "typedef unsigned int size_t;\n"
      "struct node { int val; struct node *next; };\n"
      "typedef struct cell Cell; struct cell { Cell *kids; int n; };\n"
      "__thread int tls; struct __attribute__((aligned(16))) AL { char c; int i __attribute__((aligned(8))); } al;\n"
      "typedef struct pair { int a, b; } Pair, *PairP; typedef Pair Pairs[2];\n"
      "typedef struct { int x, y; } point;\n"
      "enum color { RED, GREEN = 5, BLUE };\n"
      "union u { int i; char c[4]; };\n"
      "struct S { int a; struct { int b; union { int c; float d; }; }; int bits : 3; unsigned : 0; int arr[2]; };\n"
      "struct S gs = { .a = 1, .b = 2, .c = 3, .bits = 1, .arr = {4, 5} };\n"
      "int arr[5] = {1, 2, [4] = 7};\n"
      "char msg[] = \"hi\\n\";\n"
      "point origin = {.y = 2};\n"
      "static int sfun(int a) { return a * 2; }\n"
      "int (*fp)(int) = sfun;\n"
      "int (*tbl[2])(int) = { sfun, 0 };\n"
      "extern void *malloc(size_t);\n"
      "int sum(int n, ...) { __builtin_va_list ap; __builtin_va_start(ap, n); int s = 0;\n"
      "  for (int i = 0; i < n; i++) s += __builtin_va_arg(ap, int); __builtin_va_end(ap); return s; }\n"
      "int knr(a, b) int a; char b; { return a + b; }\n"
      "int noproto();\n"
      "int f(int a, int b) {\n"
      "  int x = a++ + ++b; int y = (x > 0) ? x : -x; int z = a && f(b, x); x += y <<= 2;\n"
      "  for (int i = 0; i < 10; i++) { if (i == 3) continue; if (i == 8) break; x--; }\n"
      "  do { x++; } while (x < 100);\n"
      "  switch (x) { case 1: x = 2; case 2: case 3: x = 4; break; default: x = 0; }\n"
      "  { int x = 5; y = x; }\n"
      "  struct node *p = malloc(sizeof(struct node)); p->next = 0; p->val = (char)x;\n"
      "  point q = {1, 2}; int a2[3] = {0}; char *s = \"abc\"; enum color c = BLUE;\n"
      "  y = fp(3) + (*fp)(4) + tbl[0](5);\n"
      "  y = sizeof(q) + sizeof x + __alignof__(double);\n"
      "  y = ({ int t = 3; t + 1; }); y = x ?: 7; y = (x, b);\n"
      "  unsigned uu = 4294967295U; long long ll = -9223372036854775807LL - 1; double d = 1.5e3; float fl = 2;\n"
      "  if (p && p->val > 0 || x) y = 1;\n"
      "  static int cnt = 0; cnt++;\n"
      "  struct S st = gs; st.c = 4; z += st.arr[1] + sum(2, 1, 2);\n"
      "  z += knr(1) + noproto(1, 2) + noproto();\n"
      "  Cell cl; cl.kids = &cl; Pairs ps; PairP pp = &ps[1]; pp->b = cl.kids->n;\n"
      "  goto end;\n"
      "end:\n"
      "  return x + y + c + q.x + a2[1] + s[1] + p->val + z + (int)ll + (int)d + (int)fl + (int)uu;\n"
      "}\n"
      "int main(void) { int r = f(1, 2); __asm__ volatile(\"nop\"); return r > 0; }\n";
  auto f = cil_test::parse(code);
  std::string t = cil_test::print(*f);
  EXPECT_EQ(cil_test::gccCheck(t, "constructs"), "") << t;
  // Each function gets one return, then its CFG is prepared and computed in the same order dceText
  // uses, and the reshaped program must still be valid C.
  for (auto& fd : cil::fundecsOf(*f)) {
    cil::Oneret::oneret(*fd);
    cil::prepareCFG(*fd);
    cil::computeCFGInfo(*fd, false);
  }
  std::string t2 = cil_test::print(*f);
  EXPECT_EQ(cil_test::gccCheck(t2, "constructs2"), "") << t2;
}

}  // namespace

namespace {

// A program preprocessed by GCC with the C library's headers (GCC-only attributes, GCC's
// floating types, assert's function names) lowers and prints back to C that GCC accepts.
TEST(CilPrinter, GccPreprocessedLibraryHeaders) {
  if (!haveGcc32()) GTEST_SKIP() << "gcc -m32 is not available";
  namespace fs = std::filesystem;
  // Uses a separate directory prefix from gccCheck's, so the gccCheck call at the end does not
  // remove p.c's directory.
  fs::path dir = fs::temp_directory_path() / ("cil_pp_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream o(dir / "p.c");
    o << "#define _GNU_SOURCE\n#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n#include <assert.h>\n"
         "#include <math.h>\n#include <stdint.h>\n#include <ctype.h>\n"
         "int main(void) { char b[8]; int64_t v = INT64_MIN; snprintf(b, sizeof b, \"%d\", 3);\n"
         "  assert(strlen(b) < 8); if (isdigit((unsigned char)b[0])) v++; return (int)fabs((double)v) > 0; }\n";
  }
  // Preprocessing only. A failure here is taken to mean the 32-bit headers are missing, so the
  // directory is cleaned up and the test skips instead of failing.
  std::string cmd = "gcc -m32 -E '" + (dir / "p.c").string() + "' -o '" + (dir / "p.i").string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    fs::remove_all(dir);
    GTEST_SKIP() << "gcc -m32 -E fails (no 32-bit headers)";
  }
  cil::FilePtr f;
  // If parsing throws, the assertion returns from the test. The directory removal on the next line
  // is then skipped.
  ASSERT_NO_THROW(f = cil::Frontc::parse((dir / "p.i").string()));
  // The directory is removed before the later assertions, which may return early.
  fs::remove_all(dir);
  auto fd = cil_test::fun(*f, "main");
  ASSERT_TRUE(fd);
  EXPECT_EQ(fd->svar->vdecl.line, 9);  // line markers lead back to p.c
  EXPECT_THAT(fd->svar->vdecl.file, ::testing::EndsWith("p.c"));
  std::ostringstream os;
  cil::dumpFile(cil::defaultCilPrinter, os, "", *f);
  EXPECT_EQ(cil_test::gccCheck(os.str(), "pp"), "");
}

// Old and sloppy C that GCC accepts (implicit int and declarations, conversions between
// pointers and integers, return mismatches, old-style definitions) lowers too.
TEST(CilPrinter, SloppyCThatGccAccepts) {
  const char* code =
      "int g(int);\n"
      "void v(void) { return g(1); }\n"
      "int (*fp)(char *) = g;\n"
      "int h(void) { int *p = 0; long l = p; char c = \"str\"; if (l) return; return c; }\n"
      "static x = 3;\n"
      "f3(y) { return y + undeclared(y); }\n"
      "int k(void) { int a[2]; int *q = &a; a[0] = 1; return *q + x; }\n"
      "int knr(a, b) int a; char b; { return a + b; }\n"
      "int main() { int r = knr(1) + f3(2); L: }\n";
  cil::FilePtr f;
  // Lowering has to accept every construct without throwing; printing and GCC's check follow only
  // if it does.
  ASSERT_NO_THROW(f = cil_test::parse(code));
  // The printed program must still satisfy GCC, despite implicit int, the missing label statement
  // and mismatched returns.
  if (haveGcc32()) {
    EXPECT_EQ(cil_test::gccCheck(cil_test::print(*f), "sloppy"), "");
  }
}

TEST(CilPrinter, AttributesClangRejectsAreDropped) {
  auto f = cil_test::parse(
      "extern void *alloc(int) __attribute__((__malloc__(free, 1), __warn_unused_result__));\n"
      "struct __attribute__((packed)) P { char c; int i; };\n"
      "int main(void) { char *s = \"__attribute__((__malloc__(x, 1)))\"; return sizeof(struct P) + (s != 0); }\n");
  std::string t = cil_test::print(*f);
  // The malloc-style and unused-result attributes on alloc are dropped from its declaration.
  EXPECT_THAT(t, HasSubstr("extern void *alloc(int);"));
  // packed is kept, in its double-underscore spelling.
  EXPECT_THAT(t, HasSubstr("__attribute__((__packed__))"));
  EXPECT_THAT(t, HasSubstr("\"__attribute__((__malloc__(x, 1)))\""));  // strings untouched
}

}  // namespace
