// Type sizes and alignments of the 32-bit x86 model against Clang's own layout for the
// i386 target (array lengths computed by Clang are the oracle), and constant folding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frontend/cil_util.h"

namespace {

// Each entry k becomes the typedef Tk plus the arrays sizek and alignk in one generated source, so
// its index is the only link between a type and its expected numbers; the entries cover
// bit-fields, zero-width fields, packing, alignment attributes, flexible arrays and nested
// aggregates.
const char* kTypes[] = {
    "char",
    "short",
    "int",
    "long",
    "long long",
    "float",
    "double",
    "long double",
    "void *",
    "struct { char c; int i; }",
    "struct { char c; long long l; }",
    "struct { char c; double d; }",
    "struct { char c; long double d; char e; }",
    "struct { short s; char c[3]; }",
    "struct { int a : 3; int b : 5; char c; }",
    "struct { char a : 3; char b : 6; }",
    "struct { int a : 30; int b : 4; }",
    "struct { char c; int : 0; char d; }",
    "struct { unsigned long long a : 40; char b; }",
    "struct __attribute__((packed)) { char c; int i; }",
    "union { char c[5]; int i; }",
    "union { double d; char c; }",
    "struct { struct { char a; int b; } in; char z; }",
    "struct { char c; union { int i; char x; }; }",
    "struct { int n; char data[]; }",
    "struct { char a[3][5]; short s; }",
    "struct { void (*fp)(int); char c; }",
    "enum { A, B = 100 }",
    "struct __attribute__((aligned(16))) { char c; }",
    "struct { char c; int i __attribute__((aligned(8))); }",
    "struct { char c; struct __attribute__((packed)) { char d; int e; } in; }",
    "struct { char c; int i __attribute__((packed)); }",
};

TEST(CilTypes, SizesAndAlignmentsMatchClangsLayout) {
  std::string code;
  // For k = 0 this emits "typedef char T0;", "char size0[sizeof(T0)];" and "char
  // align0[__alignof__(T0)];", so the array lengths the parser computes become the expected size
  // and alignment, apart from sizeOf_int and alignOf_int.
  for (size_t k = 0; k < sizeof kTypes / sizeof *kTypes; ++k) {
    code += "typedef " + std::string(kTypes[k]) + " T" + std::to_string(k) + ";\n";
    code += "char size" + std::to_string(k) + "[sizeof(T" + std::to_string(k) + ")];\n";
    code += "char align" + std::to_string(k) + "[__alignof__(T" + std::to_string(k) + ")];\n";
  }
  auto f = cil_test::parse(code);
  std::map<std::string, cil::TypPtr> types;
  std::map<std::string, int64_t> sizes;
  // Typedefs are stored wrapped as TNamed, so the layout functions must see through the name; the
  // sizek and alignk arrays share the one sizes map, keyed by variable name.
  for (auto& g : f->globals) {
    if (g->kind == cil::GlobalKind::GType) types[g->tinfo->tname] = cil::TNamed(g->tinfo);
    // The length is dereferenced unchecked, so every generated array must get a constant integer
    // length.
    if (g->kind == cil::GlobalKind::GVar) sizes[g->var->vname] = *cil::isInteger(cil::unrollType(g->var->vtype)->length);
  }
  for (size_t k = 0; k < sizeof kTypes / sizeof *kTypes; ++k) {
    std::string n = std::to_string(k);
    auto t = types.at("T" + n);
    EXPECT_EQ(cil::sizeOf_int(t), sizes.at("size" + n)) << kTypes[k];
    // GNU __alignof__: long long and double have their preferred alignment 8 (inside
    // structures they are 4-aligned, which the structures' alignments show).
    EXPECT_EQ(cil::alignOf_int(t), sizes.at("align" + n)) << kTypes[k];
    // Bits are eight times the bytes: for "struct { char c; int i; }", 8 bytes give 64 bits.
    EXPECT_EQ(cil::bitsSizeOf(t), 8 * sizes.at("size" + n)) << kTypes[k];
  }
}

TEST(CilTypes, IncompleteTypesHaveNoSize) {
  auto f = cil_test::parse("struct S; struct S *p; int a[];\n");
  for (auto& g : f->globals)
    if (g->kind == cil::GlobalKind::GVar && g->var->vname == "p") {
      auto pointee = cil::unrollType(g->var->vtype)->base;
      EXPECT_THROW(cil::bitsSizeOf(pointee), cil::Error);
      EXPECT_EQ(cil::sizeOf_int(g->var->vtype), 4);
    }
}

struct FoldCase {
  const char* exp;  // an expression over the int x
  const char* folded;
};

// Worked values: 4 + 8 + 4 = 16 for the sizes; 'a' + 1 = 97 + 1 = 98; (char)300 = 300 - 256 = 44;
// 7 / 2 + 7 % 2 + 16 + (-4) = 3 + 1 + 16 - 4 = 16. x + 0 folds to x, but x * 1 stays and only 2 *
// 3 folds; 1 / 0 is left as written. Since __alignof__(double) is 8, the sum 8 for _Alignof shows
// _Alignof(double) is below 8.
TEST(CilTypes, ConstantFoldingWithMachineSizes) {
  const FoldCase cases[] = {
      {"sizeof(int) + sizeof(long long) + sizeof(void *)", "16"},
      {"'a' + 1", "98"},
      {"(char)300", "44"},
      {"(unsigned char)-1", "255"},
      {"-2147483647 - 1", "(-0x7FFFFFFF-1)"},
      {"7 / 2 + 7 % 2 + (1 << 4) + (-8 >> 1)", "16"},
      {"(unsigned)-1 / 2", "2147483647"},
      {"(unsigned)-1 > 0", "1"},
      {"-1 > 0", "0"},
      {"x + 0", "x"},
      {"x * 1 + 2 * 3", "x * 1 + 6"},
      {"__alignof__(double)", "8"},
      {"__alignof__(long long) + __alignof__(long double)", "12"},
      {"_Alignof(double) + _Alignof(long long)", "8"},
      {"1 / 0", "1 / 0"},
  };
  for (const auto& c : cases) {
    auto f = cil_test::parse(std::string("int f(int x) { return ") + c.exp + "; }");
    // The last statement of the body is the return, whose exp holds the expression; true asks for
    // folding that uses the machine sizes.
    auto& r = cil_test::fun(*f, "f")->sbody->bstmts.back();
    EXPECT_EQ(cil::d_exp(cil::constFold(true, r->exp)), c.folded) << c.exp;
  }
  // Logical operators (kept in conditions).
  auto l = cil_test::parse("int f(int x) { if ((3 < 4) && (5 != 5)) return 1; return 0; }");
  // The condition of the if is the first statement's exp: 3 < 4 is 1 and 5 != 5 is 0, so the &&
  // folds to 0.
  EXPECT_EQ(cil::d_exp(cil::constFold(true, cil_test::fun(*l, "f")->sbody->bstmts.front()->exp)), "0");
  // Without machine-dependent folding sizeof stays.
  auto f = cil_test::parse("unsigned f(void) { return sizeof(int); }");
  EXPECT_EQ(cil::d_exp(cil::constFold(false, cil_test::fun(*f, "f")->sbody->bstmts.back()->exp)), "sizeof(int )");
}

TEST(CilTypes, TypeOfAndUnrollType) {
  auto f = cil_test::parse("typedef int *IP; struct S { IP p; int a[3]; }; int f(struct S *s) { return *s->p + s->a[1]; }");
  auto fd = cil_test::fun(*f, "f");
  auto e = fd->sbody->bstmts.back()->exp;
  EXPECT_EQ(cil::d_type(cil::typeOf(e)), "int ");
  // s->p has the named type; unrollType resolves the name at the outer level only.
  auto deref = e->e1;
  ASSERT_EQ(deref->kind, cil::ExpKind::Lval);
  ASSERT_EQ(deref->lv->host, cil::LhostKind::Mem);
  auto pt = cil::typeOf(deref->lv->mem);
  EXPECT_EQ(pt->kind, cil::TypKind::TNamed);
  EXPECT_EQ(cil::unrollType(pt)->kind, cil::TypKind::TPtr);
}

}  // namespace
