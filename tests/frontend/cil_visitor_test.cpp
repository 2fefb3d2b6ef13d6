// Visitors: what each hook answer does, the order of visits, and in-place versus copied
// changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frontend/cil_util.h"

namespace {

using ::testing::ElementsAre;

// Renames every use of a variable called "a" to the variable "b" (ChangeTo on vvrbl).
class RenameUse : public cil::nopCilVisitor {
 public:
  // The variable that replaces every use of "a"; seen counts every vvrbl call, including uses that
  // are left alone.
  cil::VarinfoPtr to;
  int seen = 0;
  cil::visitAction<cil::VarinfoPtr> vvrbl(const cil::VarinfoPtr& v) override {
    ++seen;
    // ChangeTo puts to in place of this use; every other variable stays as it is.
    if (v->vname == "a") return cil::ChangeTo(to);
    return cil::SkipChildren;
  }
};

TEST(CilVisitor, ChangeToReplacesAndSharedExpressionsAreCopied) {
  auto f = cil_test::parse("int f(int a, int b) { int c = a + 1; b = a * c; return a; }");
  auto fd = cil_test::fun(*f, "f");
  // The same expression object used in two places: a change through one place must not
  // show in the other.
  auto shared = cil::BinOp(cil::BinOpKind::PlusA, cil::evar(fd->sformals[0]), cil::one(), cil::intType);
  // keep holds shared in a second place, a statement outside the body, so shared has two users
  // when visitCilExpr runs on it.
  auto keep = cil::mkStmtOneInstr(cil::Set(cil::var(fd->sformals[1]), shared, cil::locUnknown));
  RenameUse v;
  v.to = fd->sformals[1];
  cil::visitCilBlock(v, fd->sbody);
  // With a renamed to b, the assignment b = a * c prints in the compound form b *= c.
  EXPECT_THAT(cil_test::instrs(*fd), ElementsAre("c = b + 1;", "b *= c;"));
  EXPECT_EQ(cil::d_exp(fd->sbody->bstmts.back()->exp), "b");
  // visitCilExpr returns a new object that carries the change and leaves shared as it was, so keep
  // still reads a + 1.
  auto changed = cil::visitCilExpr(v, shared);
  EXPECT_EQ(cil::d_exp(changed), "b + 1");
  EXPECT_EQ(cil::d_exp(shared), "a + 1");
  EXPECT_NE(changed, shared);
  // Nothing to change: the same object comes back.
  auto same = cil::BinOp(cil::BinOpKind::PlusA, cil::evar(fd->sformals[1]), cil::one(), cil::intType);
  // When no hook answers ChangeTo, the very same pointer comes back, not a copy.
  EXPECT_EQ(cil::visitCilExpr(v, same), same);
  (void)keep;
}

class SkipFirst : public cil::nopCilVisitor {
 public:
  std::vector<std::string> lvals;
  // Records each lvalue as printed, before any descent; only memory-hosted lvalues go on into
  // their address and offset expressions.
  cil::visitAction<cil::LvalPtr> vlval(const cil::LvalPtr& lv) override {
    lvals.push_back(cil::d_lval(lv));
    if (lv->host == cil::LhostKind::Mem) return cil::DoChildren;
    return cil::SkipChildren;
  }
};

TEST(CilVisitor, LvaluesAreVisitedOuterFirstAndSkipStopsTheDescent) {
  auto f = cil_test::parse("struct S { int f; int g[2]; }; void h(struct S *p, int i) { p->g[i] = p->f; }");
  SkipFirst v;
  // The target p->g[i] comes before the source p->f; for each, the outer lvalue is recorded first,
  // then p from its address and, for the target, i from its index.
  cil::visitCilFunction(v, cil_test::fun(*f, "h"));
  // p->g[i] goes on into its address p and its index i; the variable-hosted lvalues are
  // skipped (nothing inside them is visited).
  EXPECT_THAT(v.lvals, ElementsAre("p->g[i]", "p", "i", "p->f", "p"));
}

class DropCalls : public cil::nopCilVisitor {
 public:
  // A call answered with an empty list disappears, so both calls to g go; a Set to x stays, and
  // queueInstr puts x = 0 in front of it, as the expected order x = 0; x = 3; shows.
  cil::visitAction<cil::InstrList> vinst(const cil::InstrPtr& i) override {
    if (i->kind == cil::InstrKind::Call) return cil::ChangeTo(cil::InstrList{});
    if (i->kind == cil::InstrKind::Set && cil::d_lval(i->lv) == "x") {
      queueInstr({cil::Set(i->lv, cil::zero(), i->loc)});
    }
    return cil::SkipChildren;
  }
};

TEST(CilVisitor, InstructionListsAndQueuedInstructions) {
  auto f = cil_test::parse("void g(void); void f(int x, int y) { g(); x = 3; y = 4; g(); }");
  auto fd = cil_test::fun(*f, "f");
  DropCalls v;
  cil::visitCilFileSameGlobals(v, *f);
  EXPECT_THAT(cil_test::instrs(*fd), ElementsAre("x = 0;", "x = 3;", "y = 4;"));
}

class CountAndPost : public cil::nopCilVisitor {
 public:
  int exps = 0;
  cil::visitAction<cil::ExpPtr> vexpr(const cil::ExpPtr& e) override {
    ++exps;
    if (e->kind == cil::ExpKind::Const) {
      auto v = cil::isInteger(e);
      // ChangeDoChildrenPost first puts 8 in place of 7, visits its children, then applies the
      // function, so each 7 turns into the negation printed "- 8".
      if (v && *v == 7) return cil::ChangeDoChildrenPost<cil::ExpPtr>(cil::integer(8), [](cil::ExpPtr x) { return cil::UnOp(cil::UnOpKind::Neg, x, cil::intType); });
    }
    return cil::DoChildren;
  }
  cil::visitAction<cil::GlobalList> vglob(const cil::GlobalPtr& g) override {
    // Dropping a global by answering an empty list takes effect only with visitCilFile;
    // visitCilFileSameGlobals keeps the list, as the test checks.
    if (g->kind == cil::GlobalKind::GVar && g->var->vname == "drop") return cil::ChangeTo(cil::GlobalList{});
    return cil::DoChildren;
  }
};

TEST(CilVisitor, FileVisitsReachInitialisersAndMayChangeTheGlobals) {
  auto f = cil_test::parse("int drop = 1; int keep = 7; int f(void) { return 7 + keep; }");
  size_t before = f->globals.size();
  CountAndPost same;
  cil::visitCilFileSameGlobals(same, *f);
  EXPECT_EQ(f->globals.size(), before);  // the list of globals stays
  // Initialisers are visited too: keep's 7 becomes - 8.
  EXPECT_THAT(cil_test::print(*f), ::testing::HasSubstr("int keep = - 8;"));
  auto g = cil_test::parse("int drop = 1; int keep = 7; int f(void) { return 7 + keep; }");
  CountAndPost v;
  cil::visitCilFile(v, *g);
  EXPECT_EQ(g->globals.size(), before - 1);
  std::string t = cil_test::print(*g);
  EXPECT_THAT(t, ::testing::Not(::testing::HasSubstr("drop")));
  EXPECT_THAT(t, ::testing::HasSubstr("return (- 8 + keep);"));
  EXPECT_GT(v.exps, 3);
}

class BlockEditor : public cil::nopCilVisitor {
 public:
  std::vector<int> sizes;
  cil::visitAction<cil::BlockPtr> vblock(const cil::BlockPtr& b) override {
    // Sizes are recorded before the erase: 3 for the body (the inserted empty statement, the if
    // and the return), 1 for the then block, 0 for the empty else.
    sizes.push_back(static_cast<int>(b->bstmts.size()));
    // Only unlabelled Instr statements without instructions are removed, so the inserted empty
    // statement goes and the body is left with 2.
    std::erase_if(b->bstmts, [](const cil::StmtPtr& s) { return s->skind == cil::StmtKind::Instr && s->instrs.empty() && s->labels.empty(); });
    return cil::DoChildren;
  }
  cil::visitAction<cil::StmtPtr> vstmt(const cil::StmtPtr& s) override {
    if (s->skind == cil::StmtKind::Return) {
      // The return statement's expression is replaced in place; SkipChildren keeps the visitor out
      // of the new 42.
      s->exp = cil::integer(42);
      return cil::SkipChildren;
    }
    return cil::DoChildren;
  }
};

TEST(CilVisitor, BlocksAndStatementsChangeInPlace) {
  auto f = cil_test::parse("int f(int x) { if (x) { x = 1; } else { } return x; }");
  auto fd = cil_test::fun(*f, "f");
  fd->sbody->bstmts.insert(fd->sbody->bstmts.begin(), cil::mkEmptyStmt());
  BlockEditor v;
  cil::visitCilFunction(v, fd);
  EXPECT_THAT(v.sizes, ElementsAre(3, 1, 0));
  EXPECT_EQ(fd->sbody->bstmts.size(), 2u);
  EXPECT_EQ(cil::d_exp(fd->sbody->bstmts.back()->exp), "42");
}

}  // namespace
