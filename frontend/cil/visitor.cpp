// Visitors: the walk over the IL that calls a cilVisitor's hooks and applies their
// answers. Expressions, lvalues, offsets, types and initialisers are copied when a part
// changes; statements, blocks, instructions and functions are changed in place.
#include "frontend/cil/cil.h"

namespace cil {

namespace {

// Walks the IL, asking the visitor's hook for each node and applying the visitAction it returns:
// keep the node, replace it, walk its children, or replace it, walk the replacement and
// post-process the result. Expressions, lvalues, offsets, types and initialisers are rebuilt only
// when a child pointer changes; otherwise the same pointer comes back, so callers detect change by
// pointer comparison. Statements, blocks, instructions, functions and globals are updated through
// their fields. Instructions that the visitor queues are collected with unqueueInstr and placed in
// front of the instruction or statement whose visit queued them. visitCilFile splices the global
// lists that hooks return, while visitCilFileSameGlobals discards them.
template <class T, class Children>
T doVisit(visitAction<T> a, const T& node, Children&& children) {
  switch (a.kind) {
    case VisitKind::SkipChildren: return node;
    case VisitKind::ChangeTo: return a.node;
    case VisitKind::DoChildren: return children(node);
    case VisitKind::ChangeDoChildrenPost: {
      // Children are walked on the replacement, not the original node, before post runs.
      T r = children(a.node);
      return a.post ? a.post(r) : r;
    }
  }
  // Reached only for a kind outside the four handled.
  return node;
}

ExpPtr childrenExp(cilVisitor& v, const ExpPtr& e) {
  switch (e->kind) {
    // Constants have no visited children, so an enum constant's enum is not walked.
    case ExpKind::Const: return e;
    case ExpKind::Lval:
    case ExpKind::AddrOf:
    case ExpKind::StartOf: {
      LvalPtr lv = visitCilLval(v, e->lv);
      // Unchanged children return the original; a changed child gets a shallow copy sharing every
      // other field.
      if (lv == e->lv) return e;
      auto c = std::make_shared<exp>(*e);
      c->lv = lv;
      return c;
    }
    case ExpKind::SizeOf:
    case ExpKind::AlignOf: {
      TypPtr t = visitCilType(v, e->t);
      if (t == e->t) return e;
      auto c = std::make_shared<exp>(*e);
      c->t = t;
      return c;
    }
    case ExpKind::SizeOfStr: return e;
    case ExpKind::SizeOfE:
    case ExpKind::AlignOfE:
    case ExpKind::UnOp:
    case ExpKind::CastE:
    case ExpKind::BinOp: {
      ExpPtr a = visitCilExpr(v, e->e1);
      // e2 and t are optional; UnOp and SizeOfE carry no e2, so both stay null in the copy.
      ExpPtr b = e->e2 ? visitCilExpr(v, e->e2) : nullptr;
      TypPtr t = e->t ? visitCilType(v, e->t) : nullptr;
      if (a == e->e1 && b == e->e2 && t == e->t) return e;
      auto c = std::make_shared<exp>(*e);
      c->e1 = a;
      c->e2 = b;
      c->t = t;
      return c;
    }
  }
  return e;
}

LvalPtr childrenLval(cilVisitor& v, const LvalPtr& lv) {
  VarinfoPtr vi = lv->var;
  ExpPtr mem = lv->mem;
  if (lv->host == LhostKind::Var) {
    // The variable has no children, so DoChildren leaves it as it is and only ChangeTo or
    // ChangeDoChildrenPost can swap it.
    vi = doVisit<VarinfoPtr>(v.vvrbl(lv->var), lv->var, [](const VarinfoPtr& x) { return x; });
  } else {
    mem = visitCilExpr(v, lv->mem);
  }
  OffsetPtr off = visitCilOffset(v, lv->off);
  if (vi == lv->var && mem == lv->mem && off == lv->off) return lv;
  auto c = std::make_shared<lval>(*lv);
  c->var = vi;
  c->mem = mem;
  c->off = off;
  return c;
}

OffsetPtr childrenOffset(cilVisitor& v, const OffsetPtr& o) {
  // NoOffset ends the chain; a field offset has no index, so only its next link is walked.
  if (o->kind == OffsetKind::NoOffset) return o;
  ExpPtr idx = o->index ? visitCilExpr(v, o->index) : nullptr;
  OffsetPtr next = visitCilOffset(v, o->next);
  if (idx == o->index && next == o->next) return o;
  auto c = std::make_shared<offset>(*o);
  c->index = idx;
  c->next = next;
  return c;
}

TypPtr childrenType(cilVisitor& v, const TypPtr& t) {
  // Only pointers, arrays and function types have visited children; typedef, struct and enum uses
  // return unchanged, so a walk never enters their definitions and self-referential structs cannot
  // loop.
  switch (t->kind) {
    case TypKind::TPtr:
    case TypKind::TArray:
    case TypKind::TFun: {
      TypPtr b = visitCilType(v, t->base);
      ExpPtr len = t->length ? visitCilExpr(v, t->length) : nullptr;
      // Arguments are copied so updates reach only the rebuilt type, never t itself.
      std::optional<std::vector<funarg>> args = t->args;
      bool changed = b != t->base || len != t->length;
      if (args)
        for (auto& a : *args) {
          TypPtr at = visitCilType(v, a.type);
          if (at != a.type) {
            a.type = at;
            changed = true;
          }
        }
      if (!changed) return t;
      auto c = std::make_shared<typ>(*t);
      c->base = b;
      c->length = len;
      c->args = std::move(args);
      return c;
    }
    default: return t;
  }
}

InitPtr childrenInit(cilVisitor& v, const InitPtr& i) {
  if (i->kind == InitKind::SingleInit) {
    ExpPtr e = visitCilExpr(v, i->e);
    if (e == i->e) return i;
    return SingleInit(e);
  }
  bool changed = false;
  std::vector<std::pair<OffsetPtr, InitPtr>> inits;
  for (auto& [o, sub] : i->inits) {
    OffsetPtr o2 = visitCilOffset(v, o);
    InitPtr s2 = visitCilInit(v, sub);
    changed |= o2 != o || s2 != sub;
    inits.emplace_back(o2, s2);
  }
  // The initialiser's type is visited after all its parts.
  TypPtr t = visitCilType(v, i->t);
  if (!changed && t == i->t) return i;
  return CompoundInit(t, std::move(inits));
}

// Hooks see the target before the value in Set, and asm outputs before inputs; the instruction is
// mutated and returned as a single item.
InstrList childrenInstr(cilVisitor& v, const InstrPtr& i) {
  switch (i->kind) {
    case InstrKind::Set:
      i->lv = visitCilLval(v, i->lv);
      i->e = visitCilExpr(v, i->e);
      break;
    case InstrKind::Call:
      if (i->lv) i->lv = visitCilLval(v, i->lv);
      i->e = visitCilExpr(v, i->e);
      for (auto& a : i->args) a = visitCilExpr(v, a);
      break;
    case InstrKind::Asm:
      for (auto& o : i->outputs) o.lv = visitCilLval(v, o.lv);
      for (auto& in : i->inputs) in.e = visitCilExpr(v, in.e);
      break;
  }
  return {i};
}

StmtPtr childrenStmt(cilVisitor& v, const StmtPtr& s) {
  // Case label expressions are visited before the statement body.
  for (auto& l : s->labels)
    if (l.kind == LabelKind::Case && l.exp) l.exp = visitCilExpr(v, l.exp);
  switch (s->skind) {
    case StmtKind::Instr: {
      InstrList out;
      for (auto& i : s->instrs) {
        InstrList r = visitCilInstr(v, i);
        // Example: if visiting i1 queues t = e, out becomes [t, i1'], so queued work runs first.
        InstrList q = v.unqueueInstr();
        for (auto& x : q) out.push_back(x);
        for (auto& x : r) out.push_back(x);
      }
      s->instrs = std::move(out);
      // The queue is drained after each instruction, so no wrapping is needed.
      return s;
    }
    case StmtKind::Return:
      if (s->exp) s->exp = visitCilExpr(v, s->exp);
      break;
    case StmtKind::If:
      s->exp = visitCilExpr(v, s->exp);
      s->b1 = visitCilBlock(v, s->b1);
      s->b2 = visitCilBlock(v, s->b2);
      break;
    case StmtKind::Switch:
      s->exp = visitCilExpr(v, s->exp);
      s->b1 = visitCilBlock(v, s->b1);
      break;
    case StmtKind::Loop:
    case StmtKind::Block: s->b1 = visitCilBlock(v, s->b1); break;
    case StmtKind::Goto:
    case StmtKind::Break:
    case StmtKind::Continue: break;
  }
  InstrList q = v.unqueueInstr();
  if (!q.empty()) {
    // Instructions queued while visiting the statement's expressions run before it.
    auto inner = std::make_shared<stmt>(*s);
    inner->labels.clear();
    s->skind = StmtKind::Block;
    s->b1 = mkBlock({mkInstrStmt(std::move(q)), inner});
    s->b2 = nullptr;
    s->exp = nullptr;
    s->instrs.clear();
  }
  return s;
}

BlockPtr childrenBlock(cilVisitor& v, const BlockPtr& b) {
  // Each statement is replaced by whatever the visit returns.
  for (size_t k = 0; k < b->bstmts.size(); ++k) b->bstmts[k] = visitCilStmt(v, b->bstmts[k]);
  return b;
}

// Visits the function's own variable, then formals, locals and body, in that order.
FundecPtr childrenFunction(cilVisitor& v, const FundecPtr& fd) {
  fd->svar = visitCilVarDecl(v, fd->svar);
  for (auto& f : fd->sformals) f = visitCilVarDecl(v, f);
  for (auto& l : fd->slocals) l = visitCilVarDecl(v, l);
  fd->sbody = visitCilBlock(v, fd->sbody);
  return fd;
}

GlobalList childrenGlobal(cilVisitor& v, const GlobalPtr& g) {
  switch (g->kind) {
    case GlobalKind::GFun: g->fd = visitCilFunction(v, g->fd); break;
    case GlobalKind::GVar:
      g->var = visitCilVarDecl(v, g->var);
      if (g->vinit) g->vinit = visitCilInit(v, g->vinit);
      break;
    case GlobalKind::GVarDecl: g->var = visitCilVarDecl(v, g->var); break;
    // Typedef and struct definitions are walked here, because childrenType never enters them from
    // a use.
    case GlobalKind::GType: g->tinfo->ttype = visitCilType(v, g->tinfo->ttype); break;
    case GlobalKind::GCompTag:
      for (auto& f : g->comp->cfields) f->ftype = visitCilType(v, f->ftype);
      break;
    default: break;
  }
  return {g};
}

// A hook may expand one global into several, and each replacement is walked in turn.
GlobalList visitCilGlobal(cilVisitor& v, const GlobalPtr& g) {
  return doVisit<GlobalList>(v.vglob(g), GlobalList{g}, [&](const GlobalList& gs) {
    GlobalList r;
    for (auto& x : gs)
      for (auto& y : childrenGlobal(v, x)) r.push_back(y);
    return r;
  });
}

}  // namespace

ExpPtr visitCilExpr(cilVisitor& v, ExpPtr e) {
  if (!e) return e;
  return doVisit<ExpPtr>(v.vexpr(e), e, [&](const ExpPtr& x) { return childrenExp(v, x); });
}

LvalPtr visitCilLval(cilVisitor& v, LvalPtr lv) {
  if (!lv) return lv;
  return doVisit<LvalPtr>(v.vlval(lv), lv, [&](const LvalPtr& x) { return childrenLval(v, x); });
}

OffsetPtr visitCilOffset(cilVisitor& v, OffsetPtr o) {
  if (!o) return o;
  return doVisit<OffsetPtr>(v.voffs(o), o, [&](const OffsetPtr& x) { return childrenOffset(v, x); });
}

InstrList visitCilInstr(cilVisitor& v, InstrPtr i) {
  // InstrList differs from InstrPtr, so doVisit cannot be used; a ChangeTo list is returned
  // without walking it.
  auto a = v.vinst(i);
  switch (a.kind) {
    case VisitKind::SkipChildren: return {i};
    case VisitKind::ChangeTo: return a.node;
    case VisitKind::DoChildren: return childrenInstr(v, i);
    case VisitKind::ChangeDoChildrenPost: {
      InstrList r;
      for (auto& x : a.node)
        for (auto& y : childrenInstr(v, x)) r.push_back(y);
      return a.post ? a.post(r) : r;
    }
  }
  return {i};
}

StmtPtr visitCilStmt(cilVisitor& v, StmtPtr s) {
  return doVisit<StmtPtr>(v.vstmt(s), s, [&](const StmtPtr& x) { return childrenStmt(v, x); });
}

BlockPtr visitCilBlock(cilVisitor& v, BlockPtr b) {
  if (!b) return b;
  return doVisit<BlockPtr>(v.vblock(b), b, [&](const BlockPtr& x) { return childrenBlock(v, x); });
}

TypPtr visitCilType(cilVisitor& v, TypPtr t) {
  if (!t) return t;
  return doVisit<TypPtr>(v.vtype(t), t, [&](const TypPtr& x) { return childrenType(v, x); });
}

VarinfoPtr visitCilVarDecl(cilVisitor& v, VarinfoPtr vi) {
  return doVisit<VarinfoPtr>(v.vvdec(vi), vi, [&](const VarinfoPtr& x) {
    // The type is visited and written back into the same varinfo.
    x->vtype = visitCilType(v, x->vtype);
    return x;
  });
}

InitPtr visitCilInit(cilVisitor& v, InitPtr i) {
  return doVisit<InitPtr>(v.vinit(i), i, [&](const InitPtr& x) { return childrenInit(v, x); });
}

FundecPtr visitCilFunction(cilVisitor& v, FundecPtr fd) {
  return doVisit<FundecPtr>(v.vfunc(fd), fd, [&](const FundecPtr& x) { return childrenFunction(v, x); });
}

void visitCilFile(cilVisitor& v, file& f) {
  GlobalList out;
  for (auto& g : f.globals)
    for (auto& x : visitCilGlobal(v, g)) out.push_back(x);
  // Hooks may drop a global by returning an empty list, or add new ones.
  f.globals = std::move(out);
}

void visitCilFileSameGlobals(cilVisitor& v, file& f) {
  // Changes made in place stay, but any replacement list a hook returns is lost.
  for (auto& g : f.globals) visitCilGlobal(v, g);
}

}  // namespace cil
