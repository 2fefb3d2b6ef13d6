// The whole chain (kavlo, lodra, zelkon) on small C programs whose shapes the lowering
// decides: variable names that read like versions of others, floating constants,
// conversions to _Bool and from floating types, logical operators and conditionals as
// values, comparisons and negations inside other expressions, variable-length arrays,
// and globals that another file defines. GCC first confirms each program's answer: built
// with a world in which errorFn ends the run with status 99 and __VERIFIER_nondet_int
// returns the numbers of the case's input list (and with what the case's world defines
// besides: the other file), the program reaches errorFn exactly when the case says so.
// The chain must then give that answer: "not correct" for a reachable error, "correct" for
// the others (none of these programs needs what the encoding leaves out).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/frontend/cil_util.h"

namespace {

namespace fs = std::filesystem;

// The run-time world, compiled only by gcc after the case's code: errorFn ends the process with
// status 99, and assume ends it with status 0 when its condition is false, so such a run counts as
// no-reach. __VERIFIER_nondet_int reads NONDET once and hands out its numbers in turn through
// strtol; with NONDET "1 2" the calls give 1, then 2, then 0 for every further call, and 0 also
// when NONDET is unset.
const char* kWorld = R"C(
void _exit(int);
void exit(int);
char *getenv(const char *);
long strtol(const char *, char **, int);
void errorFn(void) { _exit(99); }
void assume(int c) { if (!c) exit(0); }
int __VERIFIER_nondet_int(void) {
  static char *next;
  static int started;
  if (!started) { started = 1; next = getenv("NONDET"); }
  if (!next) return 0;
  char *end;
  long v = strtol(next, &end, 10);
  if (end == next) return 0;
  next = end;
  return (int)v;
}
)C";

// Put before every case for both gcc and kavlo; errorFn and assume are only declared here, so
// kavlo never sees their bodies, and __VERIFIER_assert reaches errorFn through the label ERROR
// when its condition is 0.
const char* kDecls =
    "void errorFn(void);\nvoid assume(int);\nextern int __VERIFIER_nondet_int(void);\n"
    "void __VERIFIER_assert(int cond) { if (!(cond)) { ERROR: errorFn(); } return; }\n";

// One program and its expected answer; the fields with defaults may be left out of an entry, as
// many cases do.
struct ChainCase {
  const char* name;
  const char* code;        // after kDecls
  // Both checks use it: gcc's run must end with status 99 when true and 0 when false, and the
  // chain must answer "not correct" or "correct" to match.
  bool reachable;          // does errorFn run (with the inputs)?
  // Space-separated decimal numbers, passed in the NONDET environment variable; an empty string
  // makes every call return 0.
  const char* inputs;      // values of __VERIFIER_nondet_int, in order
  // Appended to the program only for gcc; kavlo's p.c never contains it, so what it defines stays
  // external to the chain.
  const char* world = "";  // what another file defines: built by gcc, not seen by kavlo
  // Pasted unquoted into kavlo's command line right after p.c.
  const char* options = "";  // kavlo's options
};

// Each name is also the case's directory under the root, and four cases run at once, so names must
// stay distinct. Worked answers: in float_rounded_to_single 16777217 is 2^24 + 1, which a float
// cannot hold, so it becomes 16777216; in float_to_int_loop d goes 3.0, 2.25, 1.5, 0.75 and
// (int)0.75 is 0, so the loop runs 3 times; in sizeof_pragma_pack_array pack(2) puts i at offset
// 2, so a struct Q takes 6 bytes and three take 18.
const ChainCase kCases[] = {
    // --- names: a variable named like another's version, a fresh value or a temporary
    {"names_x_and_x_1",
     "int main(void) { int x = 0, x_1 = __VERIFIER_nondet_int(), y = 0;\n"
     "  if (x_1 != 2) return 0; x = 5; y = x_1; if (y == 2 && x == 5) errorFn(); return 0; }",
     true, "2"},
    {"names_x_and_x_1_safe",
     "int main(void) { int x = 0, x_1 = __VERIFIER_nondet_int(), y = 0;\n"
     "  if (x_1 != 2) return 0; x = 5; y = x_1; if (y == 5) errorFn(); return 0; }",
     false, "2"},
    {"names_caller_v_1_callee_v",
     "int g; int f(int a) { int v = a; g = v; return v; }\n"
     "int main(void) { int v_1 = 3; int r = f(7); if (v_1 == 3 && r == 7) errorFn(); return 0; }",
     true, ""},
    {"names_global_x_1_formal_x",
     "int x_1; int f(int x) { x = x + 1; x_1 = 4; return x; }\n"
     "int main(void) { x_1 = 3; f(7); if (x_1 == 4) errorFn(); return 0; }",
     true, ""},
    {"names_local_and_later_global",
     "void h(void); int f(void) { int g = 0; h(); return g; }\nint g;\nvoid h(void) { g = 1; }\n"
     "int main(void) { int r = f(); if (r == 0) errorFn(); return 0; }",
     true, ""},
    {"names_fresh_value",
     "int main(void) { int __non_det1 = 5; int y = -__non_det1; if (y == -5) errorFn(); return 0; }", true, ""},
    {"names_temporary",
     "int f(int a) { return a + 1; }\n"
     "int main(void) { int tmp_1 = 2; int r = f(tmp_1) + f(1); if (tmp_1 == 2 && r == 5) errorFn(); return 0; }",
     true, ""},
    // --- floating constants are exact
    {"float_small_constant", "int main(void) { double d = 1e-7; if (d <= 0.0) errorFn(); return 0; }", false, ""},
    {"float_small_constant_nonzero", "int main(void) { double d = 1e-7; if (d > 0.0) errorFn(); return 0; }", true, ""},
    {"float_single_is_not_double", "int main(void) { float f = 0.1; if (f == 0.1) errorFn(); return 0; }", false, ""},
    {"float_long_double_is_not_double", "int main(void) { long double l = 0.1L; if (l == 0.1) errorFn(); return 0; }", false,
     ""},
    {"float_same_constant", "int main(void) { float f = 0.1f; if (f == (float)0.1) errorFn(); return 0; }", true, ""},
    {"float_rounded_to_single", "int main(void) { float f = 16777217; if (f == 16777216) errorFn(); return 0; }", true, ""},
    // --- a floating value converted to an integer loses its fraction
    {"float_to_int", "int main(void) { double d = 2.5; int i = d; if (i == 2) errorFn(); return 0; }", true, ""},
    {"float_to_int_negative_constant", "int main(void) { int i = (int)-2.7; if (i == -2) errorFn(); return 0; }", true, ""},
    // ... in a condition too
    {"float_to_int_condition", "int main(void) { double d = 0.5; if ((int)d) errorFn(); return 0; }", false, ""},
    {"float_to_int_condition_negated", "int main(void) { float f = 0.25f; if (!(int)f) errorFn(); return 0; }", true, ""},
    {"float_to_int_condition_negative",
     "int main(void) { double m = -0.75; int x = __VERIFIER_nondet_int(); if ((long)m || (short)m < 0 || x == (int)(m - 1.0)) return 0;\n"
     "  if (x == 0) errorFn(); return 0; }",
     true, "0"},
    {"float_to_int_loop",
     "int main(void) { double d = 3.0; int n = 0; while ((int)d) { d = d - 0.75; n = n + 1; } if (n == 3) errorFn(); return 0; }",
     true, ""},
    {"float_to_int_loop_safe",
     "int main(void) { double d = 3.0; int n = 0; while ((int)d) { d = d - 0.75; n = n + 1; } if (n != 3) errorFn(); return 0; }",
     false, ""},
    // --- type names are the types they name; a wider unsigned type wraps a negative value
    {"cast_through_type_names",
     "typedef unsigned int u32; typedef int i32;\n"
     "int main(void) { i32 x = __VERIFIER_nondet_int(); u32 u = x; if (x == -1 && u == 4294967295u) errorFn(); return 0; }",
     true, "-1"},
    {"cast_to_wider_unsigned",
     "int main(void) { int x = __VERIFIER_nondet_int(); char c = 0; unsigned long long w = x; unsigned v = c;\n"
     "  if (x < 0 && x > -100 && w < 9223372036854775808ull) errorFn(); if (v > 255) errorFn(); return 0; }",
     false, "-3"},
    // --- a conversion to _Bool gives 0 or 1
    {"bool_init", "int main(void) { _Bool b = 2; if (b == 1) errorFn(); return 0; }", true, ""},
    {"bool_assign_nondet",
     "int main(void) { int x = __VERIFIER_nondet_int(); _Bool b; b = x; if (x == 2 && b == 1) errorFn(); return 0; }", true,
     "2"},
    {"bool_never_above_one",
     "int main(void) { int x = __VERIFIER_nondet_int(); _Bool b = x; if (b > 1 || b < 0) errorFn(); return 0; }", false,
     "5"},
    {"bool_argument", "int f(_Bool b) { return b; }\nint main(void) { if (f(5) == 1) errorFn(); return 0; }", true, ""},
    {"bool_argument_safe",
     "int f(_Bool b) { return b; }\nint main(void) { int x = __VERIFIER_nondet_int(); if (f(x) == 5) errorFn(); return 0; }",
     false, "5"},
    {"bool_return", "_Bool g(int v) { return v; }\nint main(void) { if (g(7) == 1) errorFn(); return 0; }", true, ""},
    {"bool_return_safe",
     "_Bool g(int v) { return v; }\nint main(void) { int x = __VERIFIER_nondet_int(); if (g(x) > 1) errorFn(); return 0; }",
     false, "7"},
    {"bool_cast", "int main(void) { int x = 4; int k = (_Bool)x; if (k == 1) errorFn(); return 0; }", true, ""},
    {"bool_increment", "int main(void) { _Bool b = 1; b++; b += 2; if (b == 1) errorFn(); return 0; }", true, ""},
    {"bool_from_double", "int main(void) { _Bool b = 0.5; if (b == 1) errorFn(); return 0; }", true, ""},
    // --- && || ?: as values
    {"logic_assert_conjunction",
     "int main(void) { int n = __VERIFIER_nondet_int(), i = 0, k = 0; assume(n >= 0 && n < 100);\n"
     "  while (i < n) { i++; k++; } __VERIFIER_assert(i == k && k == n); return 0; }",
     false, "7"},
    {"logic_or_value",
     "int main(void) { int a = __VERIFIER_nondet_int(), b = __VERIFIER_nondet_int(); int c = a || b;\n"
     "  if (c == 1 && a == 0 && b == 0) errorFn(); if (c != 0 && c != 1) errorFn(); return 0; }",
     false, "0 3"},
    {"logic_and_value",
     "int main(void) { int a = __VERIFIER_nondet_int(), b = __VERIFIER_nondet_int(); int c = a && b;\n"
     "  if (c == 1) errorFn(); return 0; }",
     true, "3 -2"},
    {"logic_short_circuit",
     "int g = 0; int touch(void) { g = 1; return 1; }\n"
     "int main(void) { int a = __VERIFIER_nondet_int(); int e = (a > 0) && touch(); if (g == 1) errorFn(); return 0; }",
     true, "2"},
    {"logic_short_circuit_safe",
     "int g = 0; int touch(void) { g = 1; return 1; }\n"
     "int main(void) { int a = __VERIFIER_nondet_int(); int e = (a > 0) && touch();\n"
     "  if (a <= 0 && g == 1) errorFn(); if (a > 0 && e != 1) errorFn(); return 0; }",
     false, "2"},
    {"logic_conditional_value",
     "int main(void) { int a = __VERIFIER_nondet_int(); int y = a > 0 ? a : -a; if (y < 0) errorFn(); return 0; }", false,
     "-4"},
    {"logic_conditional_zero",
     "int main(void) { int a = __VERIFIER_nondet_int(); int y = a > 0 ? a : -a; if (y <= 0) errorFn(); return 0; }", true,
     "0"},
    {"logic_argument_and_return",
     "int both(int p, int q) { return p && q; }\n"
     "int main(void) { int a = __VERIFIER_nondet_int(); if (both(a > 0, a < 10) && (a <= 0 || a >= 10)) errorFn(); return 0; }",
     false, "3"},
    // --- comparisons and negations inside other expressions are exact
    {"truth_in_sum",
     "int main(void) { int a = __VERIFIER_nondet_int(), b = __VERIFIER_nondet_int(); int x = a + (a < b);\n"
     "  if (a < b && x != a + 1) errorFn(); if (a >= b && x != a) errorFn(); return 0; }",
     false, "1 2"},
    {"truth_in_sum_reach",
     "int main(void) { int a = __VERIFIER_nondet_int(), b = __VERIFIER_nondet_int(); int x = a + (a < b);\n"
     "  if (x == a + 1) errorFn(); return 0; }",
     true, "1 2"},
    {"truth_compared",
     "int main(void) { int a = __VERIFIER_nondet_int(); int e = (a > 0); if (e != (a > 0)) errorFn(); return 0; }", false,
     "3"},
    {"truth_compared_reach",
     "int main(void) { int a = __VERIFIER_nondet_int(), b = __VERIFIER_nondet_int(); int e = (a > 0);\n"
     "  if (e == (b > 0)) errorFn(); return 0; }",
     true, "3 4"},
    {"truth_negated_sum",
     "int main(void) { int a = __VERIFIER_nondet_int(); int y = !(a + 1);\n"
     "  if (a == -1 && y != 1) errorFn(); if (a != -1 && y != 0) errorFn(); return 0; }",
     false, "-1"},
    {"truth_negated_sum_reach",
     "int main(void) { int a = __VERIFIER_nondet_int(); int y = !(a + 1); if (y == 1) errorFn(); return 0; }", true, "-1"},
    {"truth_converted_and_added",
     "int main(void) { int a = __VERIFIER_nondet_int(), b = __VERIFIER_nondet_int(); char c = (a < b); unsigned u = (a == b);\n"
     "  int k = 0; k += (a < b); k += (a >= b);\n"
     "  if (k != 1) errorFn(); if (a < b && c != 1) errorFn(); if (a != b && u != 0) errorFn(); return 0; }",
     false, "2 5"},
    {"truth_argument_and_condition",
     "int id(int v) { return v; }\n"
     "int main(void) { int a = __VERIFIER_nondet_int(), b = __VERIFIER_nondet_int(); int r = id(a + (a < b));\n"
     "  if (a < b && r != a + 1) errorFn(); if ((a < b) + (b < a) == 0 && a != b) errorFn(); return 0; }",
     false, "1 2"},
    // a floating value is not an integer: !0.5 is 0
    {"truth_negated_floating", "int main(void) { double f = 0.5; int y = !f; if (y == 0) errorFn(); return 0; }", true, ""},
    {"truth_negated_floating_difference",
     "int main(void) { double f = 0.5; int y = !(f - 0.25); if (y == 0) errorFn(); return 0; }", true, ""},
    // --- a global that another file defines: any first value, and calls of functions
    // without definition may change it
    {"extern_changed_by_call",
     "extern int ge; void ext_set(void);\n"
     "int main(void) { ge = 0; ext_set(); if (ge == 7) errorFn(); return 0; }",
     true, "", "int ge; void ext_set(void) { ge = 7; }"},
    {"extern_changed_by_call_all_globals",
     "extern int ge; void ext_set(void);\n"
     "int main(void) { ge = 0; ext_set(); if (ge == 7) errorFn(); return 0; }",
     true, "", "int ge; void ext_set(void) { ge = 7; }", "--keep-all-globals"},
    {"extern_changed_through_callee",
     "extern int ge; void ext_set(void); void step(void) { ext_set(); }\n"
     "int main(void) { ge = 0; step(); if (ge == 7) errorFn(); return 0; }",
     true, "", "int ge; void ext_set(void) { ge = 7; }"},
    {"extern_first_value", "extern int ge;\nint main(void) { if (ge == 4) errorFn(); return 0; }", true, "", "int ge = 4;"},
    {"extern_first_value_all_globals", "extern int ge;\nint main(void) { if (ge == 4) errorFn(); return 0; }", true, "",
     "int ge = 4;", "--keep-all-globals"},
    {"extern_kept_by_nondet",
     "extern int ge;\nint main(void) { ge = 3; int x = __VERIFIER_nondet_int(); if (ge != 3) errorFn(); return 0; }", false,
     "5", "int ge;"},
    {"extern_then_defined", "extern int ge; int ge;\nint main(void) { if (ge != 0) errorFn(); return 0; }", false, ""},
    // --- an enumeration is the integer type gcc gives it, also as a formal and a result
    {"enum_unsigned_formal",
     "enum F { A, B }; int f(enum F e) { return e > B; }\n"
     "int main(void) { int x = __VERIFIER_nondet_int(); if (x == -1 && f(x)) errorFn(); return 0; }",
     true, "-1"},
    {"enum_unsigned_result_safe",
     "enum F { A, B }; enum F g(int v) { return v; }\n"
     "int main(void) { int x = __VERIFIER_nondet_int(); if (x < 0 && x > -9 && g(x) <= B) errorFn(); return 0; }",
     false, "-1"},
    {"enum_signed_to_unsigned_argument",
     "enum E { NEG = -1 }; int h(unsigned u) { return u == 4294967295u; }\n"
     "int main(void) { enum E e = NEG; if (h(e)) errorFn(); return 0; }",
     true, ""},
    // --- sizes as Clang lays them out for i386
    {"sizeof_pragma_pack_array",
     "#pragma pack(2)\nstruct Q { char c; int i; };\n#pragma pack()\n"
     "int main(void) { struct Q q[3]; if (sizeof q == 18 && __builtin_offsetof(struct Q, i) == 2) errorFn(); return 0; }",
     true, ""},
    {"sizeof_wide_string_safe",
     "int main(void) { int n = __VERIFIER_nondet_int(); if (n > 0 && n * (int)sizeof(L\"a\") < 8 * n) errorFn(); return 0; }",
     false, "3"},
    // --- variable-length arrays: cells unknown, the size expression runs
    {"vla_loop",
     "int main(void) { int n = __VERIFIER_nondet_int(); if (n <= 0 || n > 1000) return 0;\n"
     "  int a[n]; int i = 0, s = 0; while (i < n) { a[i] = i; s = s + 1; i = i + 1; } __VERIFIER_assert(s == n); return 0; }",
     false, "6"},
    {"vla_size_side_effect",
     "int main(void) { int n = 3, k = 0; int a[n + (k = 5)]; a[0] = 1; if (k == 5) errorFn(); return 0; }", true, ""},
    {"vla_cell_unknown",
     "int main(void) { int n = 4; int a[n]; a[0] = 1; if (a[0] == 1) errorFn(); return 0; }", true, ""},
};

struct ChainOutcome {
  // "status N" holds gcc's run status when it is neither 99 nor 0: -1 when the program did not
  // build, 128 when a signal ended it.
  std::string gcc;      // "reach", "no-reach" or what went wrong
  // "chain failed: " followed by the three error logs when a step fails, or "no verdict" when
  // zelkon's output holds neither phrase.
  std::string verdict;  // "correct", "not correct" or what went wrong
};

// A missing file reads as the empty string, which keeps the failure message whole when a later
// step never ran.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs one case in its own directory: gcc first builds and runs the full program for the expected
// answer, then the chain runs on the case's text alone. Both results are returned unchecked, so
// the caller compares them only after all threads have finished.
ChainOutcome runCase(const fs::path& root, const ChainCase& c) {
  ChainOutcome r;
  fs::path dir = root / c.name;
  fs::create_directories(dir);
  std::string code = std::string(kDecls) + c.code + "\n";
  // The gcc program is kDecls, the case's code, its world and kWorld, in that order, so the
  // definitions follow the case's declarations; NONDET is set, single-quoted, as a shell
  // assignment in front of the run.
  cil_test::Run run = cil_test::gccRun(dir, "world", code + c.world + "\n" + kWorld, std::string("NONDET='") + c.inputs + "'");
  // 99 comes from errorFn's _exit and 0 from a normal end or a failed assume; any other status is
  // kept as text so that a mismatch shows it.
  r.gcc = run.status == 99 ? "reach" : run.status == 0 ? "no-reach" : "status " + std::to_string(run.status);
  {
    // p.c holds only kDecls and the case's code, without the world or kWorld.
    std::ofstream o(dir / "p.c");
    o << code;
  }
  std::string bin = DRUX_BINARY_DIR;
  // kavlo writes p.c.drux, which lodra turns into p.pl for zelkon; each step's output and errors
  // go to files in the case's directory, and zelkon gets at most 120 seconds.
  std::string cmd = "cd '" + dir.string() + "' && '" + bin + "/frontend/kavlo' p.c " + c.options + " > kavlo.out 2> kavlo.err && '" + bin +
                    "/converter/lodra' p.c.drux > p.pl 2> lodra.err && timeout 120 '" + bin +
                    "/checker/zelkon' p.pl > zelkon.out 2> zelkon.err";
  // The steps are joined by &&, so any nonzero status, zelkon's own included, stops the chain; the
  // message then carries all three error logs.
  if (std::system(cmd.c_str()) != 0) {
    r.verdict = "chain failed: " + readFile(dir / "kavlo.err") + readFile(dir / "lodra.err") + readFile(dir / "zelkon.err");
    return r;
  }
  std::string out = readFile(dir / "zelkon.out");
  // The verdict is read from the exact phrases zelkon prints; any other output yields "no
  // verdict", which fails the verdict expectation.
  r.verdict = out.find("Zelkon: program is not correct") != std::string::npos ? "not correct"
              : out.find("Zelkon: program is correct") != std::string::npos ? "correct"
                                                                             : "no verdict";
  return r;
}

TEST(LoweringChain, VerdictsAgreeWithGcc) {
  std::string bin = DRUX_BINARY_DIR;
  // Skips when any of the three tools is missing below DRUX_BINARY_DIR, a path fixed when the test
  // is compiled.
  for (const char* p : {"/frontend/kavlo", "/converter/lodra", "/checker/zelkon"})
    if (!fs::exists(bin + p)) GTEST_SKIP() << "not built: " << bin << p;
  // The process id keeps concurrent test processes out of each other's directories.
  fs::path root = fs::temp_directory_path() / ("lower_chain_" + std::to_string(::getpid()));
  fs::create_directories(root);
  // The probe confirms that gcc -m32 can build and run here; it is also the first gccRun, so
  // runner32 decides once, in root, whether programs run directly or under qemu-i386.
  if (cil_test::gccRun(root, "probe", "int main(void) { return 0; }\n").status != 0) {
    fs::remove_all(root);
    GTEST_SKIP() << "cannot build and run 32-bit programs";
  }
  // Four at a time.
  std::vector<ChainOutcome> outcomes(std::size(kCases));
  for (size_t k = 0; k < std::size(kCases); k += 4) {
    std::vector<std::future<ChainOutcome>> batch;
    for (size_t j = k; j < std::min(k + 4, std::size(kCases)); ++j)
      batch.push_back(std::async(std::launch::async, runCase, root, std::cref(kCases[j])));
    for (size_t j = 0; j < batch.size(); ++j) outcomes[k + j] = batch[j].get();
  }
  // Expectations run only after every case has finished: the gcc answer checks the case's
  // reachable flag, the verdict checks the chain against the same flag.
  for (size_t k = 0; k < std::size(kCases); ++k) {
    const ChainCase& c = kCases[k];
    SCOPED_TRACE(std::string(c.name) + ":\n" + c.code);
    // A mismatch here means gcc disagrees with the case's reachable flag, whatever the chain says.
    EXPECT_EQ(outcomes[k].gcc, c.reachable ? "reach" : "no-reach");
    EXPECT_EQ(outcomes[k].verdict, c.reachable ? "not correct" : "correct");
  }
  // EXPECT failures do not return, so the temporary tree is removed whatever the verdicts.
  fs::remove_all(root);
}

}  // namespace
