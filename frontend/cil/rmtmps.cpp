// Removal of unused temporaries, locals, static definitions, declarations and types.
// Roots are the definitions visible outside the file (functions and variables that are
// not static) and main; everything they reach, transitively, stays.
#include <map>
#include <set>

#include "frontend/cil/cil.h"

namespace cil {

namespace {

// Removes globals that nothing reachable uses, by marking from roots. Marks holds the variables,
// structs, enums and typedefs reached so far, plus a worklist of global variables reached but not
// yet processed. Marker walks code and initialisers: it queues each global variable the first time
// it sees one and hands every type to markType, which follows pointers, arrays, function types,
// typedefs and struct fields. removeUnusedTemps seeds the marks from the roots and drains the
// worklist by processing every definition and declaration of each queued variable. It then keeps
// only marked globals and, last, drops locals that no remaining function body mentions.
struct Marks {
  std::set<const varinfo*> vars;
  std::set<const compinfo*> comps;
  std::set<const enuminfo*> enums;
  std::set<const typeinfo*> types;
  std::vector<const varinfo*> work;
};

// Declared ahead because Marker and markType call each other, since array length expressions are
// walked with a Marker.
void markType(const TypPtr& t, Marks& m);

class Marker : public nopCilVisitor {
 public:
  // When locals is given, non-global variables are collected there; otherwise they are ignored.
  explicit Marker(Marks& m, std::set<const varinfo*>* locals = nullptr) : m_(m), locals_(locals) {}
  visitAction<VarinfoPtr> vvrbl(const VarinfoPtr& v) override {
    if (v->vglobal) {
      // insert().second is true only on first sight, so each global is queued once and recursive
      // functions cannot loop the worklist.
      if (m_.vars.insert(v.get()).second) m_.work.push_back(v.get());
    } else if (locals_) {
      locals_->insert(v.get());
    }
    return SkipChildren;
  }
  visitAction<TypPtr> vtype(const TypPtr& t) override {
    markType(t, m_);
    // markType does its own deduplicated recursion, so the visitor does not descend into the type.
    return SkipChildren;
  }
  visitAction<ExpPtr> vexpr(const ExpPtr& e) override {
    // An enum constant keeps its enum alive even when the enum type itself is never named.
    if (e->kind == ExpKind::Const && e->cst.kind == ConstKind::CEnum && e->cst.enm) m_.enums.insert(e->cst.enm);
    if (e->kind == ExpKind::CastE || e->kind == ExpKind::SizeOf || e->kind == ExpKind::AlignOf) markType(e->t, m_);
    if (e->kind == ExpKind::SizeOfE || e->kind == ExpKind::AlignOfE) markType(typeOf(e->e1), m_);
    return DoChildren;
  }
  visitAction<OffsetPtr> voffs(const OffsetPtr& o) override {
    // A field access keeps the struct that owns the field.
    if (o->kind == OffsetKind::Field && o->field->fcomp) markType(TComp(o->field->fcomp), m_);
    return DoChildren;
  }
  visitAction<InitPtr> vinit(const InitPtr& i) override {
    if (i->kind == InitKind::CompoundInit) markType(i->t, m_);
    return DoChildren;
  }

 private:
  Marks& m_;
  std::set<const varinfo*>* locals_;
};

// Cycles end because typedefs and structs recurse only when first inserted: for struct node {
// struct node* next; }, the field's pointer leads back to node, the insert fails and recursion
// stops.
void markType(const TypPtr& t, Marks& m) {
  if (!t) return;
  switch (t->kind) {
    case TypKind::TPtr: markType(t->base, m); break;
    case TypKind::TArray: {
      markType(t->base, m);
      if (t->length) {
        // Length expressions may mention globals; they land in m.work and are processed by the
        // main loop.
        Marker mk(m);
        visitCilExpr(mk, t->length);
      }
      break;
    }
    case TypKind::TFun:
      markType(t->base, m);
      if (t->args)
        for (auto& a : *t->args) markType(a.type, m);
      break;
    case TypKind::TNamed:
      if (m.types.insert(t->tinfo).second) markType(t->tinfo->ttype, m);
      break;
    case TypKind::TComp:
      if (m.comps.insert(t->comp).second)
        for (auto& f : t->comp->cfields) markType(f->ftype, m);
      break;
    case TypKind::TEnum: m.enums.insert(t->enm); break;
    default: break;
  }
}

bool isRoot(const global& g) {
  if (g.kind == GlobalKind::GFun) {
    const varinfo& v = *g.fd->svar;
    if (v.vname == "main") return true;
    // Example: a static function is not a root, and neither is an inline function whose storage is
    // not Extern; main is a root whatever its storage.
    return v.vstorage != storage::Static && !(v.vinline && v.vstorage != storage::Extern);
  }
  if (g.kind == GlobalKind::GVar) return g.var->vstorage != storage::Static;
  return g.kind == GlobalKind::GAsm || g.kind == GlobalKind::GPragma || g.kind == GlobalKind::GText;
}

}  // namespace

void Rmtmps::removeUnusedTemps(file& f) {
  Marks m;
  // One variable can have several declarations and a definition; all of them are processed when it
  // is reached.
  std::map<const varinfo*, std::vector<GlobalPtr>> defs;
  for (auto& g : f.globals)
    if ((g->kind == GlobalKind::GFun && g->fd) || g->kind == GlobalKind::GVar || g->kind == GlobalKind::GVarDecl)
      defs[g->kind == GlobalKind::GFun ? g->fd->svar.get() : g->var.get()].push_back(g);

  // Marks the types of a global and walks its body or initialiser, queueing any globals it finds.
  auto process = [&](const GlobalPtr& g) {
    Marker mk(m);
    switch (g->kind) {
      case GlobalKind::GFun: {
        markType(g->fd->svar->vtype, m);
        for (auto& v : g->fd->sformals) markType(v->vtype, m);
        for (auto& v : g->fd->slocals) markType(v->vtype, m);
        visitCilBlock(mk, g->fd->sbody);
        break;
      }
      case GlobalKind::GVar:
        markType(g->var->vtype, m);
        if (g->vinit) visitCilInit(mk, g->vinit);
        break;
      case GlobalKind::GVarDecl: markType(g->var->vtype, m); break;
      default: break;
    }
  };
  for (auto& g : f.globals) {
    if (!isRoot(*g)) continue;
    // Roots go straight into m.vars instead of m.work because they are processed at once; a later
    // reference to them is then not requeued.
    if (g->kind == GlobalKind::GFun) m.vars.insert(g->fd->svar.get());
    if (g->kind == GlobalKind::GVar) m.vars.insert(g->var.get());
    process(g);
  }
  // Terminates because each variable is pushed at most once.
  while (!m.work.empty()) {
    const varinfo* v = m.work.back();
    m.work.pop_back();
    auto it = defs.find(v);
    // A reached variable with no global in this file has nothing to process.
    if (it == defs.end()) continue;
    for (auto& g : it->second) process(g);
  }

  std::vector<GlobalPtr> kept;
  for (auto& g : f.globals) {
    bool keep = true;
    switch (g->kind) {
      case GlobalKind::GFun: keep = m.vars.count(g->fd->svar.get()) > 0; break;
      case GlobalKind::GVar:
      case GlobalKind::GVarDecl: keep = m.vars.count(g->var.get()) > 0; break;
      case GlobalKind::GType: keep = m.types.count(g->tinfo) > 0; break;
      case GlobalKind::GCompTag:
      case GlobalKind::GCompTagDecl: keep = m.comps.count(g->comp) > 0; break;
      case GlobalKind::GEnumTag:
      case GlobalKind::GEnumTagDecl: keep = m.enums.count(g->enm) > 0; break;
      // Other kinds of global are always kept.
      default: break;
    }
    if (keep) kept.push_back(g);
  }
  f.globals = std::move(kept);

  // Unused locals of the remaining functions.
  for (auto& g : f.globals) {
    if (g->kind != GlobalKind::GFun) continue;
    std::set<const varinfo*> used;
    // The marks are thrown away; only the set of used locals matters here.
    Marks scratch;
    Marker mk(scratch, &used);
    visitCilBlock(mk, g->fd->sbody);
    std::vector<VarinfoPtr> locals;
    for (auto& v : g->fd->slocals) {
      if (used.count(v.get())) {
        // Formals are not pruned; only locals that appear in the body survive, flagged as
        // referenced.
        v->vreferenced = true;
        locals.push_back(v);
      }
    }
    g->fd->slocals = std::move(locals);
  }
}

}  // namespace cil
