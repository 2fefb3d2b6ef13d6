// sizeof, _Alignof, __alignof__ and offsetof as kavlo writes them into the rule file,
// against gcc -m32: scalar types, enumerations (unsigned, negative, wide, packed), wide
// strings, packed structures (attribute and #pragma pack), aligned structures, members and
// type names, bit-field structures, and such operators applied to expressions. Each row
// is the expression's text in the rule file (the lowering, then the writer's translation
// of the expression) next to what a program built by gcc -m32 prints for it; the test
// prints the whole table and fails on every row where the two differ.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/DruxExp.h"
#include "tests/frontend/cil_util.h"

namespace {

namespace fs = std::filesystem;

const char* kDecls = R"C(
enum F { A, B };
enum E { NEG = -1, POS = 1 };
enum G { BIG = 3000000000u };
enum H { HUGE = 0x100000000LL, SMALL = 1 };
enum N { NBIG = -3000000000LL };
enum __attribute__((packed)) PK { P0, P1 = 200 };
enum __attribute__((packed)) PKN { Q0 = -1, Q1 = 200 };
struct plain { char c; int i; };
struct __attribute__((packed)) packed_attr { char c; int i; };
struct member_packed { char c; int i __attribute__((packed)); short s; };
#pragma pack(1)
struct pack1 { char c; int i; short s; };
#pragma pack(2)
struct pack2 { char c; int i; double d; };
#pragma pack()
#pragma pack(push, 1)
struct pushed { char c; long long l; };
#pragma pack(pop)
struct after_pop { char c; long long l; };
struct __attribute__((aligned(16))) al16 { char c; };
struct al_member { char c; int i __attribute__((aligned(8))); };
typedef char c8 __attribute__((aligned(8)));
struct al_typedef { char a; c8 b; };
typedef int i2 __attribute__((aligned(2)));
struct low_typedef { char c; i2 i; };
typedef struct plain plain16 __attribute__((aligned(16)));
struct bits { int a : 3; unsigned b : 30; char c; };
struct bits_char { char a : 3; char b : 6; short s; };
struct bits_wide { unsigned long long a : 40; char b; };
struct bits_zero { char c; int : 0; char d; };
struct __attribute__((packed)) bits_packed { char c; int b : 20; char d; };
struct bits_enum { enum F f : 2; enum E e : 3; char c; };
struct mixed { char c; double d; long long l; long double ld; enum H h; };
union un { char c[5]; double d; };
struct flex { int n; char data[]; };
struct mixed gm;
double gd;
long long gl;
int arr[7];
)C";

// The expressions of the table (over kDecls).
std::vector<std::string> rows() {
  // Row order matters. Row k is both the k-th line gcc prints and the function `r<k>` kavlo
  // parses. Types come first, then offsets, then the expressions.
  std::vector<std::string> r;
  const char* types[] = {"char", "short", "int", "long", "long long", "float", "double", "long double", "void *", "_Bool",
                         "enum F", "enum E", "enum G", "enum H", "enum N", "enum PK", "enum PKN", "double[3]",
                         "long long[2]", "c8", "i2", "plain16", "struct plain", "struct packed_attr",
                         "struct member_packed", "struct pack1", "struct pack2", "struct pushed", "struct after_pop",
                         "struct al16", "struct al_member", "struct al_typedef", "struct low_typedef", "struct bits",
                         "struct bits_char", "struct bits_wide", "struct bits_zero", "struct bits_packed",
                         "struct bits_enum", "struct mixed", "union un", "struct flex", "struct al_typedef[3]"};
  // Each type gives three rows, for example "sizeof(char)", "_Alignof(char)" and
  // "__alignof__(char)".
  for (const char* t : types)
    for (const char* op : {"sizeof", "_Alignof", "__alignof__"}) r.push_back(std::string(op) + "(" + t + ")");
  const char* fields[][2] = {{"plain", "i"},         {"packed_attr", "i"},  {"member_packed", "i"}, {"member_packed", "s"},
                             {"pack1", "i"},         {"pack1", "s"},        {"pack2", "i"},         {"pack2", "d"},
                             {"pushed", "l"},        {"after_pop", "l"},    {"al_member", "i"},     {"al_typedef", "b"},
                             {"low_typedef", "i"},   {"bits", "c"},         {"bits_char", "s"},     {"bits_wide", "b"},
                             {"bits_zero", "d"},     {"bits_packed", "d"},  {"bits_enum", "c"},     {"mixed", "d"},
                             {"mixed", "l"},         {"mixed", "ld"},       {"mixed", "h"},         {"flex", "data"}};
  // Each pair is a structure tag and a member, for example "__builtin_offsetof(struct plain, i)".
  for (auto& f : fields) r.push_back(std::string("__builtin_offsetof(struct ") + f[0] + ", " + f[1] + ")");
  // These apply the operators to string literals, globals, array cells and enumeration constants.
  // `sizeof(L"abc" L"de")` tests a concatenated wide literal.
  for (const char* e : {"sizeof(\"ab\")", "sizeof(L\"ab\")", "sizeof(u\"ab\")", "sizeof(U\"ab\")", "sizeof(u8\"ab\")",
                        "sizeof(L\"\")", "sizeof(L\"abc\" L\"de\")", "sizeof(gm)", "sizeof(gm.ld)", "sizeof(gm.h)",
                        "sizeof(arr)", "sizeof(arr[0])", "sizeof(A)", "sizeof(BIG)", "sizeof(HUGE)", "sizeof(NBIG)",
                        "__alignof__(gm.d)", "__alignof__(gm.l)", "__alignof__(gd)", "__alignof__(gl)",
                        "__alignof__(gm)", "__alignof__(arr)", "_Alignof(gd)", "_Alignof(gm.d)"})
    r.push_back(e);
  return r;
}

TEST(KavloSizes, EveryConstantAsGccM32) {
  // The process id in the name keeps simultaneous runs from sharing a directory.
  fs::path dir = fs::temp_directory_path() / ("kavlo_sizes_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::string> exps = rows();
  // `printf` is declared by hand because the program includes no headers.
  std::string prog = std::string("int printf(const char *, ...);\n") + kDecls + "int main(void) {\n";
  // Casting each row to unsigned long long lets one `%llu` format fit whatever type the operator
  // yields. Each row prints one line, so line k belongs to row k.
  for (const std::string& e : exps) prog += "  printf(\"%llu\\n\", (unsigned long long)(" + e + "));\n";
  prog += "  return 0;\n}\n";
  cil_test::Run run = cil_test::gccRun(dir, "sizes", prog);
  // The directory is removed right after the run, before any assertion can leave the test.
  fs::remove_all(dir);
  // A nonzero status skips the test instead of failing it, since gcc may be unable to build or run
  // 32-bit programs here.
  if (run.status != 0) GTEST_SKIP() << "cannot build and run 32-bit programs";
  std::vector<std::string> gcc;
  {
    std::istringstream in(run.output);
    for (std::string l; std::getline(in, l);) gcc.push_back(l);
  }
  // The counts must match, or `gcc[k]` would pair a row with another row's output.
  ASSERT_EQ(gcc.size(), exps.size()) << run.output;

  // `r<k>` returns row k, so the frontend has to fold the expression into the return statement.
  std::string code = kDecls;
  for (size_t k = 0; k < exps.size(); ++k)
    code += "unsigned long long r" + std::to_string(k) + "(void) { return " + exps[k] + "; }\n";
  auto f = cil_test::parse(code);
  std::ostringstream table;
  table << std::left << std::setw(48) << "expression" << std::setw(8) << "kavlo" << "gcc -m32\n";
  for (size_t k = 0; k < exps.size(); ++k) {
    auto fd = cil_test::fun(*f, "r" + std::to_string(k));
    ASSERT_TRUE(fd) << exps[k];
    // The return is expected to be the last statement of the body and to hold the lowered
    // expression.
    const cil::StmtPtr& ret = fd->sbody->bstmts.back();
    ASSERT_EQ(ret->skind, cil::StmtKind::Return) << exps[k];
    // The writer's translation is compared as text with gcc's decimal line, for example "4"
    // against "4".
    std::string kavlo = frontend::drux_string_of_exp({}, ret->exp);
    table << std::setw(48) << exps[k] << std::setw(8) << kavlo << gcc[k] << (kavlo == gcc[k] ? "" : "   <- differs") << "\n";
    // `EXPECT` rather than `ASSERT`, so every differing row is reported and the table is still
    // printed. An `ASSERT` failing inside the loop leaves before the table is printed.
    EXPECT_EQ(kavlo, gcc[k]) << exps[k];
  }
  std::cout << table.str();
}

}  // namespace
