// Numeric-data mode: what the reduction keeps, replaces and drops.
#include "frontend/NumPtr.h"
#include "passes_util.h"
#include "tests/frontend/cil_util.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

using namespace frontend;
using namespace passes_test;

namespace {

const char* kDecls =
    "typedef int myint;\n"
    "struct S { int f; };\n"
    "int printf(const char *fmt, ...);\n"
    "void *malloc(unsigned int n);\n"
    "int g(int a);\n"
    "int kr();\n";

// Parses kDecls followed by the code, reduces the parsed file in place with to_numptr_file, then
// prints it with print_numptr_file. The result is the whole reduced program, globals included,
// which is why PrintedProgramsRunAsTheOriginal can hand it straight to gcc.
std::string reduce(const std::string& code) {
  auto f = parse(std::string(kDecls) + code);
  to_numptr_file(*f);
  std::ostringstream out;
  print_numptr_file(out, *f);
  return out.str();
}

// main's body after the reduction, squashed.
std::string body_of(const std::string& locals, const std::string& stmts) {
  // Despite the name, this returns the whole squashed program and not only main. A fragment can
  // therefore match anywhere, and an absent fragment such as "myint" must be missing from the
  // globals too. Expected fragments carry no spaces (for example "x=y+1;") because they are
  // matched against squashed text.
  std::string text = reduce("int main(void) { " + locals + " " + stmts + " return 0; }\n");
  return squash(text);
}

// Each case names the locals, the statements, the fragments that must appear and the fragments
// that must not. Most cases share the locals in L.
TEST(NumPtr, StatementCases) {
  struct Case {
    std::string name, locals, stmts;
    std::vector<std::string> present, absent;
  };
  // Declares one variable of each kind the cases touch: ints, a float, int pointers, a pointer to
  // pointer, a struct value, struct pointers and an unsigned.
  const std::string L = "int x, y; float fl; int *p, *q; int **pp; struct S s; struct S *sp, *sq; unsigned int n;";
  // The char case shows a converted constant worked through: 300 stored in a char wraps to 300 -
  // 256 = 44, so "c=44;" must be printed and not NONDET.
  const std::vector<Case> cases = {
      {"arithmetic kept", L, "x = y + 1;", {"x=y+1;"}, {"=NONDET;"}},
      {"a comparison inside arithmetic through a temporary", L, "x = y + (x < y);", {"tmp=x<y;", "x=y+tmp;"}, {"=NONDET;"}},
      {"cast replaced", L, "x = (int)fl;", {"x=NONDET;"}, {"(int)"}},
      {"field target deleted", L, "s.f = 3;", {}, {"s.f", "=3;"}},
      {"field value replaced", L, "x = s.f;", {"x=NONDET;"}, {"s.f"}},
      {"int pointers kept", L, "p = q;", {"p=q;"}, {}},
      {"struct pointers deleted", L, "sp = sq;", {}, {"sp=sq;"}},
      {"dereference kept", L, "x = *p;", {"x=*p;"}, {}},
      {"pointer arithmetic replaced", L, "x = *(p + 1);", {"x=NONDET;"}, {"p+1"}},
      {"store through pointer kept", L, "*p = 0;", {"*p=0;"}, {}},
      {"double dereference deleted", L, "**pp = 0;", {}, {"**pp"}},
      {"pointer comparison becomes NONDET", L, "if (p != 0) x = 1;", {"if(NONDET)", "x=1;"}, {}},
      {"pointer truth kept", L, "if (p) x = 1;", {"if(p)"}, {}},
      {"string argument dropped", L, "printf(\"%d\", x);", {"printf(x);"}, {"%d"}},
      {"result of int call kept", L, "x = g(y);", {"x=g(y);"}, {}},
      {"malloc result dropped", L, "p = malloc(n);", {"malloc(n);"}, {"p=malloc"}},
      {"typedef variable kept with the type it names", "myint t, u;", "t = u;", {"intt;", "t=u;"}, {"myint"}},
      {"variable of a dropped type is not passed", L, "kr(sp, x);", {"kr(x);"}, {"sp"}},
      {"call through a dropped pointer goes", "int (*fp)(int); int x;", "x = fp(1); x = 2;", {"x=2;"}, {"fp"}},
      // Integer constants converted to integer types are constants of those types, and a
      // type name is the type it names: no cast is left to reject.
      {"unsigned constant kept", "unsigned u;", "u = 4;", {"u=4U;"}, {"=NONDET;"}},
      {"char constant kept", "char c;", "c = 65; c = 'A'; c = 300;", {"c=65;", "c='A';", "c=44;"}, {"=NONDET;"}},
      {"long long constant kept", "long long ll;", "ll = 7;", {"ll=7LL;"}, {"=NONDET;"}},
      {"_Bool constant kept", "_Bool b;", "b = 2;", {"b=1;"}, {"=NONDET;"}},
      {"typedef arithmetic kept", "myint mi = 0;", "mi = mi + 1;", {"mi++;"}, {"=NONDET;"}},
      {"constant arguments kept", "void take(unsigned a, char b, long long c); int *p;", "take(4, 5, 6); p = malloc(4);",
       {"take(4U,5,6LL);", "malloc(4U);"}, {}},
      {"_Bool conversion kept as a comparison", "_Bool b; int x;", "b = x;", {"b=x!=0;"}, {"=NONDET;"}},
      {"non-constant cast still replaced", "unsigned u; int x;", "u = x;", {"u=NONDET;"}, {}},
  };
  // The trace tags any failure with the case name. An "=NONDET;" in the absent list fails if any
  // statement in the program was replaced, not only the one under test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string b = body_of(c.locals, c.stmts);
    for (auto& t : c.present) EXPECT_NE(b.find(t), std::string::npos) << t << "\n" << b;
    for (auto& t : c.absent) EXPECT_EQ(b.find(t), std::string::npos) << t << "\n" << b;
  }
}

// A temporary directory for programs built by gcc -m32, or none when this machine cannot
// build and run them.
struct GccDir {
  // The directory name is the tag plus the process id, so test processes running at the same time
  // use different directories.
  std::filesystem::path path;
  // Stays false unless the probe program builds and its run gives status 0.
  bool usable = false;
  // Creates the directory first, because gccRun builds and runs the probe inside it.
  explicit GccDir(const std::string& tag) {
    path = std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    usable = cil_test::gccRun(path, "probe", "int main(void) { return 0; }\n").status == 0;
  }
  // Removes the directory and everything built in it, including when the test is skipped.
  ~GccDir() { std::filesystem::remove_all(path); }
};

// A constant expression converted to an integer type is printed as the constant of the
// converted value, the one gcc -m32 computes, not replaced by NONDET.
TEST(NumPtr, ConvertedConstantsAreTheValuesGccComputes) {
  struct Case {
    const char *type, *exp;
  };
  // The cases cover wraparound, sign change, float truncation toward zero and _Bool conversion.
  // For example, (signed char)-129 wraps to 127, and (_Bool)0.25 is 1 because any nonzero value
  // converts to 1.
  const std::vector<Case> cases = {
      {"unsigned", "(unsigned)-1"},
      {"short", "(short)-1"},
      {"unsigned", "-1"},
      {"unsigned char", "(unsigned char)(100 + 200)"},
      {"signed char", "(signed char)-129"},
      {"unsigned short", "-70000"},
      {"unsigned long long", "(unsigned long long)-1"},
      {"long long", "(long long)(unsigned)-1"},
      {"long long", "-1"},
      {"int", "(int)3000000000u"},
      {"unsigned", "(unsigned)(1 << 31)"},
      {"int", "(int)-2.7"},
      {"unsigned char", "(unsigned char)-(-199.9)"},
      {"_Bool", "(_Bool)0.25"},
      {"_Bool", "-256"},
      {"short", "(short)(~0u >> 1)"},
      {"unsigned", "(unsigned)(-7 / 2)"},
      {"short", "(short)(-7 % 2)"},
      {"char", "(char)(-1 < 0u)"},
      {"unsigned", "(unsigned)(signed char)200"},
      {"long", "(long)(-2147483647 - 1)"},
  };
  // Collects one C program that compares each original expression with the constant the reduction
  // printed for it.
  std::string check = "int main(void) {\n";
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(std::string(c.type) + " = " + c.exp);
    // Each case is reduced separately as the single assignment to a local conv of the case's type.
    std::string b = body_of(std::string(c.type) + " conv;", std::string("conv = ") + c.exp + ";");
    EXPECT_EQ(b.find("=NONDET;"), std::string::npos) << b;
    size_t at = b.find("conv=");
    ASSERT_NE(at, std::string::npos) << b;
    // The value is the text between "conv=" and the next ';'. Adding 5 skips the five characters
    // of "conv=".
    size_t end = b.find(';', at);
    std::string printed = b.substr(at + 5, end - at - 5);
    // The printed value is a constant: no operator or conversion is left.
    EXPECT_EQ(printed.find_first_of("()+*/%<>~&|^"), printed.find("(-0x7FFFFFFF")) << printed;
    // The two initialisers are compared by gcc's own arithmetic. A mismatch returns k + 1, so the
    // exit status names the failing case, counted from 1, and 0 means every case matched.
    check += "  { " + std::string(c.type) + " a = " + c.exp + ", b = " + printed + "; if (a != b) return " + std::to_string(k + 1) +
             "; }\n";
  }
  check += "  return 0;\n}\n";
  // The directory is made only after all reductions were checked, so those checks still count when
  // the test is then skipped.
  GccDir dir("numptr_fold");
  if (!dir.usable) GTEST_SKIP() << "cannot build and run 32-bit programs";
  cil_test::Run run = cil_test::gccRun(dir.path, "fold", check);
  EXPECT_EQ(run.status, 0) << check;
}

// A program whose data the reduction keeps whole prints as C that gcc -m32 builds and that
// runs as the original: the same exit status.
TEST(NumPtr, PrintedProgramsRunAsTheOriginal) {
  struct Case {
    const char *name, *code;
  };
  // Every case is a complete program whose exit status depends on data read and written through
  // pointers. In "converted constants", b is 300 - 301, that is -1 as unsigned, which equals e. i
  // is -1 under gcc. When all four tests hold, r is 1 + 2 + 4 + 8 = 15.
  const std::vector<Case> cases = {
      {"increment through a pointer", "int main(void) { int y = 5; int *q = &y; *q = *q + 1; return y; }"},
      {"decrement through a pointer", "int main(void) { int y = 5; int *q = &y; *q = *q - 1; *q = *q - 1; return y; }"},
      {"steps through a pointer in a loop",
       "int main(void) { int y = 0, n = 0; int *q = &y; while (*q < 9) { *q = *q + 1; n = n + 1; } *q = *q - 1; return y * 10 + n; }"},
      {"compound updates through a pointer",
       "int main(void) { int y = 3; int *q = &y; *q = *q + 4; *q = *q * 3; *q = *q - 2; *q = *q / 2; return y; }"},
      {"pointer formal",
       "void inc(int *p) { *p = *p + 1; }\n"
       "void dec(int *p) { *p = *p - 1; }\n"
       "int main(void) { int a = 7; inc(&a); inc(&a); dec(&a); inc(&a); return a; }"},
      {"the pointer itself steps, then the value",
       "int main(void) { int y = 40; int *q = &y; int *r = q; r = r + 1; r = r - 1; *r = *r + 1; return y + (q == r); }"},
      {"unsigned values through pointers",
       "int main(void) { unsigned u = 6; unsigned *pu = &u; int r = 0; *pu = *pu + 1; if (u == 7u) r = 3; *pu = *pu - 1;\n"
       "  *pu = *pu - 1; if (u == 5u) r = r + 4; return r; }"},
      {"converted constants",
       "int main(void) { unsigned e = -1; unsigned a = (unsigned)-1; unsigned b = (unsigned)(100 + 200) - 301;\n"
       "  int i = (int)4294967295u; int r = 0; if (e == 4294967295u) r = r + 1; if (a > 5u) r = r + 2;\n"
       "  if (b == e) r = r + 4; if (i < 0) r = r + 8; return r; }"},
  };
  GccDir dir("numptr_run");
  if (!dir.usable) GTEST_SKIP() << "cannot build and run 32-bit programs";
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    std::string printed = reduce(std::string(c.code) + "\n");
    SCOPED_TRACE(std::string(c.name) + ":\n" + printed);
    // With no NONDET left, the reduced program has no nondeterministic value and its status can be
    // compared exactly.
    EXPECT_EQ(squash(printed).find("=NONDET;"), std::string::npos);
    cil_test::Run original = cil_test::gccRun(dir.path, "orig" + std::to_string(k), std::string(kDecls) + c.code + "\n");
    cil_test::Run reduced = cil_test::gccRun(dir.path, "printed" + std::to_string(k), printed);
    // The original must give a status other than -1 before the reduced program's status is
    // compared with it.
    ASSERT_NE(original.status, -1);
    EXPECT_EQ(reduced.status, original.status);
  }
}

TEST(NumPtr, GlobalsOtherThanNumericVariablesAndFunctionsGo) {
  std::string out = reduce(
      "struct S gs; int gi = 3; double gd; int *gp; struct S *gsp; int ga[4]; extern int ge;\n"
      "enum E { RED, GREEN } gen;\n"
      "int h(struct S a, int b, int *c) { struct S l; int k; k = b; return k; }\n"
      "int main(void) { return h(gs, 1, gp); }\n");
  std::string s = squash(out);
  // NONDET is the first global.
  size_t nondet = s.find("intNONDET;");
  ASSERT_NE(nondet, std::string::npos) << out;
  for (const char* first_after : {"intgi=3;", "doublegd;", "int*gp;"}) {
    size_t k = s.find(first_after);
    EXPECT_NE(k, std::string::npos) << first_after;
    EXPECT_LT(nondet, k);
  }
  // Everything here is dropped: the typedef, struct definition, struct global, struct pointer,
  // array, enum, extern, and the printf and g prototypes from kDecls.
  for (const char* gone : {"typedef", "structS{", "structSgs", "gsp", "ga[", "enumE", "ge;", "printf(", "intg(int"})
    EXPECT_EQ(s.find(gone), std::string::npos) << gone << "\n" << out;
  // The struct formal and the struct local disappear from h.
  EXPECT_NE(s.find("inth(intb,int*c)"), std::string::npos) << out;
  EXPECT_EQ(s.find("structSl;"), std::string::npos);
}

TEST(NumPtr, PrintedCallsMatchThePrintedDefinitions) {
  // h drops its struct formal, so each call must drop the matching argument. mk returns a struct,
  // so its value becomes NONDET.
  std::string s = squash(reduce(
      "int h(struct S a, int b, int *c) { return b; }\n"
      "struct S mk(void) { struct S s; s.f = 1; return s; }\n"
      "int main(void) { struct S v; int a[2]; int x; x = h(v, 1, a); x = h(v, x, &x); mk(); return x; }\n"));
  // The struct argument goes with its formal; the rejected array argument is replaced.
  EXPECT_NE(s.find("x=h(1,NONDET);"), std::string::npos) << s;
  EXPECT_NE(s.find("x=h(x,&x);"), std::string::npos) << s;
  // No struct definition is printed, so mk returns an int.
  EXPECT_NE(s.find("intmk(void)"), std::string::npos) << s;
  EXPECT_NE(s.find("return(NONDET);"), std::string::npos) << s;
}

TEST(NumPtr, InitialisersNamingDroppedDeclarationsAreDropped) {
  // The initialisers of gi and gp name an enum constant and a struct global, which are both
  // dropped. The variables stay without those initialisers. gq's initialiser stays because gk is
  // kept.
  std::string s = squash(reduce(
      "enum E { RED, GREEN };\n"
      "struct S gs; int gi = GREEN; int *gp = &gs.f; int gk = 7; int *gq = &gk;\n"
      "int main(void) { return gi; }\n"));
  EXPECT_NE(s.find("intgi;"), std::string::npos) << s;
  EXPECT_NE(s.find("int*gp;"), std::string::npos) << s;
  EXPECT_NE(s.find("intgk=7;"), std::string::npos) << s;
  EXPECT_NE(s.find("int*gq=&gk;"), std::string::npos) << s;
}

TEST(NumPtr, AssemblyDisappears) {
  std::string s = body_of("int x;", "x = 1; __asm__(\"nop\");");
  EXPECT_EQ(s.find("asm"), std::string::npos) << s;
  EXPECT_NE(s.find("x=1;"), std::string::npos);
}

TEST(NumPtr, ChecksOnSingleExpressions) {
  // Parsed without kDecls and not reduced, so the file declares its own struct S2. The checks
  // below call exp_checker and type_filter directly on hand-built expressions.
  auto f = parse("int x; int *p; int **pp; char *str; struct S2 { int f; } s;\n"
                 "int main(void) { return 0; }\n");
  // Finds a global variable by name. It returns an empty pointer when there is none, so a misspelt
  // name fails only when it is used.
  auto gv = [&](const std::string& n) {
    for (auto& g : f->globals)
      if (g->var && g->var->vname == n) return g->var;
    return cil::VarinfoPtr();
  };
  auto x = cil::evar(gv("x"));
  auto p = cil::evar(gv("p"));
  // Accepted: a constant, an int variable, int addition, a load through an int pointer and the
  // address of an int.
  EXPECT_TRUE(exp_checker(cil::integer(3)));
  EXPECT_TRUE(exp_checker(x));
  EXPECT_TRUE(exp_checker(cil::BinOp(cil::BinOpKind::PlusA, x, cil::integer(1), cil::intType)));
  EXPECT_TRUE(exp_checker(cil::Lval(cil::mkMem(p, cil::NoOffset()))));
  EXPECT_TRUE(exp_checker(cil::AddrOf(cil::var(gv("x")))));
  // Rejected: a string, sizeof, a cast, a double dereference, and a field read built from the
  // first field of s's unrolled struct type.
  EXPECT_FALSE(exp_checker(cil::mkString("a")));
  EXPECT_FALSE(exp_checker(cil::SizeOf(cil::intType)));
  EXPECT_FALSE(exp_checker(cil::CastE(cil::uintType, x)));
  EXPECT_FALSE(exp_checker(cil::Lval(cil::mkMem(cil::Lval(cil::mkMem(cil::evar(gv("pp")), cil::NoOffset())),
                                                cil::NoOffset()))));
  EXPECT_FALSE(exp_checker(cil::Lval(cil::addOffsetLval(
      cil::Field(cil::unrollType(gv("s")->vtype)->comp->cfields[0].get(), cil::NoOffset()), cil::var(gv("s"))))));

  // type_filter accepts scalar numbers and pointers to them. It rejects void pointers, pointers to
  // pointers, arrays and structs.
  EXPECT_TRUE(type_filter(cil::intType));
  EXPECT_TRUE(type_filter(cil::doubleType));
  EXPECT_TRUE(type_filter(cil::charType));
  EXPECT_TRUE(type_filter(cil::TPtr(cil::intType)));
  EXPECT_TRUE(type_filter(cil::TPtr(cil::floatType)));
  EXPECT_FALSE(type_filter(cil::voidPtrType));
  EXPECT_FALSE(type_filter(cil::TPtr(cil::TPtr(cil::intType))));
  EXPECT_FALSE(type_filter(cil::TArray(cil::intType, cil::integer(3))));
  EXPECT_FALSE(type_filter(gv("s")->vtype));
}

}  // namespace
