// Lowering keeps the meaning of programs: deterministic C programs (no unspecified
// evaluation order) give the same output compiled by GCC as written, as lowered and
// printed, and after the library passes (one return, CFG preparation, dead code).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/frontend/cil_util.h"

namespace {

namespace fs = std::filesystem;

// Side effects in every position, conversions, initialisers, switch, goto, statement
// expressions, static locals.
const char* kSideEffects = R"C(int printf(const char *, ...);
struct P { int x; int y; char tag; };
union U { int i; unsigned char b[4]; };
static int counter;
static int next(void) { return ++counter; }
static int twice(int v) { return 2 * v; }
static int add3(int a, int b, int c) { return a * 100 + b * 10 + c; }
static int (*ops[2])(int) = { twice, 0 };
static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
static int sumto(int n) { static int calls = 0; calls++; int s = 0; for (int i = 1; i <= n; i++) { if (i % 3 == 0) continue; if (i > 50) break; s += i; } return s + calls; }
static int sw(int x) {
  int r = 0;
  switch (x) { case 0: r += 1; case 1: r += 10; break; case 2 ... 4: r = 100; break; case -1: return -1; default: r = 7; }
  return r;
}
static int gotos(int n) { int i = 0; again: if (i < n) { i += 3; goto again; } return i; }
static int logic(int a, int b) {
  int r = 0;
  if (a && next()) r |= 1;
  if (b || next()) r |= 2;
  r += (a > b) ? next() : -next();
  r += a ?: 9;
  int t = (next(), next(), a + b);
  return r * 1000 + t;
}
int main(void) {
  unsigned u = 0; u -= 1; u >>= 3;
  signed char sc = 127; sc++;
  unsigned char uc = 250; uc += 10;
  short sh = -5; sh *= 3; sh /= 2;
  int d = -7 / 2, m = -7 % 2;
  long long ll = 1LL << 40; ll += (long long)u;
  int arr[5] = {1, 2, [4] = 9};
  int i = 0;
  arr[i++] += 5;
  arr[++i] = i + 1;
  i++;
  int *p = arr; p += 2; *p++ = 42; *(p + 1) = *p + 1;
  struct P pt = {.y = 3, .tag = 'z'}; struct P q = pt; q.x = pt.y++ * 2;
  union U un; un.i = 0x01020304;
  int x = 5, y; y = x++; y += ++x; x = x-- - 1; x -= --x > 2;
  int z = ({ int t = x * 3; t + y; });
  int c1 = next(); int c = add3(c1, next() * 0 + 5, 7);
  double dd = 7; dd /= 2; int di = (int)(dd * 3);
  char s[] = "hey"; s[0] -= 32;
  int fp = ops[0](21) + (*ops[0])(1);
  int cond = (x > 0 && y > 0) || z < 0;
  printf("%u %d %u %d %d %d %lld\n", u, sc, uc, sh, d, m, ll);
  printf("%d %d %d %d %d %d\n", arr[0], arr[1], arr[2], arr[3], arr[4], i);
  printf("%d %d %d %c %d\n", q.x, q.y, pt.y, q.tag, un.b[0]);
  printf("%d %d %d %d %d %d %s %d %d\n", x, y, z, c, di, counter, s, fp, cond);
  int s1 = sumto(100); int s2 = sumto(10);
  printf("%d %d %d %d %d %d\n", fib(10), s1, s2, sw(0), sw(3), sw(9));
  int l1 = logic(0, 0); int l2 = logic(3, 1);
  printf("%d %d %d %d\n", sw(-1), gotos(10), l1, l2);
  int k = 0, acc = 0;
  do { acc += k; if (k == 4) { k += 2; continue; } k++; } while (k < 10);
  while (1) { acc ^= k; if (--k < 3) break; }
  for (;;) { if (acc > 1000) break; acc *= 3; }
  printf("%d %d\n", acc, k);
  return 0;
}
)C";

// Bit-fields, function pointers, struct values, nested loops with break and continue,
// switch inside a loop, unsigned arithmetic.
const char* kControl = R"C(int printf(const char *, ...);
struct B { unsigned a : 3; int b : 5; unsigned c : 8; };
struct N { int v; struct N *next; };
typedef int (*binop)(int, int);
static int plus(int a, int b) { return a + b; }
static int minus(int a, int b) { return a - b; }
static binop pick(int k) { return k ? plus : minus; }
static int apply(binop f, int a, int b) { return f(a, b); }
static struct N nodes[4];
static int len(struct N *n) { int k = 0; while (n) { k++; n = n->next; } return k; }
static int find(int *a, int n, int key) {
  for (int i = 0; i < n; i++) {
    switch (a[i] - key) {
      case 0: return i;
      case 1: continue;
      default: if (a[i] > 1000) goto fail;
    }
  }
fail:
  return -1;
}
static unsigned mix(unsigned x) { x ^= x << 13; x ^= x >> 17; x ^= x << 5; return x; }
static int tern(int a) { return a < 0 ? -1 : a == 0 ? 0 : 1; }
static struct N mk(int v) { struct N r = { v, 0 }; return r; }
int main(void) {
  struct B bf = {9, -3, 300};
  bf.a++; bf.b -= 20; bf.c += 1;
  for (int i = 0; i < 3; i++) nodes[i].next = &nodes[i + 1];
  nodes[2].next = 0;
  int a[6] = {5, 8, 3, 9, 2000, 1};
  unsigned h = 1;
  for (int r = 0; r < 10; r++) h = mix(h + r);
  int t = 0;
  for (int i = -3; i <= 3; i++) t = t * 3 + tern(i) + 1;
  struct N one = mk(77);
  int nested = 0;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      if (j == i) continue;
      if (i + j > 5) break;
      nested += i * j;
    }
  char c = -1; unsigned char uc = c; int ic = c; unsigned ui = c;
  long long big = (long long)ui * 3;
  printf("%u %d %u\n", bf.a, bf.b, bf.c);
  printf("%d %d %d %d\n", apply(pick(1), 7, 5), apply(pick(0), 7, 5), pick(1)(1, 1), len(&nodes[0]));
  printf("%d %d %d\n", find(a, 6, 3), find(a, 6, 7), find(a, 6, 1));
  printf("%u %d %d %d\n", h, t, one.v, nested);
  printf("%d %d %u %lld\n", uc, ic, ui, big);
  return 0;
}
)C";

// Logical operators and conditionals as values, comparisons and negations inside other
// expressions, conversions to _Bool, floating constants, integer constants of other types,
// variable-length arrays, and variables whose names read like versions of others.
const char* kValues = R"C(int printf(const char *, ...);
typedef int myint;
typedef unsigned long size_t;
static int calls;
static int bump(int v) { calls = calls * 10 + v; return v; }
static _Bool truth(int v) { return v; }
static _Bool flip(_Bool b) { return !b; }
static int take(unsigned a, char b, long long c, _Bool d) { return (int)a + b + (int)c + d; }
static int sum(int *a, int n) { int s = 0; for (int i = 0; i < n; i++) s += a[i]; return s; }
int x_1 = 40;
int main(void) {
  int a = 3, b = 0, x = 1, tmp_1 = 9, __non_det1 = 6, __retres_1 = 8;
  int v1 = a && b, v2 = a || bump(1), v3 = b && bump(2), v4 = b || bump(3);
  int v5 = (a > 2 && (b || a < 5)) + (!(a && b) ? 10 : 20);
  int v6 = take(a && bump(4), b || !a, a ? b : bump(5), a > 1 && a < 9);
  int v7 = truth(a && b) + truth(2) * 2 + flip(7) * 4;
  if ((a && b) == 0 && (a || bump(6))) v7 += 100;
  _Bool z = 2, y = a, w = 0.5, u = a - 3, q = &a != 0;
  z++; y += 2; u--;
  unsigned uu = 4; char cc = 65; long long ll = 7; myint mi = 2; mi = mi + 1;
  unsigned char wrap = 300; signed char neg = 200;
  double d1 = 0.1, d2 = 1e-7, d3 = -2.5e300; float f1 = 0.1, f2 = 16777217; long double l1 = 0.1L;
  int i1 = (int)2.7 + (int)-2.7, i2 = f2 > 16777216.0;
  printf("%d %d %d %d %d %d %d %d\n", v1, v2, v3, v4, v5, v6, v7, calls);
  printf("%d %d %d %d %d %d %d %d %d %d\n", z, y, w, u, q, x, x_1, tmp_1, __non_det1, __retres_1);
  printf("%u %d %lld %d %d %d\n", uu, cc, ll, mi, wrap, neg);
  printf("%a %a %a %a %a %La %d %d\n", d1, d2, d3, (double)f1, (double)f2, l1, i1, i2);
  int n1 = a + (a < b), n2 = (a > 0) != (b > 0), n3 = !(a + 1) + !(b - b) * 2, n4 = -(a >= 3) * 5, n5[3] = {7, 8, 9};
  int n6 = n5[a > 1] + n5[(b == 0) + 1]; n6 += (b == 0); n6 -= !n6 + (n6 < 0); char n7 = (a != b);
  double n8 = (a < 4) + 0.5; int n9 = !d1 + !(d1 - d1) * 2 + !(f1 > 0.2) * 4, n10 = (unsigned)(a < b) + ~(a == 3);
  if ((a < b) == (b < a) && !(a + b) == 0) n9 += 100;
  printf("%d %d %d %d %d %d %a %d %d\n", n1, n2, n3, n4, n6, n7, n8, n9, n10);
  int n = 4;
  int arr[n + bump(7)], m2[n][3];
  for (int i = 0; i < n + 7; i++) arr[i] = i;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < 3; j++) m2[i][j] = i * j;
  for (int k = 1; k < 4; k++) { char c[k * 2]; c[0] = 'a'; c[k] = 'b'; printf("%u %c%c ", (unsigned)sizeof c, c[0], c[k]); }
  printf("%d %u %u %d %d\n", sum(arr, n + 7), (unsigned)sizeof arr, (unsigned)sizeof m2, m2[3][2], calls);
  return 0;
}
)C";

// A call's arguments in gcc -m32's order, right to left, each value taken when it is
// evaluated: calls among the arguments, variables, cells and fields that a call to their
// left writes, a struct passed by value, a call through a pointer, arguments that are
// calls with arguments of their own.
const char* kArgumentOrder = R"C(int printf(const char *, ...);
struct P { int x; int y; };
static int g, trace, cells[3];
static struct P pt = {1, 2};
static int put(int v) { trace = trace * 10 + v; return v; }
static int setg(int v) { g = v; cells[1] = v; pt.x = v; return v; }
static int pair(int a, int b) { return a * 100 + b; }
static int three(int a, int b, int c) { return a * 10000 + b * 100 + c; }
static int takes(struct P p, int b) { return p.x * 100 + b; }
static int (*fp)(int, int) = pair;
int main(void) {
  int i = 1;
  int r1 = pair(put(1), put(2));
  int r2 = three(put(3), g, setg(4));
  int r3 = three(setg(5), g, cells[i]);
  int r4 = takes(pt, setg(9));
  int r5 = takes(pt, 0) + pair(setg(11), pt.x);
  int r6 = fp(put(4), three(put(5), g, setg(12)));
  printf("%d %d %d %d %d %d\n", r1, r2, r3, r4, r5, r6);
  printf("%d %d %d %d\n", trace, g, cells[1], pt.x);
  return 0;
}
)C";

// The program's output when it builds and ends with status 0.
struct Outcome {
  // True only when the run ended with status 0, and output is compared only then.
  bool ok = false;
  std::string output;
};

// The helper runs the code through cil_test::gccRun and keeps only whether the status was 0, along
// with the output.
Outcome compileAndRun(const fs::path& dir, const std::string& name, const std::string& code) {
  cil_test::Run r = cil_test::gccRun(dir, name, code);
  return {r.status == 0, r.output};
}

class CilExec : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run in parallel out of each other's directories.
    dir_ = fs::temp_directory_path() / ("cil_exec_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // A trivial program is built first, so a machine that cannot build or run such programs skips
    // every test in the fixture instead of failing it.
    if (!compileAndRun(dir_, "probe", "int main(void) { return 0; }\n").ok) GTEST_SKIP() << "cannot build and run 32-bit programs";
  }
  // Removes the directory together with every program and output built in it.
  void TearDown() override { fs::remove_all(dir_); }

  // Three runs must agree: the source as written, the lowered file printed back to C, and the same
  // file printed again after cil_test::cleanUp. Requiring non-empty output stops two empty outputs
  // from passing as a match.
  void check(const char* code) {
    Outcome orig = compileAndRun(dir_, "orig", code);
    ASSERT_TRUE(orig.ok);
    ASSERT_FALSE(orig.output.empty());
    auto f = cil_test::parse(code, "prog.c");
    std::string lowered = cil_test::print(*f);
    Outcome low = compileAndRun(dir_, "low", lowered);
    // Streaming the printed C into the failure message shows exactly the text that failed to
    // build.
    ASSERT_TRUE(low.ok) << lowered;
    EXPECT_EQ(low.output, orig.output) << lowered;
    // cleanUp changes the file in place, so the text is printed again afterwards instead of
    // reusing lowered.
    cil_test::cleanUp(*f);
    std::string passed = cil_test::print(*f);
    Outcome pass = compileAndRun(dir_, "passed", passed);
    ASSERT_TRUE(pass.ok) << passed;
    EXPECT_EQ(pass.output, orig.output) << passed;
  }

  fs::path dir_;
};

TEST_F(CilExec, SideEffectsKeepTheirOrderAndValues) { check(kSideEffects); }

TEST_F(CilExec, ControlFlowAndDataKeepTheirMeaning) { check(kControl); }

TEST_F(CilExec, ValuesConversionsAndVariableLengthArraysKeepTheirMeaning) { check(kValues); }

// This test depends on the right-to-left argument order of 32-bit GCC described above
// kArgumentOrder.
TEST_F(CilExec, CallArgumentsAreEvaluatedRightToLeft) { check(kArgumentOrder); }


// Random straight-line and branching programs over unsigned variables: expressions with
// side effects in sequence-safe places (each assigned or incremented scratch variable
// appears once per statement), short-circuit operators and conditionals whose operands
// have side effects, casts to small types, calls.
class ProgramGen {
 public:
  // The generator owns a seeded mt19937, so one seed always yields the same sequence of programs.
  explicit ProgramGen(unsigned seed) : rng_(seed) {}

  // Builds a fixed prelude, then kVars variables with random values below 1000, kScratch zeroed
  // scratch variables, sc, us and the loop counters, and 6 to 15 random statements. It ends with
  // one printf of every variable and of sums over a and s. p points at a[0] to a[5], so p[1]
  // reaches at most a[6]. All arithmetic is unsigned and wraps, which keeps each result the same
  // on every run.
  std::string program() {
    std::ostringstream o;
    o << "int printf(const char *, ...);\n";
    o << "static unsigned f1(unsigned a) { return a * 3u + 1u; }\n";
    o << "static unsigned f2(unsigned a, unsigned b) { return (a ^ b) + (a >> 1); }\n";
    o << "static unsigned g;\n";
    o << "static unsigned a[8] = {3u, 1u, 4u, 1u, 5u, 9u, 2u, 6u};\n";
    o << "static struct S { unsigned x; unsigned y[2]; } s = {7u, {8u, 9u}};\n";
    o << "static unsigned bump(unsigned a) { g += a; return g; }\n";
    o << "int main(void) {\n";
    // Each variable's starting value is drawn from the generator, so the values change from
    // program to program but not from run to run.
    for (int k = 0; k < kVars; ++k) o << "  unsigned v" << k << " = " << pick(1000) << "u;\n";
    for (int k = 0; k < kScratch; ++k) o << "  unsigned t" << k << " = 0u;\n";
    o << "  signed char sc = 0; unsigned short us = 0; unsigned i1, i2, i3;\n";
    o << "  unsigned *p = &a[" << pick(6) << "]; struct S *ps = &s;\n";
    int n = 6 + static_cast<int>(pick(10));
    for (int k = 0; k < n; ++k) o << statement(1);
    o << "  printf(\"";
    // The format has one %u per variable and scratch, then %d for sc and eight %u for the values
    // listed after it.
    for (int k = 0; k < kVars + kScratch; ++k) o << "%u ";
    o << "%d %u %u %u %u %u %u %u %u\\n\"";
    for (int k = 0; k < kVars; ++k) o << ", v" << k;
    for (int k = 0; k < kScratch; ++k) o << ", t" << k;
    o << ", sc, us, g, a[0] ^ a[1] ^ a[2], a[3] + a[4] + a[5], a[6] * 3u + a[7], s.x, s.y[0], s.y[1]);\n  return 0;\n}\n";
    return o.str();
  }

 private:
  // Four plain variables and six scratch variables per program, so a single statement can make at
  // most six side effects on scratch variables.
  static constexpr int kVars = 4, kScratch = 6;
  std::mt19937 rng_;
  // Reset at the start of every statement, so each statement hands out t0, t1 and so on again from
  // the start.
  int nextScratch_ = 0;
  // Never reset, so goto labels L0, L1 and so on stay unique within each program and across all of
  // them.
  int labels_ = 0;

  // Returns a value from 0 to n - 1.
  unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }
  std::string var() { return "v" + std::to_string(pick(kVars)); }
  std::string scratch() {
    // A fresh scratch variable for this statement (never two side effects on one).
    if (nextScratch_ >= kScratch) return "";
    return "t" + std::to_string(nextScratch_++);
  }

  // Makes a leaf when depth is used up, and otherwise one time in four. A leaf is a constant below
  // 50 for pick 0 and a variable for 1 or 2, so variables come up twice as often. Leaves never
  // name a scratch variable, so a scratch written in a statement is never also read in it.
  std::string exp(int depth) {
    if (depth <= 0 || pick(4) == 0) {
      switch (pick(3)) {
        case 0: return std::to_string(pick(50)) + "u";
        default: return var();
      }
    }
    // Fourteen choices: cases 0 to 12 and default, which takes 13.
    switch (pick(14)) {
      case 0: return "(" + exp(depth - 1) + " + " + exp(depth - 1) + ")";
      case 1: return "(" + exp(depth - 1) + " - " + exp(depth - 1) + ")";
      case 2: return "(" + exp(depth - 1) + " * " + exp(depth - 1) + ")";
      // The | 1u makes the divisor odd and so never zero.
      case 3: return "(" + exp(depth - 1) + " / (" + exp(depth - 1) + " | 1u))";
      // Masking the count to 0..7 keeps the shift below the width of unsigned.
      case 4: return "(" + exp(depth - 1) + " << (" + exp(depth - 1) + " & 7u))";
      case 5: return "(" + exp(depth - 1) + (pick(2) ? " < " : " == ") + exp(depth - 1) + ")";
      case 6: return "(" + exp(depth - 1) + (pick(2) ? " && " : " || ") + exp(depth - 1) + ")";
      case 7: return "(" + exp(depth - 1) + " ? " + exp(depth - 1) + " : " + exp(depth - 1) + ")";
      // Narrows to signed char and widens back, so values of 128 and above come back
      // sign-extended.
      case 8: return "(unsigned)(signed char)" + exp(depth - 1);
      // The cast to unsigned short keeps the product within 0..65535.
      case 9: return "(unsigned)(unsigned short)(" + exp(depth - 1) + " * 977u)";
      case 10: return pick(2) ? "f1(" + exp(depth - 1) + ")" : "f2(" + exp(depth - 1) + ", " + exp(depth - 1) + ")";
      // Side effects land only on a fresh scratch variable, so no variable is written twice in one
      // statement.
      case 11: {
        std::string t = scratch();
        if (t.empty()) return var();
        switch (pick(4)) {
          case 0: return "(" + t + " = " + exp(depth - 1) + ")";
          case 1: return "(" + t + "++)";
          case 2: return "(--" + t + ")";
          default: return "(" + t + " += " + exp(depth - 1) + ")";
        }
      }
      // Indexes are masked to the array sizes, & 7u for the eight cells of a and & 1u for the two
      // cells of s.y, so every access stays in bounds.
      case 12:
        switch (pick(5)) {
          case 0: return "a[" + exp(depth - 1) + " & 7u]";
          case 1: return "s.y[" + exp(depth - 1) + " & 1u]";
          case 2: return "*p";
          case 3: return "p[1]";
          default: return "(ps->x + " + exp(depth - 1) + ")";
        }
      default: return "(~" + exp(depth - 1) + " ^ " + exp(depth - 1) + ")";
    }
  }

  // Resetting the scratch counter here is safe for nested statements because the enclosing
  // condition's text is already built before they are generated, and the C evaluates that
  // condition as a separate full expression.
  std::string statement(int depth) {
    nextScratch_ = 0;
    std::string ind(static_cast<size_t>(2 * depth), ' ');
    // Below depth 3 all nine kinds are possible, and from depth 3 only the five simple ones. So
    // statement(1) can nest through depth 2 to at most depth 3.
    switch (pick(depth < 3 ? 9 : 5)) {
      case 0: return ind + var() + " = " + exp(3) + ";\n";
      case 1: return ind + var() + (pick(2) ? " += " : " ^= ") + exp(3) + ";\n";
      // Both halves share this statement's scratch pool, so they never reuse a scratch variable.
      case 2: return ind + "sc = " + exp(2) + "; us += " + exp(2) + ";\n";
      case 3:
        switch (pick(4)) {
          case 0: return ind + "a[" + exp(2) + " & 7u] = " + exp(2) + ";\n";
          case 1: return ind + "ps->y[" + exp(1) + " & 1u] += " + exp(2) + ";\n";
          case 2: return ind + "*p ^= " + exp(2) + ";\n";
          // A bare expression statement, kept only for its side effects.
          default: return ind + exp(3) + ";\n";
        }
      case 4: return ind + "bump(" + exp(2) + ");\n";
      case 5: {
        std::string c = exp(2);
        std::string t = statement(depth + 1), e = statement(depth + 1);
        return ind + "if (" + c + ") {\n" + t + ind + "} else {\n" + e + ind + "}\n";
      }
      case 6: {
        // Each depth has its own counter, i1 or i2, so an inner loop never resets the outer one's
        // count.
        std::string v = "i" + std::to_string(depth);  // loop counters are never scratch variables
        if (pick(2)) {
          std::string c = exp(2);
          std::string body = statement(depth + 1);
          // The continue jumps to the ++ in the while condition, so the counter still advances and
          // the loop runs between 1 and 4 times whatever c is.
          return ind + v + " = 0u;\n" + ind + "do {\n" + ind + "  if (" + c + ") continue;\n" + body + ind + "} while (++" + v + " < " +
                 std::to_string(1 + pick(4)) + "u);\n";
        }
        std::string body = statement(depth + 1);
        // The bound 1 + pick(4) gives 1 to 4 iterations.
        return ind + "for (" + v + " = 0u; " + v + " < " + std::to_string(1 + pick(4)) + "u; " + v + "++) {\n" + body + ind + "}\n";
      }
      // Half the time this makes a forward goto over b. The empty statement after the label is
      // needed because a label must precede a statement, and the other half falls into the switch.
      case 7: {
        if (pick(2)) {
          std::string l = "L" + std::to_string(labels_++);
          std::string c = exp(2);
          std::string b = statement(depth + 1);
          return ind + "if (" + c + ") goto " + l + ";\n" + b + ind + l + ": ;\n";
        }
        [[fallthrough]];
      }
      // Masking with & 3u gives values 0 to 3. Case 0 increments a variable and falls into case 1,
      // which runs b and breaks, while 2 and 3 go to default.
      default: {
        std::string c = exp(1);
        std::string b = statement(depth + 1);
        return ind + "switch (" + c + " & 3u) {\n" + ind + "case 0: " + var() + "++;\n" + ind + "case 1:\n" + b + ind + "break;\n" + ind +
               "default: " + var() + " = 1u;\n" + ind + "}\n";
      }
    }
  }
};

TEST_F(CilExec, RandomProgramsKeepTheirMeaning) {
  const char* it = std::getenv("CIL_EXEC_PROGRAMS");
  // CIL_EXEC_PROGRAMS sets how many programs to try, 12 by default, and the fixed seed 4242 makes
  // the same programs on every run.
  int n = it ? std::atoi(it) : 12;
  ProgramGen gen(4242);
  for (int k = 0; k < n; ++k) {
    std::string code = gen.program();
    // The trace attaches the generated program to any failure in check.
    SCOPED_TRACE(code);
    check(code.c_str());
    // An ASSERT failure only returns from check, so the loop stops here instead of carrying on.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
