// CFG preparation, statement numbering with successors and predecessors, and one
// return per function.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/frontend/cil_util.h"

namespace {

using ::testing::ElementsAre;

// Visits the statements of a block in order and calls fn on each before recursing into its first
// nested block, and into the second one only for an If, so every statement is seen before the
// statements nested in it. Parent is the statement whose block holds s, or nullptr at the top
// level, and a null block is skipped.
void walk(const cil::BlockPtr& b, const std::function<void(const cil::StmtPtr&, const cil::stmt*)>& fn, const cil::stmt* parent) {
  if (!b) return;
  for (auto& s : b->bstmts) {
    fn(s, parent);
    walk(s->b1, fn, s.get());
    if (s->skind == cil::StmtKind::If) walk(s->b2, fn, s.get());
  }
}

// The program gives every pass work: a for loop with continue and break, a switch whose case 4
// falls into default, and a while loop with an inner return besides the final one.
const char* kProgram =
    "int g(int);\n"
    "int f(int n) {\n"
    "  int s = 0;\n"
    "  for (int i = 0; i < n; i++) {\n"
    "    if (i % 2) continue;\n"
    "    switch (i) { case 0: s++; break; case 4: s += 2; default: s--; }\n"
    "    if (s > 100) break;\n"
    "  }\n"
    "  while (s > 0) { s = g(s); if (s == 7) return 1; }\n"
    "  return s;\n"
    "}\n";

// The order matters: oneret first turns the two returns into one, prepareCFG then removes break,
// continue and switch, and computeCFGInfo numbers what is left. The false keeps numbering per
// function, as the last CFG test below shows.
cil::FundecPtr prepared(const cil::FilePtr& f) {
  auto fd = cil_test::fun(*f, "f");
  cil::Oneret::oneret(*fd);
  cil::prepareCFG(*fd);
  cil::computeCFGInfo(*fd, false);
  return fd;
}

TEST(CilCfg, PrepareRemovesBreakContinueAndSwitch) {
  auto f = cil_test::parse(kProgram);
  auto fd = prepared(f);
  int loops = 0;
  // Every statement reached by the walk is checked, including those inside the branches of an If.
  walk(fd->sbody, [&](const cil::StmtPtr& s, const cil::stmt*) {
    EXPECT_NE(s->skind, cil::StmtKind::Break);
    EXPECT_NE(s->skind, cil::StmtKind::Continue);
    EXPECT_NE(s->skind, cil::StmtKind::Switch);
    // Case and default labels must be gone once the switch is lowered, so only plain labels may
    // remain.
    for (auto& l : s->labels) EXPECT_EQ(l.kind, cil::LabelKind::Label);
    if (s->skind == cil::StmtKind::Goto) {
      ASSERT_TRUE(s->target);
      bool labelled = false;
      // A goto is only printable if its target carries a plain label that names it.
      for (auto& l : s->target->labels) labelled |= l.kind == cil::LabelKind::Label;
      EXPECT_TRUE(labelled);
    }
    loops += s->skind == cil::StmtKind::Loop;
  }, nullptr);
  // The source's for and while are the two loops, so lowering must not add or drop any.
  EXPECT_EQ(loops, 2);
  std::string text = cil_test::print(*f);
  EXPECT_THAT(text, ::testing::HasSubstr("goto while_break;"));
  EXPECT_THAT(text, ::testing::HasSubstr("while_continue: /* CIL Label */"));
  EXPECT_THAT(text, ::testing::HasSubstr("switch_break: /* CIL Label */"));
  // Case 4 of the switch appears as a comparison, which shows the switch was rewritten into tests.
  EXPECT_THAT(text, ::testing::HasSubstr("if (i == 4) {"));
}

// The labels made for loops take the first free suffix of their base, past the labels of
// the source and those made before them.
TEST(CilCfg, MadeLabelsTakeTheFirstFreeName) {
  // The source already uses while_break___0 and while_break___2, so the four loops must skip them.
  // The first loop takes while_break, the second skips ___0 for ___1, the third skips ___2 for
  // ___3, and the fourth takes ___4.
  auto f = cil_test::parse(
      "int f(int n) {\n"
      "  while (n > 0) { n--; if (n == 3) goto while_break___0; }\n"
      "  while_break___0: n++;\n"
      "  while (n > 1) n--;\n"
      "  while_break___2: n++;\n"
      "  while (n > 2) n--;\n"
      "  while (n > 3) n--;\n"
      "  return n;\n"
      "}\n");
  auto fd = prepared(f);
  std::vector<std::string> made;
  walk(fd->sbody, [&](const cil::StmtPtr& s, const cil::stmt*) {
    // The rfind at position 0 is a prefix test, and the walk order puts made and source labels in
    // program order.
    for (auto& l : s->labels)
      if (l.name.rfind("while_break", 0) == 0) made.push_back(l.name);
  }, nullptr);
  EXPECT_THAT(made, ElementsAre("while_break", "while_break___0", "while_break___1", "while_break___2",
                                "while_break___3", "while_break___4"));
}

TEST(CilCfg, StatementsAreNumberedBeforeTheStatementsNestedInThem) {
  auto f = cil_test::parse(kProgram);
  auto fd = prepared(f);
  // smaxstmtid counts the statements, so it equals the size of sallstmts, and sallstmts is indexed
  // by sid.
  ASSERT_TRUE(fd->smaxstmtid.has_value());
  EXPECT_EQ(*fd->smaxstmtid, static_cast<int>(fd->sallstmts.size()));
  for (size_t k = 0; k < fd->sallstmts.size(); ++k) EXPECT_EQ(fd->sallstmts[k]->sid, static_cast<int>(k));
  int count = 0;
  int last = -1;
  walk(fd->sbody, [&](const cil::StmtPtr& s, const cil::stmt* parent) {
    ++count;
    EXPECT_GT(s->sid, last);  // a walk that visits a statement before its nested ones
    last = s->sid;
    if (parent) {
      EXPECT_LT(parent->sid, s->sid);
    }
  }, nullptr);
  // Equal counts show that the walk over b1 and the If's b2 reaches every numbered statement and
  // no others.
  EXPECT_EQ(count, *fd->smaxstmtid);
  EXPECT_EQ(fd->sbody->bstmts.front()->sid, 0);
}

// Edges must be symmetric: each successor lists s among its predecessors and each predecessor
// lists s among its successors, and all of them lie in sallstmts.
TEST(CilCfg, SuccessorsAndPredecessorsAgree) {
  auto f = cil_test::parse(kProgram);
  auto fd = prepared(f);
  std::set<const cil::stmt*> all;
  for (auto& s : fd->sallstmts) all.insert(s.get());
  for (auto& s : fd->sallstmts) {
    for (cil::stmt* n : s->succs) {
      EXPECT_TRUE(all.count(n));
      EXPECT_NE(std::find(n->preds.begin(), n->preds.end(), s.get()), n->preds.end());
    }
    for (cil::stmt* p : s->preds) EXPECT_NE(std::find(p->succs.begin(), p->succs.end(), s.get()), p->succs.end());
    if (s->skind == cil::StmtKind::Return) {
      EXPECT_TRUE(s->succs.empty());
    }
    if (s->skind == cil::StmtKind::Goto) {
      EXPECT_THAT(s->succs, ElementsAre(s->target));
    }
    // An If has one or two successors, one when both of its branches lead to the same statement.
    if (s->skind == cil::StmtKind::If) {
      EXPECT_FALSE(s->succs.empty());
      EXPECT_LE(s->succs.size(), 2u);
    }
  }
}

// The function is not prepared first, so the CFG is built on the parsed shape. The numbers are x =
// 1 as 0, the if as 1, the two branch assignments as 2 and 3, and the return as 4, where both
// branches join.
TEST(CilCfg, SimpleShapesHaveTheExpectedEdges) {
  auto f = cil_test::parse("int f(int x) { x = 1; if (x) { x = 2; } else { x = 3; } return x; }");
  auto fd = cil_test::fun(*f, "f");
  cil::computeCFGInfo(*fd, false);
  auto& st = fd->sallstmts;
  ASSERT_EQ(st.size(), 5u);  // x = 1; if; x = 2; x = 3; return
  EXPECT_THAT(st[0]->succs, ElementsAre(st[1].get()));
  EXPECT_THAT(st[1]->succs, ElementsAre(st[2].get(), st[3].get()));
  EXPECT_THAT(st[2]->succs, ElementsAre(st[4].get()));
  EXPECT_THAT(st[3]->succs, ElementsAre(st[4].get()));
  EXPECT_THAT(st[4]->preds, ElementsAre(st[2].get(), st[3].get()));
  // A loop's body falls back to the loop.
  auto g = cil_test::parse("void g(int x) { while (x) x--; }");
  auto gd = cil_test::fun(*g, "g");
  cil::computeCFGInfo(*gd, false);
  auto& gs = gd->sallstmts;
  // The while is held as a loop whose body starts with if (x) ... break and then x--, numbered in
  // that order.
  ASSERT_EQ(gs.size(), 4u);  // loop; if; break; x--
  EXPECT_THAT(gs[0]->succs, ElementsAre(gs[1].get()));
  EXPECT_THAT(gs[3]->succs, ElementsAre(gs[0].get()));
  EXPECT_TRUE(gs[2]->succs.empty());  // break out of the function's last loop: nothing follows
}

// With false each function starts again at 0, so b's first statement is 0. With true the numbering
// runs on across functions, so b's first sid lies past a's last.
TEST(CilCfg, NumberingIsPerFunctionUnlessGlobal) {
  auto f = cil_test::parse("void a(int x) { x = 1; x = 2; if (x) x = 3; } void b(int y) { y = 1; }");
  auto fa = cil_test::fun(*f, "a"), fb = cil_test::fun(*f, "b");
  cil::computeCFGInfo(*fa, false);
  cil::computeCFGInfo(*fb, false);
  EXPECT_EQ(fb->sallstmts.front()->sid, 0);
  cil::computeCFGInfo(*fa, true);
  cil::computeCFGInfo(*fb, true);
  EXPECT_GT(fb->sallstmts.front()->sid, fa->sallstmts.back()->sid);
}

// Counts the Return statements anywhere in the block, nested ones included.
int countReturns(const cil::BlockPtr& b) {
  int n = 0;
  walk(b, [&](const cil::StmtPtr& s, const cil::stmt*) { n += s->skind == cil::StmtKind::Return; }, nullptr);
  return n;
}

TEST(CilOneret, ManyReturnsBecomeOneThroughRetres) {
  // The source has three returns: one at the top level, one inside the loop and the final one.
  auto f = cil_test::parse("int f(int x) { if (x > 0) return 1; while (x) { if (x == -5) return x + 2; x++; } return 0; }");
  auto fd = cil_test::fun(*f, "f");
  cil::Oneret::oneret(*fd);
  EXPECT_EQ(countReturns(fd->sbody), 1);
  auto& last = fd->sbody->bstmts.back();
  ASSERT_EQ(last->skind, cil::StmtKind::Return);
  EXPECT_EQ(cil::d_exp(last->exp), "__retres");
  ASSERT_EQ(last->labels.size(), 1u);
  EXPECT_EQ(last->labels[0].name, "return_label");
  auto is = cil_test::instrs(*fd);
  // Each former return becomes an assignment to __retres followed by a goto to return_label, so
  // only these instructions remain, in source order.
  EXPECT_THAT(is, ElementsAre("__retres = 1;", "__retres = x + 2;", "x ++;", "__retres = 0;"));
  std::string text = cil_test::print(*f);
  EXPECT_THAT(text, ::testing::HasSubstr("goto return_label;"));
}

TEST(CilOneret, ShapesWithoutGotos) {
  // A single final return of a variable stays as it is.
  auto f = cil_test::parse("int f(int x) { x = x + 1; return x; }");
  auto fd = cil_test::fun(*f, "f");
  auto before = fd->sbody->bstmts.back();
  cil::Oneret::oneret(*fd);
  // The pointer is compared, so the final statement must be the same object, not a copy.
  EXPECT_EQ(fd->sbody->bstmts.back(), before);
  EXPECT_TRUE(fd->sbody->bstmts.back()->labels.empty());
  // A void function falling off its end gets a return.
  auto g = cil_test::parse("void g(int x) { x = 2; }");
  auto gd = cil_test::fun(*g, "g");
  cil::Oneret::oneret(*gd);
  EXPECT_EQ(countReturns(gd->sbody), 1);
  EXPECT_EQ(gd->sbody->bstmts.back()->skind, cil::StmtKind::Return);
  EXPECT_FALSE(gd->sbody->bstmts.back()->exp);
  // A labelled return keeps its label (goto targets stay valid).
  auto h = cil_test::parse("int h(int x) { if (x) goto out; x = 3; out: return x + 1; }");
  auto hd = cil_test::fun(*h, "h");
  cil::Oneret::oneret(*hd);
  EXPECT_EQ(countReturns(hd->sbody), 1);
  cil::prepareCFG(*hd);
  cil::computeCFGInfo(*hd, false);
  std::string text = cil_test::print(*h);
  // The source label out stays on the statement that replaced its return, so the goto out still
  // lands on it.
  EXPECT_THAT(text, ::testing::HasSubstr("out:\n  __retres = x + 1;"));
  // The return label does not clash with a label of the program.
  auto k = cil_test::parse("int k(int x) { if (x) return 2; return_label: return 3; }");
  auto kd = cil_test::fun(*k, "k");
  cil::Oneret::oneret(*kd);
  // The source already owns return_label, so the made label takes the first free suffix, as the
  // loop labels do.
  EXPECT_EQ(kd->sbody->bstmts.back()->labels.at(0).name, "return_label___0");
}

}  // namespace
