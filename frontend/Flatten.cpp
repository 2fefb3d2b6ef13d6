#include "frontend/Flatten.h"

#include "frontend/CilUtils.h"
#include "frontend/Failure.h"
#include "frontend/Misc.h"

#include <map>
#include <optional>
#include <set>

namespace frontend {

cil::visitAction<cil::LvalPtr> countMallocCalls::vlval(const cil::LvalPtr& lv) {
  if (lv->host == cil::LhostKind::Var) {
    if (lv->var->vname == "malloc") ++counter_;
    return cil::SkipChildren;
  }
  return cil::DoChildren;
}

std::string flatten_offset(const cil::OffsetPtr& off) {
  switch (off->kind) {
    case cil::OffsetKind::NoOffset:
      return "";
    case cil::OffsetKind::Field:
      return "_" + off->field->fname + flatten_offset(off->next);
    case cil::OffsetKind::Index:
      break;
  }
  throw NotFound();
}

namespace {

using Object = const cil::varinfo*;

// A field access that names one object: the object, the field path and the struct type
// whose field the path starts with.
struct FieldAccess {
  cil::VarinfoPtr obj;
  std::string path;
  const cil::compinfo* comp;
};

// The last field of the lvalue's offset when the offset consists of fields of structs only.
const cil::fieldinfo* struct_field_path(const cil::LvalPtr& lv) {
  if (lv->off->kind != cil::OffsetKind::Field) return nullptr;
  const cil::fieldinfo* last = nullptr;
  for (cil::OffsetPtr o = lv->off; o->kind != cil::OffsetKind::NoOffset; o = o->next) {
    if (o->kind != cil::OffsetKind::Field || !o->field->fcomp->cstruct) return nullptr;
    last = o->field;
  }
  return last;
}

// The lvalue is a bit-field of a struct, reached through fields of structs only. A
// bit-field holds fewer bits than its type, which a variable of that type would not
// model: it is never flattened (its reads stay unknown), and writing it changes no other
// field.
bool is_struct_bitfield(const cil::LvalPtr& lv) {
  const cil::fieldinfo* f = struct_field_path(lv);
  return f && f->fbitfield.has_value();
}

// The access when the lvalue reads or writes a scalar or pointer field that is not a
// bit-field, through fields of structs only, of exactly one object: a struct variable, or
// what a pointer (cast or not) reaches.
std::optional<FieldAccess> field_access(const cil::LvalPtr& lv) {
  if (!struct_field_path(lv) || is_struct_bitfield(lv)) return std::nullopt;
  cil::TypKind k = cil::unrollType(cil::typeOfLval(lv))->kind;
  if (k == cil::TypKind::TArray || k == cil::TypKind::TComp) return std::nullopt;
  std::vector<cil::VarinfoPtr> objs;
  if (lv->host == cil::LhostKind::Var) {
    objs = {lv->var};
  } else {
    cil::ExpPtr e = lv->mem;
    while (e->kind == cil::ExpKind::CastE) e = e->e1;
    if (e->kind != cil::ExpKind::Lval) return std::nullopt;
    objs = cil::Ptranal::resolve_exp(lv->mem);
  }
  if (objs.size() != 1) return std::nullopt;
  return FieldAccess{objs.front(), flatten_offset(lv->off), lv->off->field->fcomp};
}

bool is_pointer_arith(const cil::ExpPtr& e) {
  return e->kind == cil::ExpKind::BinOp &&
         (e->bop == cil::BinOpKind::PlusPI || e->bop == cil::BinOpKind::MinusPI || e->bop == cil::BinOpKind::IndexPI);
}

// What the analysis learns of the objects before anything is replaced.
struct ObjectFacts {
  std::set<Object> tainted;                                  // must keep their shape
  std::map<Object, std::set<const cil::compinfo*>> comps;    // struct types of their accesses
  std::map<Object, std::set<const cil::fundec*>> users;      // functions accessing their fields
  std::set<Object> passed;                                   // reached from a call's arguments
};

// Every object reachable from the values of the expressions, through what they hold.
std::set<Object> reach(const std::vector<cil::ExpPtr>& es) {
  std::set<Object> seen;
  std::vector<cil::VarinfoPtr> work;
  for (const cil::ExpPtr& e : es)
    for (const cil::VarinfoPtr& v : cil::Ptranal::resolve_exp(e)) work.push_back(v);
  while (!work.empty()) {
    cil::VarinfoPtr v = work.back();
    work.pop_back();
    if (cil::isFunctionType(v->vtype) || !seen.insert(v.get()).second) continue;
    for (const cil::VarinfoPtr& w : cil::Ptranal::resolve_exp(cil::evar(v))) work.push_back(w);
  }
  return seen;
}

class analyseVisitor : public cil::nopCilVisitor {
 public:
  analyseVisitor(ObjectFacts& facts, const StrSet& defined) : facts_(facts), defined_(defined) {}
  cil::visitAction<cil::GlobalList> vglob(const cil::GlobalPtr&) override {
    fn_ = nullptr;
    return cil::DoChildren;
  }
  cil::visitAction<cil::FundecPtr> vfunc(const cil::FundecPtr& fd) override {
    fn_ = fd.get();
    return cil::DoChildren;
  }
  cil::visitAction<cil::LvalPtr> vlval(const cil::LvalPtr& lv) override {
    if (auto a = field_access(lv)) {
      facts_.comps[a->obj.get()].insert(a->comp);
      facts_.users[a->obj.get()].insert(fn_);
    }
    return cil::DoChildren;
  }
  cil::visitAction<cil::ExpPtr> vexpr(const cil::ExpPtr& e) override {
    // A pointer moved off an object's start names another part of it, or another object
    // of the same block.
    if (is_pointer_arith(e)) taint(cil::Ptranal::resolve_exp(e->e1));
    return cil::DoChildren;
  }
  cil::visitAction<cil::InstrList> vinst(const cil::InstrPtr& i) override {
    if (i->lv) write(i->lv);
    for (const cil::asm_output& o : i->outputs) write(o.lv);
    if (i->kind == cil::InstrKind::Call) call(*i);
    if (i->kind == cil::InstrKind::Asm) taint(reach(i->args));
    return cil::DoChildren;
  }

 private:
  void taint(const std::vector<cil::VarinfoPtr>& vs) {
    for (const cil::VarinfoPtr& v : vs) facts_.tainted.insert(v.get());
  }
  void taint(const std::set<Object>& vs) { facts_.tainted.insert(vs.begin(), vs.end()); }

  // A write that is not a flattened field changes the objects it may overlap.
  void write(const cil::LvalPtr& lv) {
    if (field_access(lv) || is_struct_bitfield(lv)) return;
    bool whole = cil::unrollType(cil::typeOfLval(lv))->kind == cil::TypKind::TComp;
    bool cells_only = false;  // only cells of an array field, which is never flattened
    for (cil::OffsetPtr o = lv->off; o->kind != cil::OffsetKind::NoOffset; o = o->next)
      if (o->kind == cil::OffsetKind::Index && o != lv->off) cells_only = true;
    if (lv->host == cil::LhostKind::Var) {
      if (whole) facts_.tainted.insert(lv->var.get());
    } else if (whole || !cells_only) {
      taint(cil::Ptranal::resolve_exp(lv->mem));
    }
  }

  void call(const cil::instr& i) {
    std::vector<cil::ExpPtr> handed = i.args;
    if (i.lv && i.lv->host == cil::LhostKind::Mem) handed.push_back(i.lv->mem);
    std::set<Object> reached = reach(handed);
    facts_.passed.insert(reached.begin(), reached.end());
    bool direct = i.e->kind == cil::ExpKind::Lval && i.e->lv->host == cil::LhostKind::Var &&
                  i.e->lv->off->kind == cil::OffsetKind::NoOffset;
    if (direct) {
      const std::string& g = i.e->lv->var->vname;
      // Followed into its body, or a function known to write no memory.
      if (defined_.count(g) || cil::Ptranal::keeps_to_itself(g)) return;
    }
    // A function whose body is unknown here may write whatever its arguments reach.
    taint(reached);
  }

  ObjectFacts& facts_;
  const StrSet& defined_;
  const cil::fundec* fn_ = nullptr;
};

// Whether the call statement runs at most once: it stands in main, on no cycle of main's
// control flow, and nothing calls main.
bool runs_once(const cil::file& f, const cil::Ptranal::HeapSite& site) {
  if (!site.fn || site.fn->svar->vname != "main") return false;
  const cil::stmt* at = nullptr;
  for (const cil::StmtPtr& s : site.fn->sallstmts)
    for (const cil::InstrPtr& i : s->instrs)
      if (i.get() == site.call) at = s.get();
  if (!at) return false;
  std::set<const cil::stmt*> seen;
  std::vector<const cil::stmt*> work(at->succs.begin(), at->succs.end());
  while (!work.empty()) {
    const cil::stmt* s = work.back();
    work.pop_back();
    if (s == at) return false;
    if (!seen.insert(s).second) continue;
    work.insert(work.end(), s->succs.begin(), s->succs.end());
  }
  return !main_is_named(f);
}

// The initialiser of the part of a compound initialiser at the field path `off`.
cil::InitPtr init_at(const cil::InitPtr& in, const cil::OffsetPtr& off) {
  if (!in || off->kind == cil::OffsetKind::NoOffset) return in;
  if (in->kind != cil::InitKind::CompoundInit) return nullptr;
  for (const auto& [o, sub] : in->inits)
    if (o->kind == cil::OffsetKind::Field && o->field == off->field) return init_at(sub, off->next);
  return nullptr;
}

// The variables that stand for flattened fields, created on first use.
class Flattener {
 public:
  Flattener(cil::file& f, const ObjectFacts& facts) : f_(f) {
    for (const cil::GlobalPtr& g : f.globals) {
      if (g->var) {
        global_names_.insert(g->var->vname);
        if (!cil::isFunctionType(g->var->vtype)) var_names_.insert(g->var->vname);
      }
      if (g->fd) {
        global_names_.insert(g->fd->svar->vname);
        for (const auto* vs : {&g->fd->sformals, &g->fd->slocals})
          for (const cil::VarinfoPtr& v : *vs) {
            owner_[v.get()] = g->fd.get();
            local_names_[g->fd.get()].insert(v->vname);
            var_names_.insert(v->vname);
          }
      }
    }
    std::set<Object> from_globals;
    {
      std::vector<cil::ExpPtr> gs;
      for (const cil::GlobalPtr& g : f.globals)
        if (g->kind == cil::GlobalKind::GVar || g->kind == cil::GlobalKind::GVarDecl) gs.push_back(cil::evar(g->var));
      from_globals = reach(gs);
    }
    for (const auto& [obj, comps] : facts.comps)
      if (flattenable(obj, comps, facts, from_globals)) objects_.insert(obj);
  }

  // The variable for the access, or null when its object keeps its shape.
  cil::VarinfoPtr var_of(const cil::LvalPtr& lv) {
    std::optional<FieldAccess> a = field_access(lv);
    if (!a || !objects_.count(a->obj.get())) return nullptr;
    auto key = std::make_pair(a->obj.get(), a->path);
    auto it = vars_.find(key);
    if (it != vars_.end()) return it->second;
    return vars_[key] = create(*a, lv);
  }

 private:
  bool flattenable(Object obj, const std::set<const cil::compinfo*>& comps, const ObjectFacts& facts,
                   const std::set<Object>& from_globals) const {
    if (facts.tainted.count(obj) || comps.size() != 1) return false;
    cil::Ptranal::HeapSite site = cil::Ptranal::heap_site(obj);
    if (site.call) return runs_once(f_, site);
    cil::TypPtr t = cil::unrollType(obj->vtype);
    if (t->kind != cil::TypKind::TComp || t->comp != *comps.begin()) return false;
    if (obj->vglobal) return true;
    // A local lives once per activation of its function: only that activation may see it.
    auto own = owner_.find(obj);
    if (own == owner_.end() || facts.passed.count(obj) || from_globals.count(obj)) return false;
    const std::set<const cil::fundec*>& users = facts.users.at(obj);
    return users.size() == 1 && *users.begin() == own->second;
  }

  // A name that no global has, nor a local of `fd`, or of any function for a global, and
  // that neither reads as a name derived from a variable's nor has one derived from it.
  std::string fresh(const std::string& base, const cil::fundec* fd) {
    auto taken = [&](const std::string& n) {
      if (global_names_.count(n)) return true;
      if (fd) return local_names_[fd].count(n) > 0;
      for (const auto& [g, names] : local_names_)
        if (names.count(n)) return true;
      return false;
    };
    int next = 0;
    std::string n = var_names_.fresh(base, true, next, taken);
    (fd ? local_names_[fd] : global_names_).insert(n);
    return n;
  }

  cil::VarinfoPtr create(const FieldAccess& a, const cil::LvalPtr& lv) {
    cil::TypPtr t = cil::typeOfLval(lv);
    cil::Ptranal::HeapSite site = cil::Ptranal::heap_site(a.obj.get());
    if (!site.call && !a.obj->vglobal) {
      // A local of its function.
      const cil::fundec* fd = owner_.at(a.obj.get());
      cil::VarinfoPtr v = cil::makeVarinfo(false, fresh(a.obj->vname + a.path, fd), t);
      locals_.emplace_back(fd, v);
      return v;
    }
    auto g = std::make_shared<cil::global>();
    g->kind = cil::GlobalKind::GVar;
    Object anchor = nullptr;
    if (site.call) {
      // A block's fields start unknown (as `extern`, they get no first value), and a
      // function without a definition may change them.
      const cil::instr& call = *site.call;
      std::string fn = call.e->kind == cil::ExpKind::Lval && call.e->lv->host == cil::LhostKind::Var
                           ? call.e->lv->var->vname
                           : std::string("heap");
      g->var = cil::makeGlobalVar(fresh(fn + "_" + std::to_string(call.loc.line) + a.path, nullptr), t);
      g->var->vstorage = cil::storage::Extern;
      g->loc = call.loc;
    } else {
      // A global's fields start as its initialiser says, or 0; those of a struct that is
      // only declared here start unknown.
      anchor = a.obj.get();
      g->var = cil::makeGlobalVar(fresh(a.obj->vname + a.path, nullptr), t);
      bool defined = false;
      for (const cil::GlobalPtr& x : f_.globals)
        if ((x->kind == cil::GlobalKind::GVar || x->kind == cil::GlobalKind::GVarDecl) && x->var.get() == anchor) {
          g->loc = x->loc;
          if (x->kind == cil::GlobalKind::GVar) {
            defined = true;
            if (cil::InitPtr in = init_at(x->vinit, lv->off); in && in->kind == cil::InitKind::SingleInit) g->vinit = in;
          }
        }
      if (!defined) g->var->vstorage = cil::storage::Extern;
      // Other files can name a static global's fields no more than the global itself.
      if (defined && a.obj->vstorage == cil::storage::Static) g->var->vstorage = cil::storage::Static;
    }
    g->var->vdecl = g->loc;
    globals_.emplace_back(anchor, g);
    return g->var;
  }

 public:
  // Adds the new variables to the file: a global's fields after its last declaration, a
  // block's at the front, a local struct's to its function's locals.
  void commit() {
    for (auto& [fd, v] : locals_) const_cast<cil::fundec*>(fd)->slocals.push_back(v);
    std::vector<cil::GlobalPtr> front;
    std::map<Object, std::vector<cil::GlobalPtr>> after;
    for (auto& [anchor, g] : globals_) (anchor ? after[anchor] : front).push_back(g);
    std::vector<cil::GlobalPtr> out = front;
    for (size_t k = 0; k < f_.globals.size(); ++k) {
      const cil::GlobalPtr& x = f_.globals[k];
      out.push_back(x);
      if (!x->var || !after.count(x->var.get())) continue;
      bool last = true;
      for (size_t j = k + 1; j < f_.globals.size(); ++j)
        if (f_.globals[j]->var == x->var) last = false;
      if (last) out.insert(out.end(), after[x->var.get()].begin(), after[x->var.get()].end());
    }
    f_.globals = std::move(out);
  }

 private:
  cil::file& f_;
  StrSet global_names_;
  std::map<const cil::fundec*, StrSet> local_names_;
  cil::VarNames var_names_;  // every variable of the file, and those made here
  std::map<Object, const cil::fundec*> owner_;
  std::set<Object> objects_;
  std::map<std::pair<Object, std::string>, cil::VarinfoPtr> vars_;
  std::vector<std::pair<const cil::fundec*, cil::VarinfoPtr>> locals_;
  std::vector<std::pair<Object, cil::GlobalPtr>> globals_;
};

class flattenVisitor : public cil::nopCilVisitor {
 public:
  explicit flattenVisitor(Flattener& fl) : fl_(fl) {}
  cil::visitAction<cil::LvalPtr> vlval(const cil::LvalPtr& lv) override {
    if (cil::VarinfoPtr v = fl_.var_of(lv)) return cil::ChangeTo(cil::var(v));
    return cil::DoChildren;
  }
  cil::visitAction<cil::ExpPtr> vexpr(const cil::ExpPtr& e) override {
    if (e->kind == cil::ExpKind::AddrOf)
      if (cil::VarinfoPtr v = fl_.var_of(e->lv)) return cil::ChangeTo(cil::mkAddrOf(cil::var(v)));
    return cil::DoChildren;
  }

 private:
  Flattener& fl_;
};

}  // namespace

void flatten_fields(cil::file& f) {
  cil::Ptranal::analyze_file(f);
  StrSet defined;
  for (const cil::FundecPtr& fd : cil::fundecsOf(f)) defined.insert(fd->svar->vname);
  ObjectFacts facts;
  {
    analyseVisitor v(facts, defined);
    cil::visitCilFile(v, f);
  }
  Flattener fl(f, facts);
  flattenVisitor v(fl);
  cil::visitCilFile(v, f);
  fl.commit();
}

bool should_flatten(cil::file& f) {
  int counter = 0;
  {
    countMallocCalls v(counter);
    cil::visitCilFile(v, f);
  }
  if (counter == 1) return true;
  if (counter != 2) return false;
  for (const cil::FundecPtr& fd : cil::fundecsOf(f)) {
    counter = 0;
    countMallocCalls v(counter);
    cil::visitCilFunction(v, fd);
    if (counter == 2) return true;
  }
  return false;
}

}  // namespace frontend
