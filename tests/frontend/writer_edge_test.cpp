// Small C snippets and the facts the writer gives them: expressions, conditions, the
// statement kinds, calls, names and failures.
#include "writer_util.h"

#include "frontend/DruxCond.h"
#include "frontend/Failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

using namespace writer_test;

namespace {

// --- expressions and assignments --------------------------------------------------------

struct ExpCase {
  const char* stmt;
  const char* constraint;  // of the statement's trans/4 fact, the fresh counter at 0
};

const char* kDecls =
    "struct S { int f; };\n"
    "typedef unsigned int u32;\n"
    "enum UE { U0, U1 }; enum SE { SNEG = -1 }; enum WE { WBIG = 0x100000000LL }; enum SWE { SWNEG = -3000000000LL };\n"
    "void f(int x, int y, int z, int a, int b, int i, unsigned u, char c, double d, int *p, char *str, _Bool bo, float fl,\n"
    "       long double ld, unsigned long long ull, enum UE ue, enum SE se, enum WE we, enum SWE swe) {\n"
    "  int arr[10]; struct S s;\n";

std::string first_trans(const std::string& rules, const std::string& prefix) {
  std::vector<std::string> ls = grep(rules, prefix);
  return ls.empty() ? "" : ls.front();
}

TEST(WriterExp, AssignmentTable) {
  const ExpCase cases[] = {
      {"x = x + 1;", "_x_1 = (_x + 1)"},
      {"x = a % b;", "_x_1 = ___non_det1"},
      {"x = a << 2;", "_x_1 = ___non_det1"},
      {"x = a & b;", "_x_1 = ___non_det1"},
      {"x = (a % 2) + (b % 2);", "_x_1 = (___non_det2 + ___non_det1)"},
      {"x = -(a % 2);", "_x_1 = ___non_det1"},
      {"x = -y;", "_x_1 = -(_y)"},
      {"x = !y;", "_x_1 = not(_y)"},
      {"x = (a != b);", "_x_1 = bop(_a =\\= _b)"},
      {"x = (a < b);", "_x_1 = bop(_a +1 =< _b)"},
      {"x = (a > b);", "_x_1 = bop(_a >= 1+ _b)"},
      {"x = a - 3 * b;", "_x_1 = (_a - (3 * _b))"},
      {"x = 'A';", "_x_1 = 65"},
      {"d = 1.5;", "_d_1 = (3/2)"},
      {"u = (unsigned) i;", "_u_1 = castSU(_i,4294967296)"},
      {"c = (unsigned char) c;", "_c_1 = castSU(_c,256)"},
      {"x = (int) u;", "_x_1 = _u"},
      {"c = (unsigned char) i;", "_c_1 = _i"},
      {"u = (unsigned) c;", "_u_1 = castSU(_c,4294967296)"},  // widening: sign-extended, then read
      {"u = (u32) i;", "_u_1 = castSU(_i,4294967296)"},       // through a type name
      {"u = c;", "_u_1 = castSU(_c,4294967296)"},
      {"u = (unsigned) 5;", "_u_1 = 5"},
      {"ull = x;", "_ull_1 = castSU(_x,18446744073709551616)"},
      // An enumeration is its integer type: unsigned int without negative constants,
      // int with one, 8 bytes wide (unsigned or signed) for constants beyond 32 bits.
      {"ue = x;", "_ue_1 = castSU(_x,4294967296)"},
      {"u = se;", "_u_1 = castSU(_se,4294967296)"},
      {"x = se;", "_x_1 = _se"},
      {"u = ue;", "_u_1 = _ue"},
      {"ull = se;", "_ull_1 = castSU(_se,18446744073709551616)"},
      {"we = x;", "_we_1 = castSU(_x,18446744073709551616)"},
      {"swe = x;", "_swe_1 = _x"},
      {"ull = swe;", "_ull_1 = castSU(_swe,18446744073709551616)"},
      {"u = swe;", "_u_1 = _swe"},  // narrower: no reading modulo 2^32 (truncation is not modelled)
      {"ull = WBIG;", "_ull_1 = 4294967296"},
      {"x = SWNEG < 0;", "_x_1 = 1"},
      {"str = \"abc\";", "_str_1 = ___non_det1"},
      {"p = (int *)L\"abc\";", "_p_1 = ___non_det1"},
      {"x = L\"abc\" != 0;", "_x_1 = bop(___non_det1 =\\= 0)"},
      {"p = &x;", "_p_1 = ___non_det1"},
      {"x = *p;", "_x_1 = ___non_det1"},
      {"s.f = 1;", "1=1"},
      {"arr[i] = 1;", "1=1"},
      {"x = s.f;", "_x_1 = ___non_det1"},      // a field of a whole variable is not its value
      {"x = arr[i];", "_x_1 = ___non_det1"},   // nor is an array cell
      {"x = ~y;", "_x_1 = ___non_det1"},       // no arithmetic meaning for the converter
      {"x = y * z;", "_x_1 = ___non_det1"},    // not linear
      {"x = y * 2;", "_x_1 = (_y * 2)"},
      // A comparison or negation inside another expression goes through a temporary.
      {"x = (a < b) + 1;", "_x_1 = (_tmp_1 + 1), _tmp_1 = bop(_a +1 =< _b)"},
      {"x = (a < b) == c;", "_x_1 = bop(_tmp_1 = _c), _tmp_1 = bop(_a +1 =< _b)"},
      {"x = !(a + b);", "_x_1 = not(_tmp_1), _tmp_1 = (_a + _b)"},  // the converter splits not(V) of a variable only
      {"u = (unsigned) (x < y);", "_u_1 = castSU(_tmp_1,4294967296), _tmp_1 = bop(_x +1 =< _y)"},
      {"x = !d;", "_x_1 = ___non_det1"},  // 0.5 is neither 0 nor at least 1
      {"x = x + 1; y = x; x = y * 2;", "_x_2 = (_y_1 * 2), _y_1 = _x_1, _x_1 = (_x + 1)"},
      {"x = d < 2.0;", "_x_1 = ___non_det1"},  // the converter's cases are for integers
      {"x = d == 2.0;", "_x_1 = ___non_det1"},
      // Floating constants are exact: the value of the constant's type, as a fraction.
      {"d = 0.1;", "_d_1 = (3602879701896397/36028797018963968)"},
      {"d = 1e-7;", "_d_1 = (944473296573929/9444732965739290427392)"},
      {"d = -0.5;", "_d_1 = (-1/2)"},
      {"d = 1e20;", "_d_1 = 100000000000000000000"},
      {"fl = 0.1;", "_fl_1 = (13421773/134217728)"},
      {"fl = 0.1f;", "_fl_1 = (13421773/134217728)"},
      {"ld = 0.1L;", "_ld_1 = (14757395258967641293/147573952589676412928)"},
      {"d = 16777217;", "_d_1 = 16777217"},
      {"fl = 16777217;", "_fl_1 = 16777216"},
      {"d = 1e999;", "_d_1 = ___non_det1"},  // infinity
      // A floating constant converted to an integer: its fraction is cut off.
      {"x = (int) 2.7;", "_x_1 = 2"},
      {"x = (int) -2.7;", "_x_1 = -2"},
      // A conversion to _Bool is 1 for every value other than 0.
      {"bo = 2;", "_bo_1 = 1"},
      {"bo = 0.5;", "_bo_1 = 1"},
      {"bo = x;", "_bo_1 = bop(_x =\\= 0)"},
      {"bo = p;", "_bo_1 = bop(_p =\\= 0)"},
      {"bo = x < y;", "_bo_1 = bop(_x +1 =< _y)"},
      {"bo = !x;", "_bo_1 = not(_x)"},
      {"bo = (_Bool) (x + 1);", "_bo_1 = bop((_x + 1) =\\= 0)"},
      {"bo++;", "_bo_1 = bop((_bo + 1) =\\= 0)"},
      {"bo += 2;", "_bo_1 = bop((_bo + 2) =\\= 0)"},
      {"bo = d;", "_bo_1 = ___non_det1"},  // a comparison of floating values as a value
  };
  for (const ExpCase& c : cases) {
    Written w = write_raw(std::string(kDecls) + "  " + c.stmt + "\n}\n");
    std::string line = first_trans(w.rules, "trans(t_f_");
    EXPECT_EQ(constraint_of(line), c.constraint) << c.stmt << "\n" << line;
  }
}

TEST(WriterExp, FormulaInsideANumberIsUnknown) {
  // The lowering never nests a comparison or negation so; the IL may.
  auto a = cil::evar(cil::makeVarinfo(false, "a", cil::intType)), b = cil::evar(cil::makeVarinfo(false, "b", cil::intType));
  auto lt = cil::BinOp(cil::BinOpKind::Lt, a, b, cil::intType);
  frontend::reset_non_det_counter();
  EXPECT_EQ(frontend::drux_string_of_exp({}, cil::BinOp(cil::BinOpKind::PlusA, lt, cil::one(), cil::intType)),
            "(___non_det1 + 1)");
  EXPECT_EQ(frontend::drux_string_of_exp({}, cil::UnOp(cil::UnOpKind::LNot, cil::BinOp(cil::BinOpKind::PlusA, a, b, cil::intType),
                                                       cil::intType)),
            "___non_det2");
}

TEST(WriterExp, WriteThroughPointerChangesOnlyWhatItMayReach) {
  // Nothing known behind p: nothing changes.
  Written w = write_raw(std::string(kDecls) + "  *p = 5;\n}\n");
  std::string line = first_trans(w.rules, "trans(t_f_");
  EXPECT_EQ(constraint_of(line), "1=1");
  std::string pre = line.substr(line.find("data("), line.find(')') - line.find("data(") + 1);
  EXPECT_NE(line.find(pre + ", " + pre), std::string::npos) << line;
  // p points to x: x gets an unknown value, y keeps its own.
  w = write_raw("void f(void) { int x, y; int *p; p = &x; *p = 5; y = x; }\n");
  std::vector<std::string> ts = grep(w.rules, "trans(t_f_");
  ASSERT_FALSE(ts.empty());
  EXPECT_NE(ts.front().find("_y_1 = _x_1"), std::string::npos) << ts.front();
  EXPECT_NE(ts.front().find("data(_x_1, _y_1, _p_1)"), std::string::npos) << ts.front();
}

TEST(WriterExp, IntegerQuotientByConstantIsSplitIntoTwoFacts) {
  Written w = write_raw("void f(int x, int n) { x = n / 4; }\n");
  std::vector<std::string> ts = grep(w.rules, "trans(t_f_");
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(constraint_of(ts[0]), "_x_1 = ___non_det1, (_n) >= 0, 4*___non_det1 =< (_n), (_n) - 4*___non_det1 =< 3");
  EXPECT_EQ(constraint_of(ts[1]), "_x_1 = ___non_det1, (_n) =< -1, 4*___non_det1 >= (_n), 4*___non_det1 - (_n) =< 3");
  // By an unknown: an unknown value, one fact.
  w = write_raw("void f(int x, int n, int m) { x = n / m; }\n");
  ts = grep(w.rules, "trans(t_f_");
  ASSERT_EQ(ts.size(), 1u);
  EXPECT_EQ(constraint_of(ts[0]), "_x_1 = ___non_det1");
}

TEST(WriterExp, UnaryOperatorKeepsAValueDefinedByCases) {
  // A quotient is a fresh variable defined by cases, not an unknown value: its negation
  // stays.
  Written w = write_raw("void f(int x, int n) { x = -(n / 2); }\n");
  std::vector<std::string> ts = grep(w.rules, "trans(t_f_");
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(constraint_of(ts[0]), "_x_1 = -(___non_det1), (_n) >= 0, 2*___non_det1 =< (_n), (_n) - 2*___non_det1 =< 1");
  EXPECT_EQ(constraint_of(ts[1]), "_x_1 = -(___non_det1), (_n) =< -1, 2*___non_det1 >= (_n), 2*___non_det1 - (_n) =< 1");
  // The negation of an unknown value is an unknown value.
  w = write_raw("void f(int x, int n) { x = -(n % 2); }\n");
  ts = grep(w.rules, "trans(t_f_");
  ASSERT_EQ(ts.size(), 1u);
  EXPECT_EQ(constraint_of(ts[0]), "_x_1 = ___non_det1");
}

TEST(WriterExp, FloatingToIntegerIsTruncatedTowardZero) {
  // Not the floating value itself: an int variable cannot hold 2.5.
  Written w = write_raw("void f(int x, double d) { x = (int) d; }\n");
  std::vector<std::string> ts = grep(w.rules, "trans(t_f_");
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(constraint_of(ts[0]),
            "_x_1 = ___non_det1, (_d) >= 0, ___non_det1 >= 0, ___non_det1 =< (_d), (_d) - ___non_det1 =< 1");
  EXPECT_EQ(constraint_of(ts[1]),
            "_x_1 = ___non_det1, (_d) =< 0, ___non_det1 =< 0, ___non_det1 >= (_d), ___non_det1 - (_d) =< 1");
  // An implicit conversion is the same.
  w = write_raw("void f(int x, double d) { x = d; }\n");
  EXPECT_EQ(grep(w.rules, "trans(t_f_").size(), 2u);
}

TEST(WriterExp, FreshCounterRunsOnAcrossFunctions) {
  Written w = write_raw("void g(int x, int a) { x = a % 2; }\nvoid h(int x, int a) { x = a % 3; }\n");
  // h is defined last and written first.
  EXPECT_EQ(constraint_of(first_trans(w.rules, "trans(t_h_")), "_x_1 = ___non_det1");
  EXPECT_EQ(constraint_of(first_trans(w.rules, "trans(t_g_")), "_x_1 = ___non_det2");
}

TEST(WriterExp, TuplesAndIdentityUpdates) {
  Options opt(true, false);
  Written w = write_raw("void f(int x, int y) { x = 1; }\n");
  std::string line = first_trans(w.rules, "trans(t_f_");
  EXPECT_NE(line.find("data(_x, _y), data(_x_1, _y_1), (_x_1 = 1, _y_1=_y))"), std::string::npos) << line;
}

TEST(WriterExp, TupleOfStructsAndFunctionsOnly) {
  Written w = write_raw("struct S { int f; };\nvoid f(struct S s) { s.f = 1; }\n");
  EXPECT_NE(w.rules.find("var2names(p('f', data(_)), [])."), std::string::npos) << w.rules;
  EXPECT_NE(w.rules.find("trans_preds(p('f', data(_)), p('f', data(_)), [])."), std::string::npos);
}

TEST(WriterExp, InstrumentedPointersAndBoundsGuard) {
  Options opt(false, true);
  Written w = write_raw("void f(int j, int *p, int *q) { int a[10]; p = q; a[j] = 0; }\n");
  EXPECT_NE(w.rules.find("data(_j, _p_length, _p_idx, _p_null, _q_length, _q_idx, _q_null, _a_length, _a_idx, _a_null)"),
            std::string::npos)
      << w.rules;
  std::string line = first_trans(w.rules, "trans(t_f_");
  EXPECT_EQ(constraint_of(line), "_j >= -_a_idx, (_j+1)*4 =< _a_length - _a_idx, _p_1 = _q") << line;
}

// --- conditions -------------------------------------------------------------------------

struct CondCase {
  const char* cond;
  std::vector<std::string> constraints;  // of the assume facts, in file order
};

TEST(WriterCond, IfWithBothBranches) {
  const CondCase cases[] = {
      {"x", {"_x +1 =< 0", "_x >= 1+ 0", "_x = 0"}},
      {"x != y", {"_x +1 =< _y", "_x >= 1+ _y", "_x = _y"}},
      {"!(x < 5)", {"_x >= 5", "_x +1 =< 5"}},
      {"x <= y", {"_x =< _y", "_x >= 1+ _y"}},
      {"(char) x > 0", {"_x >= 1+ 0", "_x =< 0"}},
      // Between floating-point values strictness cannot be written: both sides keep equality.
      {"d > 1.5", {"_d >= (3/2)", "_d =< (3/2)"}},
      {"d != 1.5", {"_d =< (3/2)", "_d >= (3/2)", "_d = (3/2)"}},
  };
  for (const CondCase& c : cases) {
    Written w = write_raw(std::string("void f(int x, int y, double d) { if (") + c.cond + ") { x = 1; } else { y = 1; } }\n");
    std::vector<std::string> got;
    for (const std::string& l : grep(w.rules, "trans(a_f_")) got.push_back(constraint_of(l));
    EXPECT_EQ(got, c.constraints) << c.cond;
  }
}

TEST(WriterCond, DisjunctsOfConjunctionsAndDisjunctions) {
  cil::VarinfoPtr a = cil::makeVarinfo(false, "a", cil::intType), b = cil::makeVarinfo(false, "b", cil::intType);
  cil::ExpPtr e = cil::BinOp(cil::BinOpKind::LAnd, cil::evar(a), cil::evar(b), cil::intType);
  auto texts = [](const std::vector<cil::ExpPtr>& ds) {
    std::vector<std::string> r;
    for (const cil::ExpPtr& d : ds) r.push_back(frontend::drux_string_of_exp({}, d));
    return r;
  };
  std::vector<std::string> t = texts(frontend::distribute_conjunction(frontend::push_negation(false, e)));
  std::vector<std::string> expected_true = {"_a >= 1+ 0 ,  _b >= 1+ 0", "_a >= 1+ 0 ,  _b +1 =< 0",
                                            "_a +1 =< 0 ,  _b >= 1+ 0", "_a +1 =< 0 ,  _b +1 =< 0"};
  EXPECT_EQ(t, expected_true);
  std::vector<std::string> f = texts(frontend::distribute_conjunction(frontend::push_negation(true, e)));
  EXPECT_EQ(f, (std::vector<std::string>{"_a = 0", "_b = 0"}));
  cil::ExpPtr o = cil::BinOp(cil::BinOpKind::LOr, cil::BinOp(cil::BinOpKind::Gt, cil::evar(a), cil::zero(), cil::intType),
                             cil::BinOp(cil::BinOpKind::Gt, cil::evar(b), cil::zero(), cil::intType), cil::intType);
  EXPECT_EQ(texts(frontend::distribute_conjunction(frontend::push_negation(false, o))),
            (std::vector<std::string>{"_a >= 1+ 0", "_b >= 1+ 0"}));
  EXPECT_EQ(texts(frontend::distribute_conjunction(frontend::push_negation(true, o))),
            (std::vector<std::string>{"_a =< 0 ,  _b =< 0"}));
}

TEST(WriterCond, OneSidedAndEmptyIfs) {
  // Then-block only: the false side goes to the statement after the if.
  Written w = write_raw("void f(int x, int y) { if (x < 0) { y = 1; } y = 2; }\n");
  EXPECT_NE(w.rules.find("trans(a_f_5, data(_x, _y), data(_x, _y), (_x +1 =< 0)). % x < 0\n"
                         "program_edge('f_0', 'f_5').\n"
                         "program_edge('f_5', 'f_1').\n"),
            std::string::npos)
      << w.rules;
  EXPECT_NE(w.rules.find("(_x >= 0)). % x >= 0\nprogram_edge('f_0', 'f_6').\nprogram_edge('f_6', 'f_2').\n"),
            std::string::npos);
  // Both blocks empty: no assume node, plain edges.
  w = write_raw("void f(int x, int y) { if (x < 0) { } y = 2; }\n");
  EXPECT_TRUE(grep(w.rules, "trans(a_").empty());
  EXPECT_NE(w.rules.find("program_node('f_0', skip).\nproc_of('f_0', 'f').\nnode_location('f_0', 1).\n"
                         "program_edge('f_0', 'f_1').\n"),
            std::string::npos)
      << w.rules;
}

TEST(WriterCond, AssumeCallWithDisjunction) {
  Written w = write_raw("void assume(int);\nvoid f(int x, int y) { assume(x > 0 || y > 0); x = 1; }\n");
  std::vector<std::string> as = grep(w.rules, "trans(a_f_");
  ASSERT_EQ(as.size(), 2u) << w.rules;
  EXPECT_EQ(constraint_of(as[0]), "_x >= 1+ 0");
  EXPECT_EQ(constraint_of(as[1]), "_y >= 1+ 0");
  EXPECT_EQ(grep(w.rules, "program_node('f_0', skip).").size(), 1u);
  EXPECT_EQ(grep(w.rules, "program_edge('f_0', 'f_").size(), 2u);
}

TEST(WriterCond, AssumeWithIdentityUpdates) {
  Options opt(true, false);
  Written w = write_raw("void f(int x, int y) { if (x < 0) { x = 1; } else { y = 1; } }\n");
  std::vector<std::string> as = grep(w.rules, "trans(a_f_");
  ASSERT_FALSE(as.empty());
  EXPECT_NE(as[0].find("data(_x, _y), data(_x_1, _y_1), (_x +1 =< 0,_y_1=_y, _x_1=_x))"), std::string::npos) << as[0];
  // A disjunct that folds to a constant stays a constraint among the identities.
  w = write_raw("void assume(int);\nvoid f(int x) { assume(0); }\n");
  as = grep(w.rules, "trans(a_f_");
  ASSERT_EQ(as.size(), 2u);
  EXPECT_EQ(constraint_of(as[0]), "0=1,_x_1=_x");
}

TEST(WriterCond, ConstantDisjunctsWithoutOptions) {
  Written w = write_raw("void assume(int);\nvoid f(int x) { assume(0); assume(1); }\n");
  std::vector<std::string> got;
  for (const std::string& l : grep(w.rules, "trans(a_f_")) got.push_back(constraint_of(l));
  EXPECT_EQ(got, (std::vector<std::string>{"0", "0", "0", "1"}));
}

// The assume paths of an if at 'f_0': for each node where they end (the first node that
// is neither an assume node nor a skip node), the constraints met on each path, every
// path's atoms sorted, the paths sorted.
std::map<std::string, std::vector<std::vector<std::string>>> assume_paths(const std::string& rules) {
  std::map<std::string, std::vector<std::string>> succs;
  std::map<std::string, std::string> label, constraint;
  auto args = [](const std::string& l) {
    size_t open = l.find('(');
    size_t comma = l.find(", ", open);
    return std::make_pair(l.substr(open + 1, comma - open - 1), l.substr(comma + 2, l.rfind(").") - comma - 2));
  };
  for (const std::string& l : grep(rules, "program_edge(")) succs[args(l).first].push_back(args(l).second);
  for (const std::string& l : grep(rules, "program_node(")) label[args(l).first] = args(l).second;
  for (const std::string& l : grep(rules, "trans(a_f_")) {
    std::string k = l.substr(8, l.find(',') - 8);
    constraint["'" + k + "'"] = constraint_of(l);
  }
  std::map<std::string, std::vector<std::vector<std::string>>> r;
  std::vector<std::string> atoms;
  std::function<void(const std::string&)> walk = [&](const std::string& n) {
    bool assume = label[n].rfind("trans(a_", 0) == 0;
    if (n != "'f_0'" && !assume && label[n] != "skip") {
      std::vector<std::string> path = atoms;
      std::sort(path.begin(), path.end());
      r[n].push_back(path);
      return;
    }
    size_t mark = atoms.size();
    if (assume) {
      std::string c = constraint[n];
      for (size_t at; (at = c.find(" ,  ")) != std::string::npos; c = c.substr(at + 4)) atoms.push_back(c.substr(0, at));
      atoms.push_back(c);
    }
    for (const std::string& t : succs[n]) walk(t);
    atoms.resize(mark);
  };
  walk("'f_0'");
  for (auto& [n, paths] : r) std::sort(paths.begin(), paths.end());
  return r;
}

std::string joined_condition(const char* fmt, const char* op, int n) {
  std::string c;
  for (int i = 0; i < n; ++i) {
    if (i) c += op;
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, i);
    c += buf;
  }
  return c;
}

// x cmp 0 join x cmp 1 join ... join x cmp n-1, for x of int type.
cil::ExpPtr joined_exp(cil::BinOpKind cmp, cil::BinOpKind join, int n) {
  cil::VarinfoPtr x = cil::makeVarinfo(false, "x", cil::intType);
  cil::ExpPtr e;
  for (int i = 0; i < n; ++i) {
    cil::ExpPtr c = cil::BinOp(cmp, cil::evar(x), cil::integer(i), cil::intType);
    e = e ? cil::BinOp(join, e, c, cil::intType) : c;
  }
  return e;
}

// The disjuncts of the condition (negated or not), each as its sorted atoms, sorted.
std::vector<std::vector<std::string>> dnf_atoms(const cil::ExpPtr& e, bool negated) {
  std::vector<std::vector<std::string>> r;
  for (const cil::ExpPtr& d : frontend::distribute_conjunction(frontend::push_negation(negated, e))) {
    std::string t = frontend::drux_string_of_exp({}, d);
    std::vector<std::string> atoms;
    for (size_t at; (at = t.find(" ,  ")) != std::string::npos; t = t.substr(at + 4)) atoms.push_back(t.substr(0, at));
    atoms.push_back(t);
    std::sort(atoms.begin(), atoms.end());
    r.push_back(atoms);
  }
  std::sort(r.begin(), r.end());
  return r;
}

TEST(WriterCond, ManyDisequalitiesAreWrittenAsAChainOfConjuncts) {
  // n disequalities under &&: 2^n disjuncts, written whole up to kMaxDisjuncts (n = 5);
  // above, two assume nodes per conjunct and a join node between conjuncts. The else side
  // (n equalities under ||) has n disjuncts either way.
  struct Case {
    int n;
    size_t then_assumes, joins;
  };
  const Case cases[] = {{5, 32, 0}, {6, 12, 5}, {40, 80, 39}, {400, 800, 399}};
  for (const Case& c : cases) {
    std::string cond = joined_condition("x != %d", " && ", c.n);
    Written w = write_raw("void f(int x, int y) { if (" + cond + ") { x = 1; } else { y = 1; } }\n");
    EXPECT_EQ(grep(w.rules, "trans(a_f_").size(), c.then_assumes + c.n) << c.n;
    size_t skips = grep(w.rules, "program_node('f_").size() - c.then_assumes - c.n;
    EXPECT_EQ(skips, c.joins + 4) << c.n << " (the if, both blocks' statements, the return)";
  }
  // The chain has the paths of the disjunctive normal form, to the same targets; a join
  // node is placed like the assume nodes.
  Written w = write_raw("void f(int x, int y) {\n if (" + joined_condition("x != %d", " && ", 6) +
                        ") { x = 1; } else { y = 1; } }\n");
  cil::ExpPtr e = joined_exp(cil::BinOpKind::Ne, cil::BinOpKind::LAnd, 6);
  auto paths = assume_paths(w.rules);
  ASSERT_EQ(paths.size(), 2u) << w.rules;
  EXPECT_EQ(paths.begin()->second.size(), 64u);
  EXPECT_EQ(paths.begin()->second, dnf_atoms(e, false));
  EXPECT_EQ(paths.rbegin()->second, dnf_atoms(e, true));
  EXPECT_NE(w.rules.find("program_node('f_7', skip).\nproc_of('f_7', 'f').\nnode_location('f_7', 2).\n"), std::string::npos)
      << w.rules;
}

TEST(WriterCond, NegatedAndAssumedConditionsAreChainedToo) {
  // The else side of n equalities under || is n disequalities under &&.
  Written w = write_raw("void f(int x, int y) { if (" + joined_condition("x == %d", " || ", 6) +
                        ") { x = 1; } else { y = 1; } }\n");
  EXPECT_EQ(grep(w.rules, "trans(a_f_").size(), 6u + 12u);
  cil::ExpPtr e = joined_exp(cil::BinOpKind::Eq, cil::BinOpKind::LOr, 6);
  auto paths = assume_paths(w.rules);
  ASSERT_EQ(paths.size(), 2u) << w.rules;
  EXPECT_EQ(paths.begin()->second, dnf_atoms(e, false));
  EXPECT_EQ(paths.rbegin()->second, dnf_atoms(e, true));
  w = write_raw("void f(int x, int y) { if (" + joined_condition("x == %d", " || ", 30) + ") { x = 1; } else { y = 1; } }\n");
  EXPECT_EQ(grep(w.rules, "trans(a_f_").size(), 30u + 60u);
  // An assume call: the chain's last assume nodes go to the statement after the call.
  w = write_raw("void assume(int);\nvoid f(int x) { assume(" + joined_condition("x != %d", " && ", 30) + "); x = 1; }\n");
  EXPECT_EQ(grep(w.rules, "trans(a_f_").size(), 60u);
  EXPECT_EQ(grep(w.rules, "program_node('f_").size() - 60u, 29u + 3u) << "joins, the call, x = 1, the return";
  std::vector<std::string> last = grep(w.rules, "trans(a_f_");
  std::string k = last.back().substr(8, last.back().find(',') - 8);
  EXPECT_EQ(grep(w.rules, "program_edge('" + k + "', ").size(), 1u) << w.rules;
}

TEST(WriterCond, LargeConjunctionsInsideADisjunctionAreChained) {
  // y == 1 || (n disequalities under &&): 1 + 2^n disjuncts. The disjunction is written as
  // its two sides from the if's node, the conjunction as a chain, so the nodes grow with n.
  struct Case {
    int n;
    size_t then_assumes, joins;
  };
  const Case cases[] = {{4, 17, 0}, {6, 1 + 12, 5}, {300, 1 + 600, 299}};
  for (const Case& c : cases) {
    Written w = write_raw("void f(int x, int y) { if (y == 1 || (" + joined_condition("x != %d", " && ", c.n) +
                          ")) { x = 1; } else { y = 1; } }\n");
    // The else side, y != 1 && (x == 0 || ...), has 2n disjuncts: at most kMaxDisjuncts
    // here up to n = 16, a chain of two conjuncts above.
    size_t else_assumes = c.n <= 16 ? 2u * c.n : 2u + c.n;
    size_t else_joins = c.n <= 16 ? 0u : 1u;
    EXPECT_EQ(grep(w.rules, "trans(a_f_").size(), c.then_assumes + else_assumes) << c.n;
    size_t skips = grep(w.rules, "program_node('f_").size() - c.then_assumes - else_assumes;
    EXPECT_EQ(skips, c.joins + else_joins + 4) << c.n;
  }
  Written w = write_raw("void f(int x, int y) {\n if (y == 1 || (" + joined_condition("x != %d", " && ", 6) +
                        ")) { x = 1; } else { y = 1; } }\n");
  cil::VarinfoPtr y = cil::makeVarinfo(false, "y", cil::intType);
  cil::ExpPtr e = cil::BinOp(cil::BinOpKind::LOr, cil::BinOp(cil::BinOpKind::Eq, cil::evar(y), cil::one(), cil::intType),
                             joined_exp(cil::BinOpKind::Ne, cil::BinOpKind::LAnd, 6), cil::intType);
  auto paths = assume_paths(w.rules);
  ASSERT_EQ(paths.size(), 2u) << w.rules;
  EXPECT_EQ(paths.begin()->second.size(), 65u);
  EXPECT_EQ(paths.begin()->second, dnf_atoms(e, false));
  EXPECT_EQ(paths.rbegin()->second, dnf_atoms(e, true));
}

TEST(WriterCond, DisjunctCountIsCappedNotBuilt) {
  cil::VarinfoPtr x = cil::makeVarinfo(false, "x", cil::intType);
  cil::ExpPtr e = cil::BinOp(cil::BinOpKind::Ne, cil::evar(x), cil::zero(), cil::intType);
  for (int i = 0; i < 200; ++i)
    e = cil::BinOp(cil::BinOpKind::LAnd, e, cil::BinOp(cil::BinOpKind::Ne, cil::evar(x), cil::integer(i), cil::intType),
                   cil::intType);
  EXPECT_EQ(frontend::count_disjuncts(e, 32), 33u);
  cil::ExpPtr o = cil::BinOp(cil::BinOpKind::LOr, e, e, cil::intType);
  EXPECT_EQ(frontend::count_disjuncts(o, 32), 33u);
  cil::ExpPtr small = cil::BinOp(cil::BinOpKind::LAnd, cil::BinOp(cil::BinOpKind::LOr, cil::evar(x), cil::evar(x), cil::intType),
                                 cil::BinOp(cil::BinOpKind::Ne, cil::evar(x), cil::zero(), cil::intType), cil::intType);
  EXPECT_EQ(frontend::count_disjuncts(small, 32), 4u);
}

// --- statement kinds --------------------------------------------------------------------

TEST(WriterStmt, ErrorLocationsAndGotos) {
  Written w = write_raw(
      "void errorFn(void);\n"
      "void f(int x) { if (x) goto ERROR; if (x > 5) goto Error; errorFn(); return;\n"
      "ERROR: x = 1; Error: x = 2; }\n");
  std::vector<std::string> errs = grep(w.rules, "program_node(");
  int n_error = 0;
  for (const std::string& l : errs) n_error += l.find(", error).") != std::string::npos;
  EXPECT_EQ(n_error, 2) << w.rules;
  // No edge leaves an error node.
  for (const std::string& l : errs)
    if (l.find(", error).") != std::string::npos) {
      std::string node = l.substr(13, l.find(',') - 13);
      EXPECT_TRUE(grep(w.rules, "program_edge(" + node + ",").empty()) << node;
    }
}

TEST(WriterStmt, ReturnWritesExitNode) {
  Written w = write_raw("int f(int x) { return x; }\n");
  EXPECT_NE(w.rules.find("program_node('f_0', return('f')).\nproc_of('f_0', 'f').\nnode_location('f_0', 1).\n"
                         "program_node(e_f, exit('f')).\nproc_of(e_f, 'f').\nnode_location(e_f, 1).\n"
                         "program_edge('f_0', e_f).\n"),
            std::string::npos)
      << w.rules;
}

TEST(WriterStmt, EventSetIsACallWhoseEffectIsUnknownUnlessDefined) {
  // Without definition: it may write what its arguments reach, and the path goes on.
  Written w = write_raw("void event_set(int, int, int, int *);\nvoid f(int x) { event_set(1, 2, 3, &x); x = 1; }\n");
  EXPECT_NE(w.rules.find("% undefined callee event_set\nprogram_node('f_0', skip).\nproc_of('f_0', 'f').\n"
                         "node_location('f_0', 2).\nprogram_edge('f_0', 'f_0_ret').\n"
                         "program_node('f_0_ret', trans(t_f_0_ret)).\n"),
            std::string::npos)
      << w.rules;
  EXPECT_EQ(grep(w.rules, "trans(t_f_0_ret, "),
            std::vector<std::string>{"trans(t_f_0_ret, data(_x), data(_x_1), (1=1)). % event_set(1, 2, 3, & x)"});
  EXPECT_EQ(grep(w.rules, "program_edge('f_0_ret', "), std::vector<std::string>{"program_edge('f_0_ret', 'f_1')."});
  EXPECT_THROW(write_raw("void event_set(int, int, int, int);\nvoid f(int x) { event_set(1, 2, 3, x); }\n"),
               frontend::Failure);
  // Defined in the file: an ordinary call.
  w = write_raw("int g;\nvoid event_set(int a, int b, int c, int *v) { g = a; *v = b; }\n"
                "void f(int x) { event_set(1, 2, 3, &x); x = 1; }\n");
  EXPECT_EQ(grep(w.rules, "program_node('f_0', "), std::vector<std::string>{"program_node('f_0', call('event_set', c_f_0))."});
  EXPECT_EQ(grep(w.rules, "local_trans(c_f_0, "),
            std::vector<std::string>{"local_trans(c_f_0, data(_g, _x), data(_g_1, _x_1), (1=1))."});
}

TEST(WriterStmt, CallsThatNeverReturnEndThePath) {
  struct Case {
    const char* decl;
    const char* call;
    bool ends;  // the call's node is a skip node without edges
  };
  const Case cases[] = {
      {"void abort(void);", "abort();", true},
      {"void exit(int);", "exit(x);", true},
      {"void _Exit(int);", "_Exit(x);", true},
      {"void __assert_fail(const char *, const char *, unsigned int, const char *);", "__assert_fail(\"\", \"\", 1u, \"\");",
       true},
      {"__attribute__((noreturn)) void die(int);", "die(x);", true},
      {"_Noreturn void die(int);", "die(x);", true},
      {"void die(int); void die(int) __attribute__((__noreturn__));", "die(x);", true},
      {"void die(int);", "die(x);", false},
      {"int g; void exit(int c) { g = c; }", "exit(x);", false},  // the file says what it does
      {"_Noreturn void die(int c) { while (1); }", "die(x);", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decl);
    Written w = write_raw(std::string(c.decl) + "\nvoid f(int x) {\n" + c.call + " x = 1; }\n");
    std::vector<std::string> node = grep(w.rules, "program_node('f_0', ");
    ASSERT_EQ(node.size(), 1u) << w.rules;
    EXPECT_EQ(node[0] == "program_node('f_0', skip)." && grep(w.rules, "program_edge('f_0', ").empty(), c.ends) << w.rules;
  }
}

TEST(WriterStmt, AssumeDefinedInTheFileIsAnOrdinaryCall) {
  Written w = write_raw("int n;\nvoid assume(int c) { n = n + 1; }\nvoid f(int x) { assume(x > 0 && x < 5); x = 1; }\n");
  std::vector<std::string> calls;
  for (const std::string& l : grep(w.rules, "program_node('f_"))
    if (l.find("call('assume'") != std::string::npos) calls.push_back(l);
  ASSERT_EQ(calls.size(), 1u) << w.rules;
  // Its argument is a value, 1 or 0, computed before the call.
  std::vector<std::string> rule = grep(w.rules, "trans(c_f_");
  ASSERT_EQ(rule.size(), 1u) << w.rules;
  EXPECT_EQ(constraint_of(rule[0]), "_c_1 = _tmp, _n_1=_n") << rule[0];
}

TEST(WriterStmt, PointerCallsThatMayReachAFunctionWithoutDefinition) {
  // One defined candidate beside a function without definition: a call of the defined
  // one, and a branch after which what the other may change is unknown.
  Written w = write_raw("int g;\nvoid ext(void);\nvoid h(void) { g = 1; }\n"
                        "void f(int x) { void (*p)(void) = h; if (x) p = ext; p(); x = 1; }\n");
  std::vector<std::string> calls;
  for (const std::string& l : grep(w.rules, "program_node('f_"))
    if (l.find("call(") != std::string::npos) calls.push_back(l);
  ASSERT_EQ(calls.size(), 1u) << w.rules;
  EXPECT_NE(calls[0].find("call('h', "), std::string::npos) << calls[0];
  std::vector<std::string> unknown = grep(w.rules, "trans(t_f_");
  bool g_unknown = false;
  for (const std::string& l : unknown) g_unknown |= l.find("% (*p)()") != std::string::npos && l.find("_g_1") != std::string::npos;
  EXPECT_TRUE(g_unknown) << w.rules;
  // One that may hold errorFn: an error point reached from the call's point.
  w = write_raw("void errorFn(void);\nvoid h(void) { }\n"
                "void f(int x) { void (*p)(void) = h; if (x) p = errorFn; p(); x = 1; }\n");
  std::vector<std::string> errors;
  for (const std::string& l : grep(w.rules, "program_node('f_"))
    if (l.find(", error).") != std::string::npos) errors.push_back(l.substr(13, l.find(',') - 13));
  ASSERT_EQ(errors.size(), 1u) << w.rules;
  std::vector<std::string> into;
  for (const std::string& l : grep(w.rules, "program_edge("))
    if (l.find(", " + errors[0] + ").") != std::string::npos) into.push_back(l);
  EXPECT_EQ(into.size(), 1u) << w.rules;
  EXPECT_TRUE(grep(w.rules, "program_edge(" + errors[0] + ",").empty()) << w.rules;
}

TEST(WriterFile, GlobalsStartAsInitialisedUnlessTheProgramCallsMain) {
  Written w = write_raw("int g = 3;\nint main(void) { g = g + 1; return g; }\n");
  EXPECT_EQ(grep(w.rules, "trans(t_main, "),
            std::vector<std::string>{"trans(t_main, data(_g, ___retres), data(_g_1, ___retres_1), (_g_1 = 3))."});
  // Entered again from the program, main finds the globals as they are.
  for (const char* call : {"if (g < 5) main();", "int (*p)(void) = main; p();"}) {
    w = write_raw(std::string("int g = 3;\nint main(void) { g = g + 1; ") + call + " return g; }\n");
    EXPECT_EQ(grep(w.rules, "trans(t_main, ").size(), 2u) << w.rules;
    std::vector<std::string> init = grep(w.rules, "trans(t_main, ");
    ASSERT_FALSE(init.empty());
    std::string kept = constraint_of(init.back());
    EXPECT_TRUE(kept.find("_g_1=_g") != std::string::npos && kept.find("_g_1 = 3") == std::string::npos) << kept;
  }
  w = write_raw("int g = 3;\nint main(void);\nint (*gp)(void) = main;\nint main(void) { return g; }\n");
  EXPECT_EQ(grep(w.rules, "trans(t_main, ").size(), 2u) << w.rules;
}

TEST(WriterStmt, BadAssume) {
  try {
    write_raw("void assume();\nvoid f(int x) { assume(x, x); }\n");
    FAIL();
  } catch (const frontend::Failure& e) {
    EXPECT_STREQ(e.what(), "bad assume");
  }
}

TEST(WriterStmt, UpperCaseFunctionNameAndQuotedNames) {
  Written w = write_piped("# 1 \"we'ird\\\\dir.c\"\nint Foo(int x) { x = x + 1; return x; }\n");
  EXPECT_NE(w.rules.find("fundec_src_file('Foo', 'we\\'ird\\\\dir.c')."), std::string::npos) << w.rules;
  EXPECT_NE(w.rules.find("program_node('Foo_0', trans(t_Foo_0))."), std::string::npos);
  EXPECT_NE(w.rules.find("program_node(s_Foo, enter('Foo'))."), std::string::npos);
  EXPECT_NE(w.rules.find("program_node(e_Foo, exit('Foo'))."), std::string::npos);
}

// A name with `$` is written in state variables and plain atoms so that the reader takes
// it, distinct from every other name and version; quoted names keep the C name.
TEST(WriterStmt, DollarNamesInVariablesAndAtoms) {
  Written w = write_piped(
      "int g$ = 1;\n"
      "int a$b(int x$) { int a_Sb = 2, a$_b = 3, a_$b = 4; x$ = x$ + a_Sb + a$_b + a_$b + g$; return x$; }\n");
  EXPECT_NE(w.rules.find("program_node(s_0a_Sb, enter('a$b'))."), std::string::npos) << w.rules;
  EXPECT_NE(w.rules.find("program_node(e_0a_Sb, exit('a$b'))."), std::string::npos);
  EXPECT_NE(w.rules.find("program_node('0a_Sb_0', trans(t_0a_Sb_0))."), std::string::npos);
  EXPECT_NE(w.rules.find("(_0g_S, 'g$'), (_0x_S, 'x$'), (_a_Sb, 'a_Sb'), (_0a_S__b, 'a$_b'), (_0a___Sb, 'a_$b')]"),
            std::string::npos);
  EXPECT_NE(w.rules.find("_0x_S_1 = ((((_0x_S + _a_Sb_1) + _0a_S__b_1) + _0a___Sb_1) + _0g_S), _0a___Sb_1 = 4, _0a_S__b_1 = 3, _a_Sb_1 = 2"), std::string::npos);
  for (const std::string& l : lines_of(w.rules))
    if (!l.empty() && l[0] != '%') {
      std::string facts = l.substr(0, l.find(" % "));
      // Outside quotes, no `$` is left.
      bool quoted = false;
      for (char c : facts) {
        if (c == '\'') quoted = !quoted;
        EXPECT_FALSE(!quoted && c == '$') << l;
      }
    }
  for (const char* a : {"a$b", "a$_b", "a_$b", "$", "$$", "_$", "$_"})
    for (const char* b : {"a$b", "a$_b", "a_$b", "$", "$$", "_$", "$_", "a_Sb", "_S", "a_Sb_1"})
      for (const char* v : {"", "1", "12"})
        if (std::string(a) != b) {
          EXPECT_NE(frontend::mk_data_var(std::string(v), a), frontend::mk_data_var(std::nullopt, b)) << a << " " << b << " " << v;
          EXPECT_NE(frontend::mk_data_var(std::string(v), a), frontend::mk_data_var(std::string("1"), b)) << a << " " << b << " " << v;
        }
}

TEST(WriterStmt, CommentsStayOnOneLine) {
  std::string longexp = "x";
  for (int k = 0; k < 400; ++k) longexp += " + x";
  Written w = write_raw("void f(int x, int y) { y = " + longexp + "; }\n");
  for (const std::string& l : lines_of(w.rules))
    EXPECT_TRUE(l.empty() || l[0] == '%' || l[0] == ':' || l[0] == '\t' || l.back() == '.' ||
                l.find(" % ") != std::string::npos)
        << l.substr(0, 80);
  std::string line = first_trans(w.rules, "trans(t_f_");
  EXPECT_GT(line.size(), 1200u);
}

// --- calls ------------------------------------------------------------------------------

TEST(WriterCall, UndefinedCalleeGivesUnknownResult) {
  Written w = write_raw("int nondet(void);\nvoid f(int x, int y) { x = nondet(); }\n");
  EXPECT_NE(w.rules.find("% undefined callee nondet\nprogram_node('f_0', skip).\nproc_of('f_0', 'f').\n"
                         "node_location('f_0', 2).\nprogram_edge('f_0', 'f_0_ret').\n"
                         "program_node('f_0_ret', trans(t_f_0_ret)).\n"),
            std::string::npos)
      << w.rules;
  EXPECT_NE(w.rules.find("trans(t_f_0_ret, data(_x, _y), data(_x_1, _y), (1=1))."), std::string::npos) << w.rules;
  // Without a result nothing changes.
  w = write_raw("void g(int);\nvoid f(int x) { g(x); }\n");
  EXPECT_NE(w.rules.find("program_node('f_0_ret', skip)."), std::string::npos) << w.rules;
  EXPECT_TRUE(grep(w.rules, "trans(").empty());
}

// What a call leaves unknown in the caller when its effect is not known from a callee's
// body: the post-state of the rule on the line that begins with `rule`.
TEST(WriterCall, WhatACallMayChangeBecomesUnknown) {
  struct Case {
    const char* name;
    const char* code;
    const char* rule;
    const char* pre_post;
  };
  const Case cases[] = {
      {"a function without definition may write every global", "int g, h; void ext(void);\nvoid f(int x) { ext(); }\n",
       "trans(t_f_0_ret,", "data(_g, _h, _x), data(_g_1, _h_1, _x)"},
      {"a nondeterministic value changes only its target",
       "int g; int __VERIFIER_nondet_int(void);\nvoid f(int x) { x = __VERIFIER_nondet_int(); g = x; }\n",
       "trans(t_f_0_ret,", "data(_g, _x), data(_g, _x_1)"},
      {"an allocation changes only its target",
       "int g; void *malloc(unsigned int);\nvoid f(int x) { int *p = &x; p = malloc(4); }\n", "trans(t_f_1_ret,",
       "data(_g, _x, _p), data(_g, _x, _p_1)"},
      {"memset through an address", "void *memset(void *, int, unsigned int);\nvoid f(int x, int y) { memset(&x, 0, 4); }\n",
       "trans(t_f_0_ret,", "data(_x, _y), data(_x_1, _y)"},
      {"what a pointer argument reaches, at any depth",
       "void ext(int **);\nvoid f(int x, int y) { int *p = &x; ext(&p); }\n", "trans(t_f_1_ret,",
       "data(_x, _y, _p), data(_x_1, _y, _p_1)"},
      // A result stored through a pointer goes to a temporary first; the store after the
      // call makes what the pointer reaches unknown.
      {"a nondeterministic value stored through a pointer",
       "int __VERIFIER_nondet_int(void);\nvoid f(int x, int y) { int *p = &x; *p = __VERIFIER_nondet_int(); }\n",
       "trans(t_f_2,", "data(_x, _y, _p, _tmp), data(_x_1, _y, _p, _tmp)"},
      {"the call of a nondeterministic value changes only the temporary",
       "int __VERIFIER_nondet_int(void);\nvoid f(int x, int y) { int *p = &x; *p = __VERIFIER_nondet_int(); }\n",
       "trans(t_f_1_ret,", "data(_x, _y, _p, _tmp), data(_x, _y, _p, _tmp_1)"},
      {"a defined callee's result stored through a pointer",
       "int five(void) { return 5; }\nvoid f(int x, int y) { int *p = &x; *p = five(); }\n", "trans(t_f_2,",
       "data(_x, _y, _p, _tmp), data(_x_1, _y, _p, _tmp)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Written w = write_raw(c.code);
    std::string line = first_trans(w.rules, c.rule);
    EXPECT_NE(line.find(std::string(c.rule) + " " + c.pre_post + ", (1=1))"), std::string::npos) << line << "\n" << w.rules;
  }
}

TEST(WriterCall, InstrumentedPointerFormalsAndResults) {
  Options opt(false, true);
  Written w = write_raw("int get(int *p, int i) { return i; }\nint *id(int *p) { return p; }\n"
                        "void f(int *q, int x) { int *s; x = get(q, 3); s = id(&x); s = id((int *)q); }\n");
  EXPECT_EQ(constraint_of(first_trans(w.rules, "trans(c_f_0,")),
            "_i_1 = 3, _p_null_1 = _q_null, _p_idx_1 = _q_idx, _p_length_1 = _q_length");
  // An address names no instrumentation variables: its three values are unknown.
  EXPECT_EQ(constraint_of(first_trans(w.rules, "trans(c_f_1,")),
            "_p_null_1 = ___non_det3, _p_idx_1 = ___non_det2, _p_length_1 = ___non_det1");
  EXPECT_EQ(constraint_of(first_trans(w.rules, "trans(c_f_2,")), "_p_null_1 = _q_null, _p_idx_1 = _q_idx, _p_length_1 = _q_length");
  EXPECT_EQ(constraint_of(first_trans(w.rules, "trans(r_f_1_ret,")), "_s_null_1 = _p_null, _s_idx_1 = _p_idx, _s_length_1 = _p_length");
  EXPECT_NE(w.rules.find("local_trans(c_f_1, data(_q_length, _q_idx, _q_null, _x, _s_length, _s_idx, _s_null), "
                         "data(_q_length, _q_idx, _q_null, _x_1, _s_length_1, _s_idx_1, _s_null_1), (1=1))."),
            std::string::npos)
      << w.rules;
}

TEST(WriterCall, ParametersReadTheCallersValues) {
  Written w = write_raw("int g(int b, int a) { return a - b; }\nvoid f(int a, int b) { g(a, b); }\n");
  std::string line = first_trans(w.rules, "trans(c_f_0,");
  EXPECT_EQ(constraint_of(line), "_a_1 = _b, _b_1 = _a") << line;
}

TEST(WriterCall, RecursiveCall) {
  Written w = write_raw("void f(int n) { if (n > 0) f(n - 1); }\n");
  std::string line = first_trans(w.rules, "trans(c_f_");
  EXPECT_NE(line.find("data(_n), data(_n_1), (_n_1 = (_n - 1)))"), std::string::npos) << line;
}

TEST(WriterCall, ComparisonArgumentSplitIntoCallRules) {
  Written w = write_raw("void check(int c) { }\nvoid f(int k) { check(k > 0); }\n");
  std::vector<std::string> cs = grep(w.rules, "trans(c_f_0,");
  ASSERT_EQ(cs.size(), 2u) << w.rules;
  EXPECT_EQ(constraint_of(cs[0]), "_c_1 = ___non_det1, ___non_det1 = 1, _k >= 1+ 0");
  EXPECT_EQ(constraint_of(cs[1]), "_c_1 = ___non_det1, ___non_det1 = 0, _k =< 0");
}

TEST(WriterCall, CalleeWithoutStateAndCallWithoutResult) {
  Written w = write_raw("void g(void) { }\nvoid f(int x) { g(); }\n");
  EXPECT_NE(w.rules.find("trans(c_f_0, data(_x), data(_), (1=1)). % \n"), std::string::npos) << w.rules;
  EXPECT_NE(w.rules.find("trans(r_f_0_ret, data(_), data(_x_1), (1=1)). % \n"), std::string::npos);
  EXPECT_NE(w.rules.find("local_trans(c_f_0, data(_x), data(_x), (1=1)).\n"), std::string::npos);
}

TEST(WriterCall, ResultIsConvertedToTheReceivingType) {
  // An int result stored in an unsigned variable is read modulo 2^32.
  Written w = write_raw("int g(int a) { return a; }\nvoid f(unsigned u) { u = g(-1); }\n");
  EXPECT_EQ(constraint_of(first_trans(w.rules, "trans(r_f_0_ret,")), "_u_1 = castSU(_a,4294967296)") << w.rules;
  // The same type: the value as it is.
  w = write_raw("int g(int a) { return a; }\nvoid f(int x) { x = g(-1); }\n");
  EXPECT_EQ(constraint_of(first_trans(w.rules, "trans(r_f_0_ret,")), "_x_1 = _a") << w.rules;
}

TEST(WriterCall, FunctionPointerCandidates) {
  const char* head = "int one(int a) { return a; }\nint two(int a) { return a + 1; }\nint zero(void) { return 0; }\n";
  // One candidate of the right arity.
  Written w = write_raw(std::string(head) + "int f(int x) { int (*p)(int); p = one; x = (*p)(x); return x; }\n");
  EXPECT_EQ(grep(w.rules, "program_node('f_1', call('one', c_f_1)).").size(), 1u) << w.rules;
  // Two candidates: the statement's point is a skip point with a branch into a call site
  // of each, at points numbered on from the function's statements; both return sites
  // lead to the statement's successor.
  w = write_raw(std::string(head) +
                "int f(int x) { int (*p)(int); if (x) p = one; else p = two; x = (*p)(x); return x; }\n");
  EXPECT_EQ(grep(w.rules, "program_node('f_3', skip).").size(), 1u) << w.rules;
  EXPECT_TRUE(grep(w.rules, "program_node('f_3_ret'").empty()) << w.rules;
  std::vector<std::string> sites;
  for (const std::string& l : grep(w.rules, "program_node('f_"))
    if (l.find(", call(") != std::string::npos) sites.push_back(l.substr(13, l.find(',') - 13));
  ASSERT_EQ(sites.size(), 2u) << w.rules;
  for (size_t k = 0; k < 2; ++k) {
    const std::string& n = sites[k];
    EXPECT_EQ(grep(w.rules, "program_node(" + n + ", call('" + (k ? "two" : "one") + "', c_").size(), 1u) << w.rules;
    EXPECT_EQ(grep(w.rules, "program_edge('f_3', " + n + ").").size(), 1u) << w.rules;
    EXPECT_EQ(grep(w.rules, "program_edge(" + n.substr(0, n.size() - 1) + "_ret', 'f_4').").size(), 1u) << w.rules;
    EXPECT_EQ(grep(w.rules, "trans(r_" + n.substr(1, n.size() - 2) + "_ret, ").size(), 1u) << w.rules;
  }
  // Candidates that write through their pointer argument: each call site's frame makes
  // what the argument reaches unknown.
  w = write_raw("void a1(int *q) { *q = 1; }\nvoid a2(int *q) { *q = 2; }\n"
                "void f(int x, int y, int c) { void (*fp)(int *); if (c) fp = a1; else fp = a2; fp(&x); }\n");
  std::vector<std::string> frames = grep(w.rules, "local_trans(c_f_");
  ASSERT_EQ(frames.size(), 2u) << w.rules;
  for (const std::string& l : frames)
    EXPECT_NE(l.find("data(_x, _y, _c, _fp), data(_x_1, _y, _c, _fp), (1=1))"), std::string::npos) << l;
  // Only a candidate of another arity: followed all the same, without a note.
  w = write_raw(std::string(head) + "int f(int x) { int (*p)(int); p = (int (*)(int)) zero; x = (*p)(x); return x; }\n");
  EXPECT_EQ(w.notes, "");
  EXPECT_EQ(grep(w.rules, "program_node('f_1', call('zero', c_f_1)).").size(), 1u) << w.rules;
}

// A call whose arguments do not match the callee's formals (an old-style definition, a
// pointer of another function type, a variadic function) pairs them in order, directly
// and through pointers, with the summaries computed or not: an argument beyond the
// formals is dropped, a formal without an argument is unknown at the entry (it stands
// in the callee's tuple and no text binds it), and a callee that returns no value leaves
// the result unknown. Each case: the call's code in f(int x), the callee, the call rule's
// constraint and the frame rule of f (data(_x) before the call).
TEST(WriterCall, ArgumentsPairedWithTheFormalsTheyMeet) {
  const std::string head =
      "int g;\nvoid vf(int n, ...) { g = n; }\nvoid two(int n, int m) { g = m; }\nvoid old() { g = 1; }\n"
      "int kr(a, b) int a; int b; { return a + b; }\nvoid none(int n) { g = n; }\n";
  struct Case {
    const char* body;  // of f(int x)
    const char* callee;
    const char* constraint;  // of the call rule into the callee
    const char* frame;       // f's tuple after the call in the frame rule
  } cases[] = {
      {"vf(x, 2);", "vf", "_n_1 = _x, _g_1=_g", "data(_g_1, _x)"},
      {"void (*fp)(int, ...) = vf; fp(x, 2);", "vf", "_n_1 = _x, _g_1=_g", "data(_g_1, _x, _fp)"},
      {"old(x, 2);", "old", "_g_1=_g", "data(_g_1, _x)"},
      {"x = kr(x);", "kr", "_a_1 = _x", "data(_x_1)"},
      {"x = kr(x, 2, 3);", "kr", "_b_1 = 2, _a_1 = _x", "data(_x_1)"},
      {"void (*fp)(int) = (void (*)(int)) two; fp(x);", "two", "_n_1 = _x, _g_1=_g", "data(_g_1, _x, _fp)"},
      {"int (*fp)(int) = (int (*)(int)) none; x = fp(x);", "none", "_n_1 = _x, _g_1=_g", "data(_g_1, _x_1, _fp)"},
  };
  for (const Case& c : cases) {
    for (bool piped : {false, true}) {
      std::string code = head + "void f(int x) { " + c.body + " }\n";
      Written w = piped ? write_piped(code) : write_raw(code);
      std::vector<std::string> sites;
      for (const std::string& l : grep(w.rules, "program_node('f_"))
        if (l.find(std::string(", call('") + c.callee + "', c_") != std::string::npos) sites.push_back(l);
      ASSERT_EQ(sites.size(), 1u) << c.body << "\n" << w.rules;
      std::string node = sites[0].substr(14, sites[0].find('\'', 14) - 14);
      EXPECT_EQ(constraint_of(first_trans(w.rules, "trans(c_" + node + ",")), c.constraint) << c.body << "\n" << w.rules;
      std::string frame = grep(w.rules, "local_trans(c_" + node + ",").at(0);
      EXPECT_NE(frame.find(std::string(", ") + c.frame + ", (1=1))."), std::string::npos) << c.body << "\n" << frame;
      EXPECT_EQ(w.notes, "") << c.body;
    }
  }
}

TEST(WriterCall, AddressTakenCallerVariablesMayChangeInTheCall) {
  Written w = write_raw("void set(int *p) { *p = 1; }\nvoid f(int x, int y) { set(&x); }\n");
  EXPECT_NE(w.rules.find("local_trans(c_f_0, data(_x, _y), data(_x_1, _y), (1=1))."), std::string::npos) << w.rules;
}

}  // namespace
