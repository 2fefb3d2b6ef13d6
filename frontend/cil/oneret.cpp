// One return per function: every return becomes an assignment to __retres (for a value)
// and a goto to the single return statement at the end of the body, labelled
// return_label. A function whose only return already ends its body keeps it.
#include <set>

#include "frontend/cil/cil.h"

namespace cil {

namespace {

// The state of rewriting one function: retVar is the __retres local, null for a void function.
// retStmt is the single return that every goto targets. haveGoto records that some return already
// became a goto.
struct OneretState {
  fundec& fd;
  VarinfoPtr retVar;
  StmtPtr retStmt;
  bool haveGoto = false;
  location lastLoc;

  StmtPtr getRetStmt() {
    // Built at most once, so every goto made below and the statement appended at the end of the
    // body are the same object.
    if (!retStmt) retStmt = mkReturn(retVar ? evar(retVar) : nullptr, locUnknown);
    return retStmt;
  }

  std::set<std::string> labelNames;
  void collect(const BlockPtr& b) {
    if (!b) return;
    for (auto& s : b->bstmts) {
      for (auto& l : s->labels)
        if (l.kind == LabelKind::Label) labelNames.insert(l.name);
      collect(s->b1);
      collect(s->b2);
    }
  }
  // Tries base, then base___0, base___1 and so on against every label name in the body, nested
  // blocks included. With return_label and return_label___0 taken, it yields return_label___1.
  std::string freshLabel(const std::string& base) {
    collect(fd.sbody);
    if (!labelNames.count(base)) return base;
    for (int k = 0;; ++k)
      if (!labelNames.count(base + "___" + std::to_string(k))) return base + "___" + std::to_string(k);
  }

  // Nested If, Switch, Loop and Block bodies are rewritten with mainBody false, so only the
  // function's top-level list gets the final return.
  std::vector<StmtPtr> scanStmts(std::vector<StmtPtr>& in, bool mainBody) {
    std::vector<StmtPtr> out;
    for (size_t k = 0; k < in.size(); ++k) {
      StmtPtr s = in[k];
      bool last = k + 1 == in.size();
      if (s->skind == StmtKind::Return) {
        lastLoc = s->loc;
        // The final statement of the body returning a variable (or nothing) stays.
        if (last && mainBody && !haveGoto && (!s->exp || (s->exp->kind == ExpKind::Lval && s->exp->lv->host == LhostKind::Var &&
                                                          s->exp->lv->off->kind == OffsetKind::NoOffset))) {
          // Kept only while no earlier return became a goto, since those gotos would need a
          // labelled target. Returning here skips the tail below, so no second return is added.
          retStmt = s;
          out.push_back(s);
          return out;
        }
        StmtPtr rs = getRetStmt();
        haveGoto = true;
        location l = s->loc;
        if (s->exp) {
          if (!retVar) throw Error("oneret: " + fd.svar->vname + " returns a value but its type returns void");
          TypPtr rt = unrollType(fd.svar->vtype)->base;
          // The return statement itself becomes the assignment and keeps its labels, so jumps to
          // it still run the assignment before the goto.
          s->skind = StmtKind::Instr;
          s->instrs = {Set(var(retVar), mkCast(s->exp, rt), l)};
          s->exp = nullptr;
          out.push_back(s);
          out.push_back(mkGoto(rs.get(), l));
        } else {
          s->skind = StmtKind::Goto;
          s->target = rs.get();
          out.push_back(s);
        }
        continue;
      }
      switch (s->skind) {
        case StmtKind::If:
          s->b1->bstmts = scanStmts(s->b1->bstmts, false);
          s->b2->bstmts = scanStmts(s->b2->bstmts, false);
          break;
        case StmtKind::Switch:
        case StmtKind::Loop:
        case StmtKind::Block: s->b1->bstmts = scanStmts(s->b1->bstmts, false); break;
        default: break;
      }
      // lastLoc follows the last return or instruction in scanning order and becomes the final
      // return's location.
      if (s->skind == StmtKind::Instr && !s->instrs.empty()) lastLoc = s->instrs.back()->loc;
      out.push_back(s);
    }
    if (mainBody) {
      StmtPtr rs = getRetStmt();
      // The label is put in front of any existing labels, and only when some goto needs it.
      if (haveGoto) rs->labels.insert(rs->labels.begin(), label{LabelKind::Label, freshLabel("return_label"), nullptr, lastLoc, false});
      rs->loc = lastLoc;
      out.push_back(rs);
    }
    return out;
  }
};

}  // namespace

void Oneret::oneret(fundec& fd) {
  TypPtr ft = unrollType(fd.svar->vtype);
  if (ft->kind != TypKind::TFun) throw Error("oneret: " + fd.svar->vname + " is not a function");
  OneretState st{fd, nullptr, nullptr, false, locUnknown, {}};
  // Only a non-void function gets __retres, typed with the function's return type.
  if (!isVoidType(ft->base)) st.retVar = makeLocalVar(fd, "__retres", ft->base);
  fd.sbody->bstmts = st.scanStmts(fd.sbody->bstmts, true);
}

}  // namespace cil
