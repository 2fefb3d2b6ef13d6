// A flow-insensitive, field-insensitive (Andersen-style) points-to analysis over the whole
// file. Abstract locations are variables and functions; the value of an expression is the
// set of locations it may point to. Assignments, argument passing, returned values, global
// initialisers and calls through pointers (resolved while solving) give inclusion
// constraints, solved by iteration to a fixpoint.
//
// Functions without a definition are the program's environment. Whatever it can reach
// escapes: what the arguments of its calls point to (direct calls, and calls through
// pointers that may reach such a function), every global that other files can name, and, closed under pointing to, whatever an escaped location points to. The
// environment may store any escaped address into any escaped location, return one, and
// call an escaped function with escaped arguments. Some functions without definition are
// known to keep to themselves: errorFn and assume, __VERIFIER_nondet_* functions, which
// return a value, free, and allocation functions, which return a fresh block of their own
// call site (realloc possibly its argument's).
#include <algorithm>
#include <map>
#include <set>

#include "frontend/cil/cil.h"

namespace cil {

namespace {

using Loc = varinfo*;
using LocSet = std::set<Loc>;

struct State {
  bool analyzed = false;
  std::vector<FundecPtr> funs;
  std::map<Loc, FundecPtr> fundecOf;
  std::map<Loc, VarinfoPtr> keep;      // keeps the records alive
  std::map<Loc, LocSet> pts;
  std::map<Loc, LocSet> rets;          // function -> values it returns
  std::map<Loc, const fundec*> owner;  // local -> its function (for the report)
  // Constraints, replayed until nothing changes.
  std::vector<std::pair<LvalPtr, ExpPtr>> assigns;
  std::vector<std::pair<const instr*, const fundec*>> calls;
  std::vector<std::pair<Loc, ExpPtr>> returns;
  std::vector<InstrPtr> callKeep;
  std::map<const instr*, VarinfoPtr> heap;  // one abstract block per allocating call site
  LocSet nameable;                          // globals with external linkage
  LocSet escaped;                           // what the environment can reach
  LocSet numbered;                          // whose address is stored or converted to an integer
  std::vector<ExpPtr> toInteger;            // conversions of pointers to integers
  std::map<Loc, Ptranal::HeapSite> heapSites;
  bool changed = false;
  bool solved = false;
} st;

// A fresh block of the call site of a function without definition, which its result may
// point to.
Loc heapOf(const instr& i, const fundec* caller) {
  auto it = st.heap.find(&i);
  if (it != st.heap.end()) return it->second.get();
  std::string fn = i.e->kind == ExpKind::Lval && i.e->lv->host == LhostKind::Var ? i.e->lv->var->vname : "call";
  auto v = makeVarinfo(true, "<" + fn + "@" + (caller ? caller->svar->vname + ":" : std::string()) + std::to_string(i.loc.line) + ">", voidType);
  st.heap[&i] = v;
  st.heapSites[v.get()] = Ptranal::HeapSite{&i, caller};
  st.keep.emplace(v.get(), v);
  return v.get();
}

void note(const VarinfoPtr& v) { st.keep.emplace(v.get(), v); }

LocSet values(const ExpPtr& e);
bool isTruthValue(const ExpPtr& e);

// The locations an lvalue designates.
LocSet lvalLocs(const LvalPtr& lv) {
  if (lv->host == LhostKind::Var) {
    note(lv->var);
    return {lv->var.get()};
  }
  return values(lv->mem);
}

LocSet contents(const LvalPtr& lv) {
  LocSet r;
  for (Loc l : lvalLocs(lv)) {
    auto it = st.pts.find(l);
    if (it != st.pts.end()) r.insert(it->second.begin(), it->second.end());
  }
  return r;
}

LocSet values(const ExpPtr& e) {
  switch (e->kind) {
    case ExpKind::Lval: {
      // A function designator stands for its address.
      if (e->lv->host == LhostKind::Var && isFunctionType(e->lv->var->vtype)) return lvalLocs(e->lv);
      return contents(e->lv);
    }
    case ExpKind::AddrOf:
    case ExpKind::StartOf: return lvalLocs(e->lv);
    case ExpKind::CastE: {
      LocSet r = values(e->e1);
      bool fromPointer = isPointerType(typeOf(e->e1));
      if (fromPointer && isIntegralType(e->t))
        for (Loc v : r)
          if (st.numbered.insert(v).second) st.changed = true;
      // A number may equal an address that went into an integer although no value flowed
      // from it (`while (b != a) b++;`): a pointer made of one that no address is seen to
      // go into may point to whatever was stored or converted to an integer, unless the
      // number is a constant or a truth value (`!a`, a comparison).
      if (!fromPointer && isPointerType(e->t) && r.empty() && !isConstant(e->e1) && !isTruthValue(e->e1))
        r = st.numbered;
      return r;
    }
    // An address may pass through integers: -(-a) and ~~a are a again.
    case ExpKind::UnOp: return e->uop == UnOpKind::LNot ? LocSet{} : values(e->e1);
    case ExpKind::BinOp: {
      LocSet a = values(e->e1);
      if (e->bop == BinOpKind::PlusPI || e->bop == BinOpKind::MinusPI || e->bop == BinOpKind::IndexPI) return a;
      LocSet b = values(e->e2);
      a.insert(b.begin(), b.end());
      return a;
    }
    default: return {};
  }
}

bool isTruthValue(const ExpPtr& e) {
  if (e->kind == ExpKind::CastE) return isTruthValue(e->e1);
  if (e->kind == ExpKind::UnOp) return e->uop == UnOpKind::LNot;
  if (e->kind != ExpKind::BinOp) return false;
  switch (e->bop) {
    case BinOpKind::Lt: case BinOpKind::Gt: case BinOpKind::Le: case BinOpKind::Ge:
    case BinOpKind::Eq: case BinOpKind::Ne: case BinOpKind::LAnd: case BinOpKind::LOr: return true;
    default: return false;
  }
}

// A stored address may come back as a number that no value is seen to flow from (a union
// member read as an integer, then a counter run up to it): it joins what such a number
// may point to.
void addTo(Loc l, const LocSet& vs) {
  auto& s = st.pts[l];
  for (Loc v : vs) {
    if (s.insert(v).second) st.changed = true;
    if (!isFunctionType(v->vtype) && st.numbered.insert(v).second) st.changed = true;
  }
}

void escape(const LocSet& vs) {
  for (Loc v : vs)
    if (st.escaped.insert(v).second) st.changed = true;
}

bool is_allocation(const std::string& f) {
  static const std::set<std::string> names = {"malloc", "calloc", "realloc", "alloca", "__builtin_alloca",
                                              "valloc", "memalign", "aligned_alloc"};
  return names.count(f) > 0;
}


void assign(const LvalPtr& lv, const LocSet& vs) {
  if (vs.empty()) return;
  for (Loc l : lvalLocs(lv)) addTo(l, vs);
}

std::vector<FundecPtr> callees(const ExpPtr& fn) {
  std::vector<FundecPtr> r;
  LocSet ls;
  if (fn->kind == ExpKind::Lval && fn->lv->host == LhostKind::Var) ls = lvalLocs(fn->lv);
  else if (fn->kind == ExpKind::Lval && fn->lv->host == LhostKind::Mem) ls = values(fn->lv->mem);
  else ls = values(fn);
  for (Loc l : ls) {
    auto it = st.fundecOf.find(l);
    if (it != st.fundecOf.end()) r.push_back(it->second);
  }
  return r;
}

class Collector : public nopCilVisitor {
 public:
  explicit Collector(const fundec* fd) : fd_(fd) {}
  visitAction<InstrList> vinst(const InstrPtr& i) override {
    if (i->kind == InstrKind::Set) st.assigns.emplace_back(i->lv, i->e);
    if (i->kind == InstrKind::Call) {
      st.callKeep.push_back(i);
      st.calls.emplace_back(i.get(), fd_);
    }
    return DoChildren;
  }
  // Conversions of pointers to integers wherever they are (in conditions too).
  visitAction<ExpPtr> vexpr(const ExpPtr& e) override {
    if (e->kind == ExpKind::CastE && isIntegralType(e->t) && isPointerType(typeOf(e->e1))) st.toInteger.push_back(e);
    return DoChildren;
  }
  visitAction<StmtPtr> vstmt(const StmtPtr& s) override {
    if (s->skind == StmtKind::Return && s->exp && fd_) st.returns.emplace_back(fd_->svar.get(), s->exp);
    return DoChildren;
  }

 private:
  const fundec* fd_;
};

void initAssigns(const LvalPtr& base, const InitPtr& i) {
  if (i->kind == InitKind::SingleInit) st.assigns.emplace_back(base, i->e);
  else
    for (auto& [o, sub] : i->inits) initAssigns(base, sub);  // field-insensitive: all into the variable
}

std::string locName(Loc l) {
  auto it = st.owner.find(l);
  if (it != st.owner.end()) return it->second->svar->vname + "::" + l->vname;
  return l->vname;
}

}  // namespace

void Ptranal::clear() { st = State{}; }

void Ptranal::analyze_file(file& f) {
  st = State{};
  for (auto& g : f.globals) {
    if (g->kind == GlobalKind::GFun) {
      st.funs.push_back(g->fd);
      st.fundecOf[g->fd->svar.get()] = g->fd;
      note(g->fd->svar);
      for (auto& v : g->fd->sformals) {
        note(v);
        st.owner[v.get()] = g->fd.get();
      }
      for (auto& v : g->fd->slocals) {
        note(v);
        st.owner[v.get()] = g->fd.get();
      }
      Collector c(g->fd.get());
      visitCilBlock(c, g->fd->sbody);
    } else if (g->kind == GlobalKind::GVar && g->vinit) {
      note(g->var);
      initAssigns(var(g->var), g->vinit);
    }
    const VarinfoPtr& v = g->kind == GlobalKind::GFun ? g->fd->svar : g->var;
    bool named = g->kind == GlobalKind::GFun || g->kind == GlobalKind::GVar || g->kind == GlobalKind::GVarDecl;
    if (named && v && v->vstorage != storage::Static) {
      note(v);
      st.nameable.insert(v.get());
    }
  }
  st.analyzed = true;
}

namespace {

void solve() {
  if (st.solved) return;
  st.solved = true;
  do {
    st.changed = false;
    for (auto& e : st.toInteger) values(e);
    for (auto& [lv, e] : st.assigns) assign(lv, values(e));
    for (auto& [f, e] : st.returns) {
      auto& r = st.rets[f];
      for (Loc v : values(e))
        if (r.insert(v).second) st.changed = true;
    }
    for (auto& [i, caller] : st.calls) {
      // The functions without definition it may call, directly or through a pointer.
      LocSet undefined;
      if (i->e->kind == ExpKind::Lval && i->e->lv->host == LhostKind::Var) {
        if (!st.fundecOf.count(i->e->lv->var.get())) undefined.insert(i->e->lv->var.get());
      } else {
        for (Loc l : values(i->e->kind == ExpKind::Lval && i->e->lv->host == LhostKind::Mem ? i->e->lv->mem : i->e))
          if (isFunctionType(l->vtype) && !st.fundecOf.count(l)) undefined.insert(l);
      }
      for (Loc fl : undefined) {
        const std::string& f = fl->vname;
        TypPtr ft = unrollType(fl->vtype);
        bool gives_pointer = i->lv && ft->kind == TypKind::TFun && isPointerType(ft->base);
        if (!Ptranal::keeps_to_itself(f)) {
          escape(st.nameable);
          for (const ExpPtr& a : i->args) escape(values(a));
          // Whatever its declared type (an integer, a struct holding a pointer), the
          // result may carry an address that the environment holds, or a block of its own.
          if (i->lv) {
            assign(i->lv, st.escaped);
            assign(i->lv, {heapOf(*i, caller)});
          }
        }
        if (gives_pointer) assign(i->lv, {heapOf(*i, caller)});
        if (gives_pointer && f == "realloc" && !i->args.empty()) assign(i->lv, values(i->args[0]));
      }
      for (auto& fd : callees(i->e)) {
        for (size_t k = 0; k < i->args.size() && k < fd->sformals.size(); ++k) {
          note(fd->sformals[k]);
          addTo(fd->sformals[k].get(), values(i->args[k]));
        }
        // Arguments beyond the formals are read with va_arg, a function without
        // definition: they are handed to the environment.
        for (size_t k = fd->sformals.size(); k < i->args.size(); ++k) escape(values(i->args[k]));
        // A formal that the call leaves without an argument (an old-style definition, a
        // pointer of another function type) holds whatever the stack holds: a number that
        // no address is seen to go into.
        const LocSet numbered = i->args.size() < fd->sformals.size() ? st.numbered : LocSet{};
        for (size_t k = i->args.size(); k < fd->sformals.size(); ++k) {
          note(fd->sformals[k]);
          addTo(fd->sformals[k].get(), numbered);
        }
        if (i->lv) assign(i->lv, st.rets[fd->svar.get()]);
      }
    }
    // The environment's own stores, and its calls of escaped functions.
    LocSet reached = st.escaped;
    for (Loc l : reached) {
      auto p = st.pts.find(l);
      if (p != st.pts.end()) escape(p->second);
      addTo(l, st.escaped);
      auto fd = st.fundecOf.find(l);
      if (fd == st.fundecOf.end()) continue;
      for (const VarinfoPtr& formal : fd->second->sformals) addTo(formal.get(), st.escaped);
      escape(st.rets[l]);
    }
  } while (st.changed);
}

}  // namespace

void Ptranal::compute_results(bool print, std::ostream& out) {
  if (print) out << "Computing points-to sets...\n";
  if (!st.analyzed) return;
  solve();
  if (!print) return;
  std::vector<Loc> order;
  for (auto& [l, s] : st.pts)
    if (!s.empty()) order.push_back(l);
  std::sort(order.begin(), order.end(), [](Loc a, Loc b) { return a->vid < b->vid; });
  size_t total = 0;
  for (Loc l : order) {
    std::vector<Loc> targets(st.pts[l].begin(), st.pts[l].end());
    std::sort(targets.begin(), targets.end(), [](Loc a, Loc b) { return a->vid < b->vid; });
    out << "  " << locName(l) << " -> {";
    for (size_t k = 0; k < targets.size(); ++k) out << (k ? ", " : "") << locName(targets[k]);
    out << "}\n";
    total += targets.size();
  }
  out << "Points-to sets: " << order.size() << " non-empty, " << total << " targets in total\n";
}

std::vector<FundecPtr> Ptranal::resolve_funptr(const ExpPtr& e) {
  std::vector<FundecPtr> r;
  if (!st.analyzed) return r;
  solve();
  LocSet vs = values(e);
  for (auto& fd : st.funs)
    if (vs.count(fd->svar.get())) r.push_back(fd);
  return r;
}

std::vector<VarinfoPtr> Ptranal::resolve_undefined_funptr(const ExpPtr& e) {
  std::vector<VarinfoPtr> r;
  for (const VarinfoPtr& v : resolve_exp(e))
    if (isFunctionType(v->vtype) && !st.fundecOf.count(v.get())) r.push_back(v);
  return r;
}

std::vector<VarinfoPtr> Ptranal::resolve_exp(const ExpPtr& e) {
  std::vector<VarinfoPtr> r;
  if (!st.analyzed) return r;
  solve();
  for (Loc l : values(e)) {
    auto it = st.keep.find(l);
    if (it != st.keep.end()) r.push_back(it->second);
  }
  std::sort(r.begin(), r.end(), [](const VarinfoPtr& a, const VarinfoPtr& b) { return a->vid < b->vid; });
  return r;
}

bool Ptranal::keeps_to_itself(const std::string& f) {
  return f == "errorFn" || f == "assume" || f == "free" || f.rfind("__VERIFIER_nondet_", 0) == 0 || is_allocation(f);
}

Ptranal::HeapSite Ptranal::heap_site(const varinfo* v) {
  if (st.analyzed) solve();
  auto it = st.heapSites.find(const_cast<varinfo*>(v));
  return it == st.heapSites.end() ? HeapSite{} : it->second;
}

bool Ptranal::may_alias(const ExpPtr& a, const ExpPtr& b) {
  if (st.analyzed) solve();
  LocSet x = values(a), y = values(b);
  for (Loc l : x)
    if (y.count(l)) return true;
  return false;
}

}  // namespace cil
