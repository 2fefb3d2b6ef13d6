// Control-flow preparation (break, continue and switch into gotos and labels) and the
// numbering of statements with their successors and predecessors.
#include <map>
#include <set>

#include "frontend/cil/cil.h"

namespace cil {

namespace {

// Fills the name set with every ordinary label already in the body before any fresh name is taken
// from it.
void collectLabelNames(const BlockPtr& b, NameSet& n) {
  for (auto& s : b->bstmts) {
    for (auto& l : s->labels)
      if (l.kind == LabelKind::Label) n.insert(l.name);
    if (s->b1) collectLabelNames(s->b1, n);
    if (s->b2) collectLabelNames(s->b2, n);
  }
}

StmtPtr labelledEmpty(NameSet& n, const std::string& base, const location& l) {
  auto s = mkEmptyStmt();
  s->labels.push_back(label{LabelKind::Label, n.fresh(base), nullptr, l, false});
  return s;
}

// Label base for a case value: 5 gives case_5, -3 gives case_neg_3, and a value getInteger cannot
// reduce gives plain case.
std::string caseLabelBase(const ExpPtr& e) {
  auto v = getInteger(e);
  if (!v) return "case";
  return *v < 0 ? "case_neg_" + std::to_string(-*v) : "case_" + std::to_string(*v);
}

void xformBlock(const BlockPtr& b, stmt* brk, stmt* cont, NameSet& n);

void xformStmt(const StmtPtr& s, stmt* brk, stmt* cont, NameSet& n) {
  switch (s->skind) {
    case StmtKind::Break:
      // brk and cont are the nearest enclosing targets; null means no loop or switch encloses this
      // statement.
      if (!brk) throw Error("prepareCFG: break outside of a loop or switch");
      s->skind = StmtKind::Goto;
      s->target = brk;
      return;
    case StmtKind::Continue:
      if (!cont) throw Error("prepareCFG: continue outside of a loop");
      s->skind = StmtKind::Goto;
      s->target = cont;
      return;
    case StmtKind::If:
      xformBlock(s->b1, brk, cont, n);
      xformBlock(s->b2, brk, cont, n);
      return;
    case StmtKind::Block: xformBlock(s->b1, brk, cont, n); return;
    // s stays in place but becomes a block holding a label-free copy of the loop followed by
    // while_break, so gotos already aimed at s still reach the construct and each label name stays
    // on one statement. The while_continue label heads the body, so a continue starts the next
    // iteration.
    case StmtKind::Loop: {
      auto breakStmt = labelledEmpty(n, "while_break", s->loc);
      auto contStmt = labelledEmpty(n, "while_continue", s->loc);
      s->b1->bstmts.insert(s->b1->bstmts.begin(), contStmt);
      auto loop = std::make_shared<stmt>(*s);
      loop->labels.clear();
      xformBlock(loop->b1, breakStmt.get(), contStmt.get(), n);
      s->skind = StmtKind::Block;
      s->b1 = mkBlock({loop, breakStmt});
      s->b2 = nullptr;
      return;
    }
    // Each case value gets a test if (exp == (T)value) goto case, and a final goto reaches the
    // default case or, without one, switch_break. The old body follows unchanged, so fall-through
    // between cases still holds.
    case StmtKind::Switch: {
      auto breakStmt = labelledEmpty(n, "switch_break", s->loc);
      std::vector<StmtPtr> tests;
      stmt* dflt = nullptr;
      for (stmt* c : s->cases) {
        std::vector<label> kept;
        std::vector<ExpPtr> values;
        bool isDefault = false;
        for (auto& l : c->labels) {
          if (l.kind == LabelKind::Case) values.push_back(l.exp);
          else if (l.kind == LabelKind::Default) isDefault = true;
          else kept.push_back(l);
        }
        if (values.empty() && !isDefault) continue;
        std::string base = isDefault && values.empty() ? "switch_default" : caseLabelBase(values.front());
        bool has = false;
        for (auto& l : kept) has |= l.kind == LabelKind::Label;
        // A case without an ordinary label gets a fresh one so that the tests' gotos aim at a
        // labelled statement.
        if (!has) kept.push_back(label{LabelKind::Label, n.fresh(base), nullptr, s->loc, false});
        c->labels = kept;
        for (auto& v : values) {
          TypPtr t = typeOf(s->exp);
          auto test = mkIf(BinOp(BinOpKind::Eq, s->exp, mkCast(v, t), intType), mkBlock({mkGoto(c, s->loc)}), mkBlock({}), s->loc);
          tests.push_back(test);
        }
        if (isDefault) dflt = c;
      }
      tests.push_back(mkGoto(dflt ? dflt : breakStmt.get(), s->loc));
      // cont passes through unchanged, because a continue inside a switch belongs to the enclosing
      // loop.
      xformBlock(s->b1, breakStmt.get(), cont, n);
      std::vector<StmtPtr> all = std::move(tests);
      all.push_back(mkBlockStmt(s->b1));
      all.push_back(breakStmt);
      s->skind = StmtKind::Block;
      s->b1 = mkBlock(std::move(all));
      s->exp = nullptr;
      s->cases.clear();
      return;
    }
    default: return;
  }
}

void xformBlock(const BlockPtr& b, stmt* brk, stmt* cont, NameSet& n) {
  // The block may grow while we walk it (none of our rewrites inserts here), so index.
  for (size_t k = 0; k < b->bstmts.size(); ++k) xformStmt(b->bstmts[k], brk, cont, n);
}

// Next free statement id shared across functions; only numbering with globalNumbering reads and
// advances it.
int globalSid = 0;

// Ids go in preorder: a statement comes before the statements nested in it, and b1 before b2.
// sallstmts follows the same order, and old edges are cleared so that a rerun starts fresh.
void number(const BlockPtr& b, fundec& fd, int& next) {
  for (auto& s : b->bstmts) {
    s->sid = next++;
    s->succs.clear();
    s->preds.clear();
    fd.sallstmts.push_back(s);
    if (s->b1) number(s->b1, fd, next);
    if (s->skind == StmtKind::If && s->b2) number(s->b2, fd, next);
  }
}

struct CfgCtx {
  stmt* brk = nullptr;
  stmt* cont = nullptr;
};

// A null target adds nothing, and a repeated edge is kept once, so an If with both branches empty
// gets one edge to next.
void addSucc(stmt* from, stmt* to) {
  if (!to) return;
  for (stmt* x : from->succs)
    if (x == to) return;
  from->succs.push_back(to);
  to->preds.push_back(from);
}

void cfgBlock(const BlockPtr& b, stmt* next, CfgCtx ctx);

stmt* headOf(const BlockPtr& b, stmt* next) { return b && !b->bstmts.empty() ? b->bstmts.front().get() : next; }

void cfgStmt(const StmtPtr& s, stmt* next, CfgCtx ctx) {
  switch (s->skind) {
    case StmtKind::Instr: addSucc(s.get(), next); break;
    case StmtKind::Return: break;
    case StmtKind::Goto: addSucc(s.get(), s->target); break;
    case StmtKind::Break: addSucc(s.get(), ctx.brk); break;
    case StmtKind::Continue: addSucc(s.get(), ctx.cont); break;
    case StmtKind::If:
      addSucc(s.get(), headOf(s->b1, next));
      addSucc(s.get(), headOf(s->b2, next));
      cfgBlock(s->b1, next, ctx);
      cfgBlock(s->b2, next, ctx);
      break;
    case StmtKind::Block:
      addSucc(s.get(), headOf(s->b1, next));
      cfgBlock(s->b1, next, ctx);
      break;
    // The body's last statement flows back to the loop, and only break leaves it, through
    // inner.brk = next.
    case StmtKind::Loop: {
      addSucc(s.get(), headOf(s->b1, s.get()));
      CfgCtx inner{next, s.get()};
      cfgBlock(s->b1, s.get(), inner);
      break;
    }
    // Without a default label, control may also skip the body and go straight to next.
    case StmtKind::Switch: {
      bool hasDefault = false;
      for (stmt* c : s->cases) {
        addSucc(s.get(), c);
        for (auto& l : c->labels) hasDefault |= l.kind == LabelKind::Default;
      }
      if (!hasDefault) addSucc(s.get(), next);
      CfgCtx inner{next, ctx.cont};
      cfgBlock(s->b1, next, inner);
      break;
    }
  }
}

void cfgBlock(const BlockPtr& b, stmt* next, CfgCtx ctx) {
  if (!b) return;
  for (size_t k = 0; k < b->bstmts.size(); ++k) {
    // The last statement of a block continues with whatever follows the block itself.
    stmt* n = k + 1 < b->bstmts.size() ? b->bstmts[k + 1].get() : next;
    cfgStmt(b->bstmts[k], n, ctx);
  }
}

}  // namespace

void prepareCFG(fundec& fd) {
  NameSet n;
  collectLabelNames(fd.sbody, n);
  xformBlock(fd.sbody, nullptr, nullptr, n);
}

// Ids start at 0 per function unless globalNumbering is set, and smaxstmtid ends one past the
// highest id. The body ends with a null next, so falling off the function adds no edge.
void computeCFGInfo(fundec& fd, bool globalNumbering) {
  fd.sallstmts.clear();
  int next = globalNumbering ? globalSid : 0;
  number(fd.sbody, fd, next);
  if (globalNumbering) globalSid = next;
  fd.smaxstmtid = next;
  cfgBlock(fd.sbody, nullptr, CfgCtx{});
}

void computeFileCFG(file& f) {
  for (auto& fd : fundecsOf(f)) computeCFGInfo(*fd, false);
}

}  // namespace cil
