// Whole blocks of the rule file, line by line: a function with a condition and a return,
// a run of assignments, a call with parameters, a result and a written global.
#include "writer_util.h"

#include "frontend/Failure.h"

#include <gtest/gtest.h>

using namespace writer_test;

namespace {

const char* kHeader =
    ":- multifile\n"
    "\tvar2names/2, program_node/2, node_location/2,\n"
    "\ttrans/4, local_trans/4,\n"
    "\ttrans_preds/3, program_edge/2, proc_of/2, fundec_src_file/2.\n"
    "\n";

// Writes clamp through the whole pipe and compares every byte. The if becomes two guarded trans
// nodes leaving clamp_0, one per branch, and a < 0 is written as _a +1 =< 0. Only the true branch,
// clamp_4, leads to the assignment node clamp_1. The false branch, clamp_5, goes straight to the
// return node clamp_2.
TEST(WriterGolden, ClampBlockLineByLine) {
  Written w = write_piped("int clamp(int a)\n{ if (a < 0) a = 0;\n  return a;\n}\n");
  std::string expected = std::string(kHeader) +
                         "% globals: \n"
                         "% init: \n"
                         "\n"
                         "%\n"
                         "% function clamp\n"
                         "% locals: \n"
                         "% formals: a\n"
                         "fundec_src_file('clamp', 'x.c').\n"
                         "var2names(p('clamp', data(_a)), [(_a, 'a')]).\n"
                         "trans_preds(p('clamp', data(_a)), p('clamp', data(_a_1)), [_a_1=_a]).\n"
                         "program_node(s_clamp, enter('clamp')).\n"
                         "proc_of(s_clamp, 'clamp').\n"
                         "node_location(s_clamp, 1).\n"
                         "program_edge(s_clamp, 'clamp_0').\n"
                         "\n"
                         "% print_stmt: clamp_0\n"
                         "program_node('clamp_0', skip).\n"
                         "proc_of('clamp_0', 'clamp').\n"
                         "node_location('clamp_0', 2).\n"
                         "program_node('clamp_4', trans(a_clamp_4)).\n"
                         "proc_of('clamp_4', 'clamp').\n"
                         "node_location('clamp_4', 2).\n"
                         "trans(a_clamp_4, data(_a), data(_a), (_a +1 =< 0)). % a < 0\n"
                         "program_edge('clamp_0', 'clamp_4').\n"
                         "program_edge('clamp_4', 'clamp_1').\n"
                         "program_node('clamp_5', trans(a_clamp_5)).\n"
                         "proc_of('clamp_5', 'clamp').\n"
                         "node_location('clamp_5', 2).\n"
                         "trans(a_clamp_5, data(_a), data(_a), (_a >= 0)). % a >= 0\n"
                         "program_edge('clamp_0', 'clamp_5').\n"
                         "program_edge('clamp_5', 'clamp_2').\n"
                         "\n"
                         "% print_stmt: clamp_1\n"
                         "program_node('clamp_1', trans(t_clamp_1)).\n"
                         "proc_of('clamp_1', 'clamp').\n"
                         "node_location('clamp_1', 2).\n"
                         "trans(t_clamp_1, data(_a), data(_a_1), (_a_1 = 0)). % a = 0\n"
                         "program_edge('clamp_1', 'clamp_2').\n"
                         "\n"
                         "% print_stmt: clamp_2\n"
                         "program_node('clamp_2', return('clamp')).\n"
                         "proc_of('clamp_2', 'clamp').\n"
                         "node_location('clamp_2', 3).\n"
                         "program_node(e_clamp, exit('clamp')).\n"
                         "proc_of(e_clamp, 'clamp').\n"
                         "node_location(e_clamp, 3).\n"
                         "program_edge('clamp_2', e_clamp).\n";
  // Whole-string equality, so any change in the order of emitted facts or in spacing inside a
  // trans fails here.
  EXPECT_EQ(w.rules, expected);
}

// The first instruction statement of f, parsed without the passes, renumbered as n.
struct OneStmt {
  // f and fd are both kept so that print_one can build FilterGlobals from the file and the locals
  // from the function of the same parse.
  cil::FilePtr f;
  cil::FundecPtr fd;
  cil::StmtPtr s;
};

// If no statement holds instructions, r.s stays null, which the tests check before use.
OneStmt first_instr_stmt(const std::string& code, int n) {
  OneStmt r;
  r.f = cil::Frontc::parseString(code, "x.c");
  r.fd = cil::fundecsOf(*r.f).front();
  // Passing false here still fills sallstmts, which the loop below scans in order and stops at the
  // first match.
  cil::computeCFGInfo(*r.fd, false);
  for (const cil::StmtPtr& s : r.fd->sallstmts)
    if (s->skind == cil::StmtKind::Instr && !s->instrs.empty()) {
      // The statement is copied so that renumbering and dropping successors leave the function's
      // own statement as it was.
      r.s = std::make_shared<cil::stmt>(*s);
      // n becomes the node suffix: with n = 3 and the name "main", print_stmt names the node
      // 'main_3'.
      r.s->sid = n;
      // With no successors, print_stmt writes no program_edge lines, so the expected output has
      // none.
      r.s->succs.clear();
      break;
    }
  return r;
}

// FilterGlobals is only initialised here, without analyze, and the data tuple is built from the
// locals alone, so x, y and z are the only variables in it.
std::string print_one(const OneStmt& o, const std::string& fname) {
  // The counter is reset first so output does not depend on which tests ran before.
  frontend::reset_non_det_counter();
  frontend::FilterGlobals fg;
  fg.init(*o.f);
  std::ostringstream out, notes;
  frontend::WriterCtx ctx{out, notes, fg, frontend::fundecs_of_file(*o.f)};
  std::vector<cil::VarinfoPtr> vars = o.fd->slocals;
  // Node and procedure names come from fname, not from the parsed function, which is why f prints
  // as 'main'.
  frontend::print_stmt(ctx, vars, fname, frontend::mk_data(vars), *o.s);
  return out.str();
}

// The three assignments land in one statement holding three instructions, as the test below
// asserts.
const char* kThree = "void f(void) { int x, y, z; x = x + 1; y = x; x = y * 2; }\n";

// The assignments chain through fresh names: x = x + 1 gives _x_1, y = x gives _y_1 = _x_1, and x
// = y * 2 gives _x_2. The conjuncts are listed from the last assignment back to the first. The
// untouched z keeps _z in the output tuple. The comment joins the source text with "; ".
TEST(WriterGolden, RunOfThreeAssignments) {
  OneStmt o = first_instr_stmt(kThree, 3);
  ASSERT_TRUE(o.s);
  ASSERT_EQ(o.s->instrs.size(), 3u);
  std::vector<std::string> expected = {
      "",
      "% print_stmt: main_3",
      "program_node('main_3', trans(t_main_3)).",
      "proc_of('main_3', 'main').",
      "node_location('main_3', 1).",
      "trans(t_main_3, data(_x, _y, _z), data(_x_2, _y_1, _z), (_x_2 = (_y_1 * 2), _y_1 = _x_1, _x_1 = (_x + 1))). "
      "% x = x + 1; y = x; x = y * 2",
  };
  EXPECT_EQ(lines_of(print_one(o, "main")), expected);
}

// With opt constructed as (true, false), the result differs from the previous test only in z. It
// becomes _z_1, and the identity _z_1=_z is appended.
TEST(WriterGolden, RunOfThreeAssignmentsWithIdentityUpdates) {
  Options opt(true, false);
  OneStmt o = first_instr_stmt(kThree, 3);
  std::string rules = print_one(o, "main");
  // A substring search is used, and on failure the full output is streamed so the difference can
  // be seen.
  EXPECT_NE(rules.find("trans(t_main_3, data(_x, _y, _z), data(_x_2, _y_1, _z_1), (_x_2 = (_y_1 * 2), _y_1 = _x_1, "
                       "_x_1 = (_x + 1), _z_1=_z)). % x = x + 1; y = x; x = y * 2\n"),
            std::string::npos)
      << rules;
}

// Runs the passes in pipe order: CFG numbering, pointer analysis, then FilterGlobals init and
// analyze, so that fundec_vars gives main the tuple data(_g, _x). The call trans binds the formal
// a to 2 and passes g through unchanged. The return trans assigns x from g, the value inc returns,
// and local_trans relates the caller's tuple across the call with only 1=1.
TEST(WriterGolden, CallOfIncWithResultAndWrittenGlobal) {
  // inc, as the passes leave it: one assignment and the return of g.
  cil::FilePtr f = cil::Frontc::parseString(
      "int g;\nint inc(int a) { g = g + a; return g; }\nvoid main(void) { int x; x = inc(2); }\n", "x.c");
  for (const cil::FundecPtr& fd : cil::fundecsOf(*f)) cil::computeCFGInfo(*fd, false);
  std::ostringstream log;
  cil::Ptranal::analyze_file(*f);
  cil::Ptranal::compute_results(false, log);
  frontend::FilterGlobals fg;
  fg.init(*f);
  fg.analyze(*f, log);
  frontend::reset_non_det_counter();
  std::ostringstream out, notes;
  frontend::WriterCtx ctx{out, notes, fg, frontend::fundecs_of_file(*f)};
  // main is defined last yet comes first, the same order the writer uses when it emits functions.
  cil::FundecPtr mainf = ctx.fundecs.front();
  ASSERT_EQ(mainf->svar->vname, "main");
  std::vector<cil::VarinfoPtr> vars = frontend::fundec_vars(fg, *mainf);
  const cil::instr* call = nullptr;
  // The last Call instruction found wins; main has just one.
  for (const cil::StmtPtr& s : mainf->sallstmts)
    for (const cil::InstrPtr& i : s->instrs)
      if (i->kind == cil::InstrKind::Call) call = i.get();
  ASSERT_TRUE(call);
  // The call and return node names are supplied by the caller, not derived from the statement.
  frontend::print_call_site(ctx, call->loc, "main", vars, call->args, call->lv, "main_2", "main_2_ret", "inc");
  std::vector<std::string> ls = lines_of(out.str());
  std::vector<std::string> expected = {
      "program_node('main_2', call('inc', c_main_2)).",
      "proc_of('main_2', 'main').",
      "node_location('main_2', 3).",
      "program_node('main_2_ret', return('inc', r_main_2_ret)).",
      "proc_of('main_2_ret', 'main').",
      "node_location('main_2_ret', 3).",
      "program_edge('main_2', 'main_2_ret').",
      "trans(c_main_2, data(_g, _x), data(_g_1, _a_1), (_a_1 = 2, _g_1=_g)). % a = 2",
      "trans(r_main_2_ret, data(_g, _a), data(_g_1, _x_1), (_x_1 = _g, _g_1=_g)). % x = g",
      "local_trans(c_main_2, data(_g, _x), data(_g_1, _x_1), (1=1)).",
  };
  EXPECT_EQ(ls, expected);
}

// Both the globals list and the init list come out in reverse declaration order. arr is listed but
// gets no init entry.
TEST(WriterGolden, FileWithoutFunctions) {
  Written w = write_piped("int g = 3;\nint h = -1;\nint arr[2] = {1, 2};\n");
  EXPECT_EQ(w.rules, std::string(kHeader) + "% globals: arr, h, g\n% init: _h_1 = -1, _g_1 = 3\n");
}

TEST(WriterGolden, GlobalsWithoutInitialiserStartAtZero) {
  // The extern e, the struct s and the array a get no init entry, while g and p start at 0.
  // substr(11) drops "% globals: " so the globals order is taken from the output itself, and only
  // the init line is checked exactly. The repeated g appears once.
  Written w = write_piped("extern int e;\nint g;\nint h = 1;\nint *p;\nstruct { int f; } s;\nint a[3];\nint g;\n");
  EXPECT_EQ(w.rules, std::string(kHeader) + "% globals: " + (grep(w.rules, "% globals: ").front().substr(11)) +
                         "\n% init: _g_1 = 0, _p_1 = 0, _h_1 = 1\n");
  // A tentative definition completed later takes the later value only.
  w = write_piped("int g;\nint g = 4;\n");
  // grep returns the matching lines, so exactly one init line is expected.
  EXPECT_EQ(grep(w.rules, "% init: "), std::vector<std::string>{"% init: _g_1 = 4"});
}

TEST(WriterGolden, MainInitialisesGlobals) {
  // Only main gets a d_main node between its entry and main_0; its trans assigns every global its
  // initial value. other enters other_0 directly.
  Written w = write_piped("int g = 3;\nint other(void) { return g; }\nint main(void) { return g + other(); }\n");
  const std::string& r = w.rules;
  EXPECT_NE(r.find("program_edge(s_main, d_main).\n"
                   "program_node(d_main, trans(t_main)).\n"
                   "proc_of(d_main, 'main').\n"
                   "node_location(d_main, 3).\n"
                   "trans(t_main, data(_g, "),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("(_g_1 = 3)).\nprogram_edge(d_main, 'main_0').\n"), std::string::npos) << r;
  // One d_ node in the whole file means no other function initialises globals.
  EXPECT_EQ(grep(r, "program_node(d_").size(), 1u);
  EXPECT_NE(r.find("program_edge(s_other, 'other_0')."), std::string::npos);
  // The function defined last is written first.
  EXPECT_LT(r.find("% function main"), r.find("% function other"));
}

// Each call must throw frontend::Failure with the exact message. Without computeCFGInfo there is
// no statement numbering. Once the function is numbered, the empty body is rejected next.
TEST(WriterGolden, FailuresOfTheWriter) {
  cil::FilePtr f = cil::Frontc::parseString("void f(void) { }\n", "x.c");
  frontend::FilterGlobals fg;
  fg.init(*f);
  std::ostringstream out, notes;
  try {
    frontend::fprint_file(out, *f, fg, notes);
    FAIL() << "no failure without numbering";
  } catch (const frontend::Failure& e) {
    EXPECT_STREQ(e.what(), "print_intra_graph: missing smaxstmtid");
  }
  cil::computeCFGInfo(*cil::fundecsOf(*f).front(), false);
  try {
    frontend::fprint_file(out, *f, fg, notes);
    FAIL() << "no failure for an empty body";
  } catch (const frontend::Failure& e) {
    EXPECT_STREQ(e.what(), "print_enter_site: empty fundec f");
  }
}

}  // namespace
