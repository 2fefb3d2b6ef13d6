// The statement-shaping passes: asm removal, call splitting, empty-statement removal,
// removal of unused locals, and the statement shape the whole pipeline leaves.
#include "frontend/Failure.h"
#include "frontend/FilterGlobals.h"
#include "frontend/Pipeline.h"
#include "frontend/Simplify.h"
#include "frontend/SplitSetCallBlock.h"
#include "passes_util.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace frontend;
using namespace passes_test;

namespace {

// Each call makes a new non-global int variable.
cil::VarinfoPtr ivar(const std::string& n) { return cil::makeVarinfo(false, n, cil::intType); }
cil::InstrPtr set(const std::string& n) { return cil::Set(cil::var(ivar(n)), cil::integer(1), cil::locUnknown); }
// Declares a new global function of type int(void) on each call. The call has no arguments, and
// its result is not stored because the lvalue is null.
cil::InstrPtr call(const std::string& fn) {
  auto f = cil::makeGlobalVar(fn, cil::TFun(cil::intType, std::vector<cil::funarg>{}, false));
  return cil::Call(nullptr, cil::evar(f), {}, cil::locUnknown);
}
cil::InstrPtr asm_instr() { return cil::Asm({}, {"nop"}, {}, {}, {}, cil::locUnknown); }

// The instructions' kinds as letters: s assignment, c call, a assembly.
std::string shape(const std::vector<cil::InstrPtr>& is) {
  std::string r;
  // Any kind other than assignment or call prints as 'a', so the shapes here assume only assembly
  // is left.
  for (auto& i : is) r += i->kind == cil::InstrKind::Set ? 's' : i->kind == cil::InstrKind::Call ? 'c' : 'a';
  return r;
}

std::vector<cil::InstrPtr> from_shape(const std::string& s) {
  std::vector<cil::InstrPtr> r;
  int k = 0;
  // Any letter other than 's' or 'c' becomes assembly. Each assignment gets its own variable: v0,
  // v1 and so on.
  for (char ch : s) r.push_back(ch == 's' ? set("v" + std::to_string(k++)) : ch == 'c' ? call("f") : asm_instr());
  return r;
}

TEST(PartitionInstrs, GroupsRunsOfAssignmentsAndSingleCalls) {
  struct Case {
    std::string in;
    std::vector<std::string> groups;
  };
  // Consecutive assignments share a group, while each call is a group of its own. "sscscc" gives
  // ss, c, s, c, c, and an empty list gives no groups.
  const std::vector<Case> cases = {
      {"sscscc", {"ss", "c", "s", "c", "c"}},
      {"sss", {"sss"}},
      {"c", {"c"}},
      {"cc", {"c", "c"}},
      {"csc", {"c", "s", "c"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (auto& g : partition_instrs(from_shape(c.in))) got.push_back(shape(g));
    EXPECT_EQ(got, c.groups) << c.in;
  }
  // The groups keep the instruction objects, in order.
  auto is = from_shape("scs");
  auto gs = partition_instrs(is);
  ASSERT_EQ(gs.size(), 3u);
  // Pointer equality: the groups hold the same instruction objects, not copies.
  EXPECT_EQ(gs[0][0], is[0]);
  EXPECT_EQ(gs[2][0], is[2]);
}

TEST(PartitionInstrs, AssemblyIsAFailureNamingTheRoutine) {
  try {
    partition_instrs(from_shape("sa"));
    FAIL() << "no failure";
  } catch (const Failure& e) {
    // An rfind from position 0 that returns 0 is a starts-with test on the failure message.
    EXPECT_EQ(std::string(e.what()).rfind("partition_instrs: unknown instruction\n", 0), 0u);
  }
}

TEST(SplitSetCall, TheStatementKeepsItsLabelsAndTheFirstGroup) {
  // "sscsc" splits into four groups. The original statement keeps the first group and the label.
  // The other three become new unlabelled statements placed right after it, ahead of the
  // statements that followed, which gives six statements in all.
  auto s = cil::mkInstrStmt(from_shape("sscsc"));
  s->labels.push_back(cil::label{cil::LabelKind::Label, "L", nullptr, cil::locUnknown, true});
  auto other = cil::mkReturn(nullptr, cil::locUnknown);
  auto empty = cil::mkInstrStmt({});
  auto b = cil::mkBlock({s, empty, other});
  split_set_call_in_block(*b);
  ASSERT_EQ(b->bstmts.size(), 6u);
  EXPECT_EQ(b->bstmts[0], s);
  EXPECT_EQ(shape(s->instrs), "ss");
  EXPECT_EQ(s->labels.size(), 1u);
  EXPECT_EQ(shape(b->bstmts[1]->instrs), "c");
  EXPECT_EQ(shape(b->bstmts[2]->instrs), "s");
  EXPECT_EQ(shape(b->bstmts[3]->instrs), "c");
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(b->bstmts[k]->labels.empty());
  EXPECT_EQ(b->bstmts[4], empty);
  EXPECT_EQ(b->bstmts[5], other);
}

TEST(SplitSetCall, NestedBlocksAreSplitByTheVisitor) {
  auto f = parse("int f(void); int g;\nint main(void) { if (g) { g = f(); g = f(); } return 0; }\n");
  splitSetCallVisitor v;
  cil::visitCilFileSameGlobals(v, *f);
  // The calls are inside the if's inner block, so this confirms that the visitor reaches nested
  // blocks.
  walk(find_fun(*f, "main")->sbody, [](const cil::StmtPtr& s) {
    if (s->skind != cil::StmtKind::Instr) return;
    int calls = 0;
    for (auto& i : s->instrs) calls += i->kind == cil::InstrKind::Call;
    EXPECT_TRUE(calls == 0 || s->instrs.size() == 1) << cil::d_stmt(s);
  });
}

TEST(SplitSetCall, AResultGoingElsewhereThanAVariableIsStoredAfterTheCall) {
  struct Case {
    const char* code;  // main's statement
    const char* want;  // main's instructions after the pass, one statement per line
    const char* tmp;   // the type of the temporary made, or "" for none
  };
  const Case cases[] = {
      {"x = f();", "x=f();", ""},
      {"*p = f();", "tmp=f();\n*p=tmp;", "int"},
      {"s.a = f();", "tmp=f();\ns.a=tmp;", "int"},
      {"q->a = f(); x = 2;", "tmp=f();\nq->a=tmp;x=2;", "int"},
      {"a[x] = f();", "tmp=f();\na[x]=tmp;", "int"},
      {"c = f();", "c=(char)f();", ""},
      {"*pc = f();", "tmp=(char)f();\n*pc=tmp;", "char"},
      {"f();", "f();", ""},
  };
  for (const Case& c : cases) {
    // The declarations provide one lvalue of each shape: a plain variable, a store through a
    // pointer, a field, a field through a pointer, an index, and char targets that need a
    // conversion.
    auto f = parse(std::string("struct S { int a; } s, *q; int x, *p, a[3]; char c, *pc; int f(void);\n"
                               "int main(void) { ") +
                   c.code + " return 0; }\n");
    splitSetCallVisitor v;
    cil::visitCilFileSameGlobals(v, *f);
    auto main = find_fun(*f, "main");
    std::string got;
    // Instructions of one statement are joined directly and statements are separated by a newline,
    // so "q->a=tmp;x=2;" shows the store sharing a statement with the next assignment. Empty
    // statements are skipped.
    walk(main->sbody, [&](const cil::StmtPtr& s) {
      if (s->skind != cil::StmtKind::Instr || s->instrs.empty()) return;
      if (!got.empty()) got += "\n";
      for (auto& i : s->instrs) got += squash(cil::d_instr(i));
    });
    EXPECT_EQ(got, c.want) << c.code;
    std::string tmp;
    // The type of the last local named tmp is kept. The result stays empty when no temporary was
    // made.
    for (auto& l : main->slocals)
      if (l->vname == "tmp") tmp = squash(cil::d_type(l->vtype));
    EXPECT_EQ(tmp, c.tmp) << c.code;
  }
}

TEST(RmAsm, AssemblyGoesAndItsStatementStays) {
  auto f = parse("int x;\nint main(void) { x = 1; __asm__(\"nop\"); return x; }\n");
  auto main = find_fun(*f, "main");
  int before = count_kind(main->sbody, cil::StmtKind::Instr);
  rmAsmVisitor v;
  cil::visitCilFileSameGlobals(v, *f);
  for (auto& i : all_instrs(main->sbody)) EXPECT_NE(i->kind, cil::InstrKind::Asm);
  // The number of instruction statements is unchanged, so the assembly leaves its statement empty
  // rather than deleting it.
  EXPECT_EQ(count_kind(main->sbody, cil::StmtKind::Instr), before);
}

TEST(RmAsm, OutputsAndMemoryBecomeCallsOfAFunctionWithoutDefinition) {
  struct Case {
    const char* code;  // main's assembly
    const char* want;  // main's instructions after the pass
  };
  // "x=1;" is main's preceding assignment. Plain assembly disappears, and a memory clobber becomes
  // an argumentless call. Each output becomes an assignment from a call that takes every input, so
  // two outputs give two calls that both take (y,p).
  const Case cases[] = {
      {"__asm__(\"nop\");", "x=1;"},
      {"__asm__ volatile(\"\" : : : \"memory\");", "x=1;__inline_asm();"},
      {"__asm__(\"movl %1, %0\" : \"=r\"(x) : \"r\"(y));", "x=1;x=__inline_asm(y);"},
      {"__asm__(\"\" : \"=r\"(x), \"=m\"(*p) : \"r\"(y), \"r\"(p));", "x=1;x=__inline_asm(y,p);*p=__inline_asm(y,p);"},
      {"__asm__(\"\" : : \"r\"(p));", "x=1;__inline_asm(p);"},
  };
  for (const Case& c : cases) {
    auto f = parse(std::string("int x, y, *p;\nint main(void) { x = 1; ") + c.code + " return x; }\n");
    rmAsmVisitor v;
    cil::visitCilFileSameGlobals(v, *f);
    std::string got;
    for (auto& i : all_instrs(find_fun(*f, "main")->sbody)) got += squash(cil::d_instr(i));
    EXPECT_EQ(got, c.want) << c.code;
  }
}

TEST(RmEmptyStmts, OnlyUnlabelledEmptyInstructionStatementsGo) {
  auto empty = cil::mkInstrStmt({});
  auto labelled = cil::mkInstrStmt({});
  labelled->labels.push_back(cil::label{cil::LabelKind::Label, "L", nullptr, cil::locUnknown, true});
  auto nonempty = cil::mkInstrStmt(from_shape("s"));
  auto inner_empty = cil::mkInstrStmt({});
  auto loop = cil::mkLoop(cil::mkBlock({inner_empty, cil::mkBreak(cil::locUnknown)}), cil::locUnknown);
  auto ret = cil::mkReturn(nullptr, cil::locUnknown);
  auto fd = cil::emptyFunction("h");
  // Two unlabelled empty statements stand at the top level, and a third is inside the loop body.
  fd->sbody = cil::mkBlock({empty, labelled, nonempty, loop, cil::mkInstrStmt({}), ret});
  rmEmptyStmts v;
  cil::visitCilFunction(v, fd);
  // All three unlabelled empty statements go, including the nested one, and order is kept. The
  // labelled empty statement stays.
  std::vector<cil::StmtPtr> want = {labelled, nonempty, loop, ret};
  EXPECT_EQ(fd->sbody->bstmts, want);
  ASSERT_EQ(loop->b1->bstmts.size(), 1u);
  EXPECT_EQ(loop->b1->bstmts[0]->skind, cil::StmtKind::Break);
}

TEST(RmEmptyStmts, AssemblyOnlyStatementsGoUnlessLabelled) {
  // After rmAsm, both assembly statements are empty. Only the one labelled L stays, because the
  // goto jumps to it.
  auto f = parse("int x;\nint main(void) { x = 0; __asm__(\"nop\"); L: __asm__(\"nop\"); if (x < 3) { x = x + 1; goto L; } return x; }\n");
  auto main = find_fun(*f, "main");
  rmAsmVisitor a;
  cil::visitCilFileSameGlobals(a, *f);
  rmEmptyStmts e;
  cil::visitCilFileSameGlobals(e, *f);
  int empty_unlabelled = 0, empty_labelled = 0;
  walk(main->sbody, [&](const cil::StmtPtr& s) {
    if (s->skind != cil::StmtKind::Instr || !s->instrs.empty()) return;
    (s->labels.empty() ? empty_unlabelled : empty_labelled)++;
  });
  EXPECT_EQ(empty_unlabelled, 0);
  EXPECT_EQ(empty_labelled, 1);
  // The jump still has its target in the body.
  bool target_in_body = false;
  cil::stmt* target = nullptr;
  walk(main->sbody, [&](const cil::StmtPtr& s) {
    if (s->skind == cil::StmtKind::Goto) target = s->target;
  });
  // Compares the goto's raw target pointer with every statement, so a removed target would leave
  // this false.
  walk(main->sbody, [&](const cil::StmtPtr& s) { target_in_body |= s.get() == target; });
  EXPECT_TRUE(target_in_body);
}

TEST(FilterLocals, DropsUnmentionedLocalsAndKeepsAssignedOnes) {
  // A local is kept if it is mentioned anywhere, even if it is only assigned or only used inside
  // the loop. Only unused goes, and the remaining locals keep their declared order.
  auto f = parse(
      "int main(void) {\n"
      "  int unused; int assigned; int read; int nested; int r;\n"
      "  assigned = 1;\n"
      "  r = read;\n"
      "  while (r) { nested = 2; r = r - 1; }\n"
      "  return r;\n"
      "}\n");
  auto main = find_fun(*f, "main");
  filter_locals(*main);
  std::vector<std::string> names;
  for (auto& v : main->slocals) names.push_back(v->vname);
  EXPECT_EQ(names, (std::vector<std::string>{"assigned", "read", "nested", "r"}));
}

TEST(FilterLocals, FormalsAreNotTouched) {
  // c goes because it is never mentioned. The two formals stay even though the body never uses
  // them.
  auto f = parse("int g(int a, int b) { int c; return 0; }\n");
  auto g = find_fun(*f, "g");
  filter_locals(*g);
  EXPECT_EQ(g->sformals.size(), 2u);
  EXPECT_TRUE(g->slocals.empty());
}

// After the pipeline every function has one return, statements numbered from 0 in
// pre-order, each call alone in its statement, and no empty unlabelled statement.
TEST(Pipeline, NumberingAndOneReturnPerFunction) {
  auto f = parse(
      "int g;\n"
      "int f(int a) { if (a > 0) return 1; if (a < -5) return 2; return 3; }\n"
      "int main(void) {\n"
      "  int x = 0; int y;\n"
      "  while (x < 10) { x = x + f(x); y = f(x); if (y) break; }\n"
      "  switch (x) { case 1: g = 1; break; default: g = 2; }\n"
      "  return g;\n"
      "}\n");
  FilterGlobals fg;
  std::ostringstream out;
  preprocess_file(*f, false, fg, out);
  for (const char* name : {"f", "main"}) {
    SCOPED_TRACE(name);
    auto fd = find_fun(*f, name);
    ASSERT_TRUE(fd);
    EXPECT_EQ(count_kind(fd->sbody, cil::StmtKind::Return), 1);
    std::vector<int> sids;
    walk(fd->sbody, [&](const cil::StmtPtr& s) {
      sids.push_back(s->sid);
      if (s->skind == cil::StmtKind::Instr) {
        EXPECT_FALSE(s->instrs.empty() && s->labels.empty());
        int calls = 0;
        for (auto& i : s->instrs) calls += i->kind == cil::InstrKind::Call;
        EXPECT_TRUE(calls == 0 || s->instrs.size() == 1);
      }
      EXPECT_NE(s->skind, cil::StmtKind::Switch);
      EXPECT_NE(s->skind, cil::StmtKind::Break);
    });
    // Ids follow the pre-order walk, 0, 1, 2 and so on. smaxstmtid equals the statement count, one
    // past the last id, and sallstmts holds each statement once.
    for (size_t k = 0; k < sids.size(); ++k) EXPECT_EQ(sids[k], (int)k);
    ASSERT_TRUE(fd->smaxstmtid.has_value());
    EXPECT_EQ(*fd->smaxstmtid, (int)sids.size());
    EXPECT_EQ(fd->sallstmts.size(), sids.size());
  }
  // preprocess_file also writes progress text to the stream. These two headings must appear in it.
  EXPECT_NE(out.str().find("Computing points-to sets"), std::string::npos);
  EXPECT_NE(out.str().find("\nRead Global variables per function:\n"), std::string::npos);
}

}  // namespace
