/*
 * Computes, per defined function, the globals it reads and writes. It walks the function body,
 * collects globals named by expressions and assigned by instructions, and merges in its callees'
 * summaries, whether called directly or resolved through the points-to results. analyze gives
 * every definition an empty entry, orders functions callees first, and sweeps until no function's
 * name sets change. init must run before either lookup or the sweeps, since names without a
 * summary fall back to its sets.
 */
#include "frontend/FilterGlobals.h"

#include "frontend/CilUtils.h"
#include "frontend/Failure.h"

namespace frontend {

namespace {

void unite(FilterGlobals::GlobalSet& acc, const FilterGlobals::GlobalSet& s) {
  for (const auto& kv : s) acc.insert(kv);
}

// Both maps are ordered by name, so walking them side by side compares the key sequences. Two
// records with one name count as equal.
bool same_names(const FilterGlobals::GlobalSet& a, const FilterGlobals::GlobalSet& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first) return false;
  return true;
}

std::vector<cil::VarinfoPtr> listing(const FilterGlobals::GlobalSet& s) {
  std::vector<cil::VarinfoPtr> r;
  r.reserve(s.size());
  for (const auto& kv : s) r.push_back(kv.second);
  return r;
}

}  // namespace

void FilterGlobals::init(const cil::file& f) {
  all_.clear();
  for (const cil::VarinfoPtr& v : vars_of_file(f))
    if (is_scalar_or_ptr(v->vtype)) all_.emplace(v->vname, v);
  env_ = all_;
  for (const cil::GlobalPtr& g : f.globals)
    if (g->kind == cil::GlobalKind::GVarDecl && is_scalar_or_ptr(g->var->vtype)) env_.emplace(g->var->vname, g->var);
}

// A name without summary: a function without definition, or any function without `analyze`.
const FilterGlobals::GlobalSet& FilterGlobals::lookup(const StrMap<GlobalSet>& m, const std::string& name) const {
  auto it = m.find(name);
  if (it != m.end()) return it->second;
  // After analyze, every definition has an entry, so only functions without a definition fall
  // through to env_.
  return analyzed_ ? env_ : all_;
}

std::pair<const FilterGlobals::GlobalSet&, const FilterGlobals::GlobalSet&> FilterGlobals::get_fn_vars_str(
    const std::string& name) const {
  return {lookup(read_, name), lookup(write_, name)};
}

std::pair<const FilterGlobals::GlobalSet&, const FilterGlobals::GlobalSet&> FilterGlobals::get_fn_vars(
    const cil::fundec& fd) const {
  return get_fn_vars_str(fd.svar->vname);
}

std::vector<cil::VarinfoPtr> FilterGlobals::get_all_vars(const cil::fundec& fd) const {
  auto [r, w] = get_fn_vars(fd);
  GlobalSet u = r;
  unite(u, w);
  return listing(u);
}

std::pair<std::vector<cil::VarinfoPtr>, std::vector<cil::VarinfoPtr>> FilterGlobals::get_fn_vars_list(
    const cil::fundec& fd) const {
  auto [r, w] = get_fn_vars(fd);
  return {listing(r), listing(w)};
}

// The lvalue's variable when it is a global; nothing inside the lvalue is examined.
void FilterGlobals::handle_lval(const cil::LvalPtr& lv, GlobalSet& acc) const {
  if (lv->host == cil::LhostKind::Var && lv->var->vglobal) acc.emplace(lv->var->vname, lv->var);
}

void FilterGlobals::iter_exp(const cil::ExpPtr& e, GlobalSet& acc) const {
  switch (e->kind) {
    case cil::ExpKind::Const:
    case cil::ExpKind::SizeOf:
    case cil::ExpKind::SizeOfE:
    case cil::ExpKind::SizeOfStr:
    case cil::ExpKind::AlignOf:
    case cil::ExpKind::AlignOfE:
      return;
    case cil::ExpKind::Lval:
    case cil::ExpKind::AddrOf:
    case cil::ExpKind::StartOf:
      handle_lval(e->lv, acc);
      return;
    case cil::ExpKind::UnOp:
    case cil::ExpKind::CastE:
      iter_exp(e->e1, acc);
      return;
    case cil::ExpKind::BinOp:
      iter_exp(e->e1, acc);
      iter_exp(e->e2, acc);
      return;
  }
}

void FilterGlobals::iter_instr(const cil::instr& i, RW& acc) const {
  switch (i.kind) {
    case cil::InstrKind::Set:
      iter_exp(i.e, acc.reads);
      handle_lval(i.lv, acc.writes);
      return;
    case cil::InstrKind::Call: {
      const cil::ExpPtr& fn = i.e;
      // Only a call through a variable or a dereferenced pointer, without offset, is understood. A
      // pointer call takes the union over every defined and undefined function it may resolve to;
      // any other callee form ends the run.
      bool plain = fn->kind == cil::ExpKind::Lval && fn->lv->off->kind == cil::OffsetKind::NoOffset;
      if (plain && fn->lv->host == cil::LhostKind::Var) {
        unite(acc.reads, lookup(read_, fn->lv->var->vname));
        unite(acc.writes, lookup(write_, fn->lv->var->vname));
      } else if (plain && fn->lv->host == cil::LhostKind::Mem) {
        for (const cil::FundecPtr& callee : cil::Ptranal::resolve_funptr(fn->lv->mem)) {
          unite(acc.reads, lookup(read_, callee->svar->vname));
          unite(acc.writes, lookup(write_, callee->svar->vname));
        }
        for (const cil::VarinfoPtr& callee : cil::Ptranal::resolve_undefined_funptr(fn->lv->mem)) {
          unite(acc.reads, lookup(read_, callee->vname));
          unite(acc.writes, lookup(write_, callee->vname));
        }
      } else {
        throw Failure("filterGlobals: call stmt not recognized");
      }
      for (const cil::ExpPtr& a : i.args) iter_exp(a, acc.reads);
      if (i.lv) handle_lval(i.lv, acc.writes);
      return;
    }
    case cil::InstrKind::Asm:
      // Inline assembly may touch any global in the environment, so it counts as reading and
      // writing all of them.
      unite(acc.reads, env_);
      unite(acc.writes, env_);
      return;
  }
}

void FilterGlobals::iter_block(const cil::BlockPtr& b, RW& acc) const {
  if (!b) return;
  for (const cil::StmtPtr& s : b->bstmts) iter_stmt(*s, acc);
}

// A statement and everything nested in it: the union over a function's statement list
// is the same whether nested statements are met once or again inside their parents.
void FilterGlobals::iter_stmt(const cil::stmt& s, RW& acc) const {
  switch (s.skind) {
    case cil::StmtKind::Instr:
      for (const cil::InstrPtr& i : s.instrs) iter_instr(*i, acc);
      return;
    case cil::StmtKind::Return:
      if (s.exp) iter_exp(s.exp, acc.reads);
      return;
    case cil::StmtKind::Goto:
    case cil::StmtKind::Break:
    case cil::StmtKind::Continue:
      return;
    case cil::StmtKind::If:
      iter_exp(s.exp, acc.reads);
      iter_block(s.b1, acc);
      iter_block(s.b2, acc);
      return;
    case cil::StmtKind::Switch:
      // The case statements stand inside the body.
      iter_exp(s.exp, acc.reads);
      iter_block(s.b1, acc);
      return;
    case cil::StmtKind::Loop:
    case cil::StmtKind::Block:
      iter_block(s.b1, acc);
      return;
  }
}

void FilterGlobals::iter_fn(const cil::fundec& fd) {
  RW acc;
  iter_block(fd.sbody, acc);
  // A written global also counts as read, which keeps each read set a superset of its write set.
  unite(acc.reads, acc.writes);
  const std::string& name = fd.svar->vname;
  // The entries exist already (analyze created them); these references are updated in place.
  GlobalSet& r = read_[name];
  GlobalSet& w = write_[name];
  // Only a change of names sets changed_. Within a call cycle, a callee's sets may still be
  // partial in this sweep, so another sweep follows.
  if (!same_names(r, acc.reads) || !same_names(w, acc.writes)) {
    r = std::move(acc.reads);
    w = std::move(acc.writes);
    changed_ = true;
  }
}

void FilterGlobals::print_table(std::ostream& out, const std::string& title, const StrMap<GlobalSet>& m) const {
  out << "\n" << title << " Global variables per function:\n";
  for (const auto& [fn, set] : m) {
    out << fn << ": ";
    bool first = true;
    for (const auto& kv : set) {
      if (!first) out << ", ";
      out << kv.first;
      first = false;
    }
    out << "\n";
  }
  out << "\n";
}

namespace {

// The names of the functions a block calls directly or, through the points-to results,
// through pointers.
void callees(const cil::BlockPtr& b, std::vector<std::string>& out) {
  if (!b) return;
  for (const cil::StmtPtr& s : b->bstmts) {
    if (s->skind == cil::StmtKind::Instr) {
      for (const cil::InstrPtr& i : s->instrs) {
        if (i->kind != cil::InstrKind::Call || i->e->kind != cil::ExpKind::Lval) continue;
        const cil::LvalPtr& lv = i->e->lv;
        if (lv->host == cil::LhostKind::Var)
          out.push_back(lv->var->vname);
        else
          for (const cil::FundecPtr& c : cil::Ptranal::resolve_funptr(lv->mem)) out.push_back(c->svar->vname);
      }
    }
    // Switch, Loop and Block keep their body in b1; only If has a second block.
    callees(s->b1, out);
    if (s->skind == cil::StmtKind::If) callees(s->b2, out);
  }
}

// The functions with every callee before its callers (outside cycles), starting from the
// given order. The summaries are the least fixpoint whatever the order; in this one a
// sweep sees its callees' final sets, so a call graph without cycles needs one sweep
// (and one more to see that nothing changes) instead of one per level of calls.
std::vector<cil::FundecPtr> callees_first(const std::vector<cil::FundecPtr>& fds) {
  // Callee names that match no definition (library or declared-only functions) get no edge.
  std::map<std::string, size_t> index;
  for (size_t k = 0; k < fds.size(); ++k) index.emplace(fds[k]->svar->vname, k);
  std::vector<std::vector<size_t>> succ(fds.size());
  for (size_t k = 0; k < fds.size(); ++k) {
    std::vector<std::string> names;
    callees(fds[k]->sbody, names);
    for (const std::string& n : names) {
      auto it = index.find(n);
      if (it != index.end()) succ[k].push_back(it->second);
    }
  }
  // Iterative depth-first post-order: deep call chains must not deepen the stack.
  std::vector<cil::FundecPtr> order;
  std::vector<char> seen(fds.size(), 0);
  for (size_t root = 0; root < fds.size(); ++root) {
    if (seen[root]) continue;
    std::vector<std::pair<size_t, size_t>> stack = {{root, 0}};
    seen[root] = 1;
    while (!stack.empty()) {
      // node and next refer into the last stack entry. next is advanced before emplace_back, which
      // may move the entries, and neither is used after it.
      auto& [node, next] = stack.back();
      if (next < succ[node].size()) {
        size_t c = succ[node][next++];
        if (!seen[c]) {
          seen[c] = 1;
          stack.emplace_back(c, 0);
        }
      } else {
        // Post-order emits a function after all its unvisited callees. For main calling f, and f
        // calling g, the order is g, f, main.
        order.push_back(fds[node]);
        stack.pop_back();
      }
    }
  }
  return order;
}

}  // namespace

void FilterGlobals::analyze(const cil::file& f, std::ostream& out) {
  std::vector<cil::FundecPtr> fds = fundecs_of_file(f);
  read_.clear();
  write_.clear();
  analyzed_ = true;
  for (const cil::FundecPtr& fd : fds) {
    // operator[] inserts empty sets, so every defined function starts with an empty summary rather
    // than env_.
    read_[fd->svar->vname];
    write_[fd->svar->vname];
  }
  fds = callees_first(fds);
  // Forces the first sweep. The loop ends after a sweep in which no set changed names, so an
  // acyclic call graph takes exactly two sweeps.
  changed_ = true;
  while (changed_) {
    changed_ = false;
    for (const cil::FundecPtr& fd : fds) iter_fn(*fd);
  }
  // Both tables are printed in name order, one line per defined function.
  print_table(out, "Read", read_);
  print_table(out, "Write", write_);
}

}  // namespace frontend
