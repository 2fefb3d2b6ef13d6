// Global read/write summaries and their tables.
#include "frontend/Failure.h"
#include "frontend/FilterGlobals.h"
#include "passes_util.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace frontend;
using namespace passes_test;

namespace {

// Keeps the parsed file together with the analysis built from it, so the tree stays alive while fg
// is queried.
struct Summary {
  cil::FilePtr f;
  FilterGlobals fg;
  std::string tables;
};

// The points-to analysis runs and its results are computed first, its printed output going to a
// discarded sink. Only then do init and analyze build the summaries and print the read and write
// tables to out. Calls through pointers below depend on those results.
std::unique_ptr<Summary> summarize(const std::string& code) {
  auto s = std::make_unique<Summary>();
  s->f = parse(code);
  cil::Ptranal::analyze_file(*s->f);
  std::ostringstream sink, out;
  cil::Ptranal::compute_results(false, sink);
  s->fg.init(*s->f);
  s->fg.analyze(*s->f, out);
  s->tables = out.str();
  return s;
}

// Joins the names with ", " in the set's order; the expected strings list names in ascending
// order.
std::string names(const FilterGlobals::GlobalSet& set) {
  std::string r;
  for (auto& kv : set) r += (r.empty() ? "" : ", ") + kv.first;
  return r;
}

TEST(FilterGlobals, TablesForOneFunction) {
  // A written global also appears in the read set: b = a gives reads a, b and writes b. Each table
  // is a blank line, its heading, one "name: list" line per function and a closing blank line.
  auto s = summarize("int a, b, c;\nint main(void) { b = a; return 0; }\n");
  EXPECT_EQ(s->tables,
            "\nRead Global variables per function:\nmain: a, b\n\n"
            "\nWrite Global variables per function:\nmain: b\n\n");
}

TEST(FilterGlobals, SummaryCases) {
  struct Case {
    std::string name, code, fn, reads, writes;
  };
  // G mixes scalars, a pointer, an array, a struct, an extern and a double. The cases expect the
  // catch-all sets of an undefined callee or inline assembly to hold only gd, ge, gi, gp, x and y,
  // without ga or gs.
  const std::string G = "int x, y, gi, *gp; int ga[4]; struct S { int f; } gs; extern int ge; double gd;\n";
  // Taking a function's address reads that function's name. Reading through gp counts neither gp
  // nor its target, and a global used only as an index is not counted.
  const std::vector<Case> cases = {
      {"undefined callee touches every scalar and pointer global, the extern ones too",
       G + "int ext(void);\nint h(void) { return ext(); }\n", "h", "gd, ge, gi, gp, x, y", "gd, ge, gi, gp, x, y"},
      {"and so does its caller", G + "int ext(void);\nint h(void) { return ext(); } int k(void) { return h(); }\n",
       "k", "gd, ge, gi, gp, x, y", "gd, ge, gi, gp, x, y"},
      {"an extern declaration of a global defined in the file", "extern int a; int a; int *e;\nvoid ext(void);\n"
       "int h(void) { ext(); return 0; }\n", "h", "a, e", "a, e"},
      {"inline assembly touches the extern ones too", G + "int h(void) { __asm__(\"nop\"); return 0; }\n", "h",
       "gd, ge, gi, gp, x, y", "gd, ge, gi, gp, x, y"},
      {"array element write", G + "int h(int i) { ga[i] = 0; return 0; }\n", "h", "ga", "ga"},
      {"struct field write", G + "int h(void) { gs.f = 1; return 0; }\n", "h", "gs", "gs"},
      {"address of a function", G + "int f(void) { return 0; }\nint h(void) { int (*p)(void); p = &f; return 0; }\n",
       "h", "f", ""},
      {"read through a global pointer", G + "int h(void) { int l; l = *gp; return l; }\n", "h", "", ""},
      {"global pointer assigned", G + "int h(int *q) { gp = q; return 0; }\n", "h", "gp", "gp"},
      {"global index does not count", G + "int h(void) { int l; l = ga[gi]; return l; }\n", "h", "ga", ""},
      {"extern global counts when touched", G + "int h(void) { ge = 1; return 0; }\n", "h", "ge", "ge"},
      {"call result written", G + "int f(void) { return 1; }\nint h(void) { x = f(); return 0; }\n", "h", "x", "x"},
      {"arguments read", G + "int f(int a) { return a; }\nint h(void) { f(y); return 0; }\n", "h", "y", ""},
      {"callee's sets are included", G + "int f(void) { y = x; return 0; }\nint h(void) { f(); return 0; }\n", "h",
       "x, y", "y"},
      {"touches nothing", G + "int h(int a) { return a + 1; }\n", "h", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = summarize(c.code);
    // get_fn_vars_str looks a function up by name and returns its read and write sets.
    auto [r, w] = s->fg.get_fn_vars_str(c.fn);
    EXPECT_EQ(names(r), c.reads);
    EXPECT_EQ(names(w), c.writes);
  }
}

// even and odd call each other, so each must end up with the other's globals: both read a, b, c
// and write a, b. main, which calls even, reads the same.
TEST(FilterGlobals, MutualRecursionReachesEqualSets) {
  auto s = summarize(
      "int a, b, c;\n"
      "int odd(int n);\n"
      "int even(int n) { a = 1; if (n == 0) return 1; return odd(n - 1); }\n"
      "int odd(int n) { b = c; if (n == 0) return 0; return even(n - 1); }\n"
      "int main(void) { return even(4); }\n");
  auto [re, we] = s->fg.get_fn_vars_str("even");
  auto [ro, wo] = s->fg.get_fn_vars_str("odd");
  EXPECT_EQ(names(re), "a, b, c");
  EXPECT_EQ(names(re), names(ro));
  EXPECT_EQ(names(we), "a, b");
  EXPECT_EQ(names(we), names(wo));
  auto [rm, wm] = s->fg.get_fn_vars_str("main");
  EXPECT_EQ(names(rm), "a, b, c");
}

// Each f_k writes g_k and calls f_{k-1}, so f4's writes must collect all five globals. The chain
// is built both callee first and caller first, to check that the result does not depend on
// definition order.
TEST(FilterGlobals, CallChainsPassSetsUpInEitherDefinitionOrder) {
  std::string callee_first = "int g0, g1, g2, g3, g4;\nint f0(void) { g0 = 1; return 0; }\n";
  for (int k = 1; k <= 4; ++k)
    callee_first += "int f" + std::to_string(k) + "(void) { g" + std::to_string(k) + " = f" + std::to_string(k - 1) +
                    "(); return 0; }\n";
  std::string caller_first = "int g0, g1, g2, g3, g4;\nint f0(void); int f1(void); int f2(void); int f3(void);\n";
  for (int k = 4; k >= 1; --k)
    caller_first += "int f" + std::to_string(k) + "(void) { g" + std::to_string(k) + " = f" + std::to_string(k - 1) +
                    "(); return 0; }\n";
  // f0 is defined last in the caller-first file; f0 to f3 are declared up front so every call
  // names a declared function.
  caller_first += "int f0(void) { g0 = 1; return 0; }\n";
  for (const std::string& code : {callee_first, caller_first}) {
    auto s = summarize(code);
    auto [r4, w4] = s->fg.get_fn_vars_str("f4");
    EXPECT_EQ(names(w4), "g0, g1, g2, g3, g4");
    auto [r2, w2] = s->fg.get_fn_vars_str("f2");
    EXPECT_EQ(names(w2), "g0, g1, g2");
    auto [r0, w0] = s->fg.get_fn_vars_str("f0");
    // f0's write of g0 also makes g0 a read.
    EXPECT_EQ(names(r0), "g0");
  }
}

TEST(FilterGlobals, EmptySetsPrintTheNameAndABlank) {
  auto s = summarize("int g;\nint h(void) { return 0; }\nint main(void) { g = 2; return 0; }\n");
  // A function touching no global still gets its line, "h: " with an empty list.
  EXPECT_NE(s->tables.find("\nh: \n"), std::string::npos) << s->tables;
  // Ascending name order.
  EXPECT_LT(s->tables.find("h: "), s->tables.find("main: "));
}

// Every function the pointer may hold counts, whatever number of formals it names: the
// writer follows each of them into its body.
TEST(FilterGlobals, CallsThroughPointersUseEveryCandidate) {
  // fu's address is never taken, so u is absent. Taking the three addresses also counts f0, f1 and
  // f2 as reads.
  auto s = summarize(
      "int x, y, z, u;\n"
      "int f1(int a) { x = a; return 0; }\n"
      "int f2(int a, int b) { y = a; return 0; }\n"
      "int f0() { z = 1; return 0; }\n"
      "int fu(void) { u = 1; return 0; }\n"
      "int main(void) {\n"
      "  int (*p)(int); int (*q)(int, int);\n"
      "  p = &f1; p = (int (*)(int))&f2; p = (int (*)(int))&f0; q = &f2;\n"
      "  (*p)(1);\n"
      "  return 0;\n"
      "}\n");
  auto [r, w] = s->fg.get_fn_vars_str("main");
  EXPECT_EQ(names(w), "x, y, z");
  EXPECT_EQ(names(r), "f0, f1, f2, x, y, z");
}

TEST(FilterGlobals, WithoutAnalysisEveryFunctionTouchesAllScalarGlobals) {
  auto f = parse("int a; int b[3]; double d; int *p; extern int e;\nint main(void) { return 0; }\n");
  FilterGlobals fg;
  fg.init(*f);
  auto main = find_fun(*f, "main");
  std::vector<std::string> all;
  for (auto& v : fg.get_all_vars(*main)) all.push_back(v->vname);
  // Without analyze, get_all_vars gives only the scalar globals a, d and p, leaving out the array
  // b and the extern e.
  EXPECT_EQ(all, (std::vector<std::string>{"a", "d", "p"}));
  auto [r, w] = fg.get_fn_vars_list(*main);
  EXPECT_EQ(r.size(), 3u);
  // get_fn_vars_list gives three entries for both reads and writes, the same count as the scalar
  // globals.
  EXPECT_EQ(w.size(), 3u);
}

TEST(FilterGlobals, UnrecognisedCallFails) {
  auto f = parse("int x;\nint f(void) { return 0; }\nint main(void) { return 0; }\n");
  auto main = find_fun(*f, "main");
  auto fvar = find_fun(*f, "f")->svar;
  // The callee is f wrapped in a cast, a call form the analysis does not accept, so analyze must
  // throw Failure with this message.
  auto weird = cil::CastE(fvar->vtype, cil::evar(fvar));
  main->sbody->bstmts.insert(main->sbody->bstmts.begin(),
                             cil::mkInstrStmt({cil::Call(nullptr, weird, {}, cil::locUnknown)}));
  FilterGlobals fg;
  fg.init(*f);
  std::ostringstream out;
  try {
    fg.analyze(*f, out);
    // Reached only if analyze returns normally.
    FAIL() << "no failure";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "filterGlobals: call stmt not recognized");
  }
}

}  // namespace
