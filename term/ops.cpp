// Unification, standard order, copying and inspection.

#include "term/ops.h"

#include "term/attr.h"
#include "term/cell.h"
#include "term/trail.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace term {

namespace {

// A variable can keep an attribute vector whose slots are all null after removals, so each slot is
// checked.
bool has_any_attr(VarCell* v) {
  if (!v->attrs) return false;
  for (Attribute* a : v->attrs->slots)
    if (a) return true;
  return false;
}

// Binds v to value after asking the hooks of v's attributes.
bool bind_cell(VarCell* v, Cell* value, std::vector<Goal>& after) {
  // Hooks run before the binding is made and in slot order, i.e. module registration order. Only
  // variables with an attribute pay for this.
  if (has_any_attr(v)) {
    auto& mods = attr_modules();
    Term var(static_cast<Cell*>(v));
    Term val(value);
    // The hooks may change the attributes; walk by index and re-read each slot.
    for (size_t i = 0; i < mods.size(); ++i) {
      if (!v->attrs || i >= v->attrs->slots.size()) break;
      Attribute* a = v->attrs->slots[i];
      if (!a) continue;
      // Keep the record alive while its hook runs, also when the hook throws.
      attr_retain(a);
      struct Release { Attribute* a; ~Release() { attr_release(a); } } release{a};
      // A failing hook returns false with v still unbound; unify() then reports failure without
      // committing its Trial.
      if (!mods[i]->verify(var, val, a, after)) return false;
      // In this case the value is not bound here; the caller's re-check of the pair decides what
      // remains.
      if (v->ref) return true;  // a hook bound the variable itself; the caller re-checks
    }
  }
  // The binding is trailed before it is made, and it holds one counted reference on value, as
  // VarCell::ref requires.
  trail_binding(v);
  v->ref = value;
  retain(value);
  return true;
}

bool unify_cells(Cell* a, Cell* b, std::vector<Goal>& after);

bool unify_var_var(VarCell* x, VarCell* y, std::vector<Goal>& after) {
  bool ax = has_any_attr(x), ay = has_any_attr(y);
  // The plain variable is bound to the attributed one, so the attributes stay reachable and no
  // hook runs. When both or neither have attributes, the younger is bound to the older, and in the
  // attributed case the hooks of the younger run.
  if (ax != ay) {
    // The plain variable takes the attributed one as its value; no hook runs.
    if (ax) return bind_cell(y, x, after);
    return bind_cell(x, y, after);
  }
  // Younger to older.
  if (x->id > y->id) return bind_cell(x, y, after);
  return bind_cell(y, x, after);
}

bool unify_cells(Cell* a0, Cell* b0, std::vector<Goal>& after) {
  // An explicit stack replaces recursion, so deep terms and long lists do not grow the C++ stack.
  std::vector<std::pair<Cell*, Cell*>> stack;
  stack.emplace_back(a0, b0);
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    a = deref_cell(a);
    b = deref_cell(b);
    // The same cell is trivially unified; this also covers equal atoms, which are interned.
    if (a == b) continue;
    if (a->tag == Tag::Var) {
      if (b->tag == Tag::Var) {
        if (!unify_var_var(as_var(a), as_var(b), after)) return false;
      } else if (!bind_cell(as_var(a), b, after)) {
        return false;
      }
      // A hook may have bound the variable to something else: check the pair again.
      if (deref_cell(a) != deref_cell(b)) stack.emplace_back(a, b);
      continue;
    }
    if (b->tag == Tag::Var) {
      if (!bind_cell(as_var(b), a, after)) return false;
      if (deref_cell(a) != deref_cell(b)) stack.emplace_back(a, b);
      continue;
    }
    if (a->tag != b->tag) return false;
    switch (a->tag) {
      case Tag::Atom:
        return false;  // interned: distinct cells are distinct atoms
      case Tag::Int:
        if (as_int(a)->value != as_int(b)->value) return false;
        break;
      case Tag::Float:
        // NaN compares unequal to itself, so two distinct NaN cells do not unify.
        if (!(as_float(a)->value == as_float(b)->value)) return false;
        break;
      case Tag::Compound: {
        CompoundCell* x = as_compound(a);
        CompoundCell* y = as_compound(b);
        if (x->functor != y->functor || x->args.size() != y->args.size()) return false;
        // Arguments are pushed in reverse, so they are unified left to right.
        for (size_t i = x->args.size(); i-- > 0;)
          stack.emplace_back(x->args[i].cell(), y->args[i].cell());
        break;
      }
      case Tag::Var:
        break;
    }
  }
  return true;
}

bool run_goals(std::vector<Goal>& after) {
  // Goals run in the order the hooks pushed them, and the first false result stops the run.
  for (size_t i = 0; i < after.size(); ++i)
    if (!after[i]()) return false;
  return true;
}

int sign(int c) { return (c > 0) - (c < 0); }

// Standard order ranks variables first, then numbers, then atoms, then compounds.
int type_rank(Tag t) {
  switch (t) {
    case Tag::Var: return 0;
    case Tag::Int:
    case Tag::Float: return 1;
    case Tag::Atom: return 3;
    case Tag::Compound: return 4;
  }
  return 5;
}

int compare_numbers(Cell* a, Cell* b) {
  if (a->tag == Tag::Int && b->tag == Tag::Int) return sign(cmp(as_int(a)->value, as_int(b)->value));
  if (a->tag == Tag::Float && b->tag == Tag::Float) {
    double x = as_float(a)->value, y = as_float(b)->value;
    if (x < y) return -1;
    if (x > y) return 1;
    if (x == y) return 0;
    // NaN: order it before every other float, and equal to itself.
    bool nx = std::isnan(x), ny = std::isnan(y);
    return nx && ny ? 0 : (nx ? -1 : 1);
  }
  // Mixed: by value; equal values put the float first.
  if (a->tag == Tag::Int) {
    double y = as_float(b)->value;
    if (std::isnan(y)) return 1;
    int c = std::isinf(y) ? (y > 0 ? -1 : 1) : sign(cmp(as_int(a)->value, y));
    return c != 0 ? c : 1;
  }
  double x = as_float(a)->value;
  if (std::isnan(x)) return -1;
  int c = std::isinf(x) ? (x > 0 ? 1 : -1) : -sign(cmp(as_int(b)->value, x));
  return c != 0 ? c : -1;
}

// Each compound is compared by arity, then by functor name, then by its arguments left to right.
// The last argument is handled by looping, so a long list does not recurse.
int compare_cells(Cell* a, Cell* b) {
  for (;;) {
    a = deref_cell(a);
    b = deref_cell(b);
    if (a == b) return 0;
    int ra = type_rank(a->tag), rb = type_rank(b->tag);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (a->tag) {
      case Tag::Var: {
        uint64_t x = as_var(a)->id, y = as_var(b)->id;
        return x < y ? -1 : (x > y ? 1 : 0);
      }
      case Tag::Int:
      case Tag::Float:
        return compare_numbers(a, b);
      case Tag::Atom:
        // Atoms compare by the byte order of their names.
        return sign(as_atom(a)->atom.name().compare(as_atom(b)->atom.name()));
      case Tag::Compound: {
        CompoundCell* x = as_compound(a);
        CompoundCell* y = as_compound(b);
        if (x->args.size() != y->args.size()) return x->args.size() < y->args.size() ? -1 : 1;
        if (x->functor != y->functor) return sign(x->functor.name().compare(y->functor.name()));
        size_t n = x->args.size();
        for (size_t i = 0; i + 1 < n; ++i) {
          int c = compare_cells(x->args[i].cell(), y->args[i].cell());
          if (c) return c;
        }
        a = x->args[n - 1].cell();
        b = y->args[n - 1].cell();
        continue;
      }
    }
    return 0;
  }
}

template <class VarFn>
Term copy_cells(Cell* c, VarFn& on_var) {
  Term result;
  Term* slot = &result;
  for (;;) {
    c = deref_cell(c);
    if (c->tag == Tag::Var) {
      *slot = on_var(c);
      return result;
    }
    if (c->tag != Tag::Compound) {
      *slot = Term(c);
      return result;
    }
    CompoundCell* k = as_compound(c);
    size_t n = k->args.size();
    std::vector<Term> args(n);
    for (size_t i = 0; i + 1 < n; ++i) args[i] = copy_cells(k->args[i].cell(), on_var);
    Term nt = Term::compound(k->functor, std::move(args));
    CompoundCell* nk = as_compound(nt.cell());
    *slot = std::move(nt);
    // The slot points into the new compound's cell, which keeps its address after nt is moved into
    // the previous slot.
    slot = &nk->args[n - 1];
    c = k->args[n - 1].cell();
  }
}

}  // namespace

// The fast paths bind or compare directly, without a Trial or hooks. Two compounds, and any case
// that involves an attributed variable, go through the general path.
bool unify(const Term& a, const Term& b) {
  // Fast paths: a plain variable on either side, or two atomic terms.
  Cell* x = deref_cell(a.cell());
  Cell* y = deref_cell(b.cell());
  if (x == y) return true;
  if (x->tag == Tag::Var && y->tag == Tag::Var) {
    if (!has_any_attr(as_var(x)) && !has_any_attr(as_var(y))) {
      // Between two plain variables, the younger is bound to the older.
      VarCell* young = as_var(x)->id > as_var(y)->id ? as_var(x) : as_var(y);
      Cell* old = young == as_var(x) ? y : x;
      trail_binding(young);
      young->ref = old;
      retain(old);
      return true;
    }
  } else if (x->tag == Tag::Var || y->tag == Tag::Var) {
    VarCell* v = as_var(x->tag == Tag::Var ? x : y);
    Cell* val = x->tag == Tag::Var ? y : x;
    if (!has_any_attr(v)) {
      trail_binding(v);
      v->ref = val;
      retain(val);
      return true;
    }
  } else if (x->tag != Tag::Compound || y->tag != Tag::Compound) {
    if (x->tag != y->tag) return false;
    switch (x->tag) {
      case Tag::Int: return as_int(x)->value == as_int(y)->value;
      case Tag::Float: return as_float(x)->value == as_float(y)->value;
      default: return false;  // distinct atoms
    }
  }
  // The Trial is committed only after the structural unification and every hook goal succeed.
  Trial t;
  std::vector<Goal> after;
  if (!unify_cells(a.cell(), b.cell(), after)) return false;
  if (!run_goals(after)) return false;
  t.commit();
  return true;
}

bool bind(const Term& var, const Term& value) { return unify(var, value); }

int compare(const Term& a, const Term& b) { return compare_cells(a.cell(), b.cell()); }

bool variant(const Term& a, const Term& b) {
  // Two maps keep the variable pairing one-to-one in both directions. E.g. f(X, Y) against f(A, A)
  // fails, because A is already paired with X when Y arrives.
  std::unordered_map<Cell*, Cell*> ab, ba;
  std::vector<std::pair<Cell*, Cell*>> stack;
  stack.emplace_back(a.cell(), b.cell());
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    x = deref_cell(x);
    y = deref_cell(y);
    if (x->tag != y->tag) return false;
    switch (x->tag) {
      case Tag::Var: {
        auto i = ab.find(x);
        auto j = ba.find(y);
        if (i == ab.end() && j == ba.end()) {
          ab.emplace(x, y);
          ba.emplace(y, x);
        } else if (i == ab.end() || j == ba.end() || i->second != y) {
          return false;
        }
        break;
      }
      case Tag::Atom:
        if (x != y) return false;
        break;
      case Tag::Int:
      case Tag::Float:
        // Numbers of the same type are equal when compare_numbers gives 0, so two NaN floats count
        // as equal here.
        if (compare_numbers(x, y) != 0) return false;
        break;
      case Tag::Compound: {
        CompoundCell* p = as_compound(x);
        CompoundCell* q = as_compound(y);
        if (p->functor != q->functor || p->args.size() != q->args.size()) return false;
        for (size_t i = p->args.size(); i-- > 0;) stack.emplace_back(p->args[i].cell(), q->args[i].cell());
        break;
      }
    }
  }
  return true;
}

// The caller's renaming map persists across calls, so several terms copied with one map share
// their fresh variables.
Term copy_term(const Term& t, std::map<const Cell*, Term>& renaming) {
  auto on_var = [&](Cell* v) -> Term {
    auto it = renaming.find(v);
    if (it != renaming.end()) return it->second;
    Term f = Term::var();
    renaming.emplace(v, f);
    return f;
  };
  return copy_cells(t.cell(), on_var);
}

Term copy_term(const Term& t) {
  // Each original variable is bound, for the duration of the copy, to its fresh copy, so
  // that dereferencing finds the copy without a lookup table. Copies are younger than
  // every original, which tells them apart. The bindings are not trailed and are all
  // removed before returning.
  uint64_t first_fresh = last_var_id();
  std::vector<VarCell*> renamed;
  auto on_var = [&](Cell* v) -> Term {
    // Reaching a copy means that deref_cell followed the temporary binding of an original variable
    // that was already renamed.
    if (as_var(v)->id > first_fresh) return Term(v);  // already a copy
    Term f = Term::var();
    // This binding is not trailed, and Reset removes it.
    as_var(v)->ref = f.cell();
    retain(f.cell());
    renamed.push_back(as_var(v));
    return f;
  };
  // The destructor unbinds the renamed originals even when copying throws, so no original stays
  // bound to its copy.
  struct Reset {
    std::vector<VarCell*>& vs;
    ~Reset() {
      for (VarCell* v : vs) {
        Cell* r = v->ref;
        v->ref = nullptr;
        release(r);
      }
    }
  } reset{renamed};
  return copy_cells(t.cell(), on_var);
}

Term resolve(const Term& t) {
  // Resolving follows bindings into a new structure but keeps unbound variables as they are.
  auto on_var = [](Cell* v) -> Term { return Term(v); };
  return copy_cells(t.cell(), on_var);
}

std::vector<Term> term_variables(const Term& t) {
  std::vector<Term> out;
  // Few variables: a linear scan of out; many: a hash set.
  std::unordered_set<Cell*> seen;
  auto known = [&](Cell* c) {
    // Up to 16 variables, a linear scan of out is used. Past that, the hash set is filled once
    // from out and then kept in step with it.
    if (out.size() <= 16) {
      for (const Term& v : out)
        if (v.cell() == c) return true;
      return false;
    }
    if (seen.empty())
      for (const Term& v : out) seen.insert(v.cell());
    return seen.count(c) > 0;
  };
  std::vector<Cell*> stack{t.cell()};
  while (!stack.empty()) {
    Cell* c = deref_cell(stack.back());
    stack.pop_back();
    if (c->tag == Tag::Var) {
      if (!known(c)) {
        out.emplace_back(c);
        if (!seen.empty()) seen.insert(c);
      }
    } else if (c->tag == Tag::Compound) {
      auto& args = as_compound(c)->args;
      // Pushing in reverse visits arguments left to right, so out lists variables in order of
      // first occurrence.
      for (size_t i = args.size(); i-- > 0;) stack.push_back(args[i].cell());
    }
  }
  return out;
}

bool is_ground(const Term& t) {
  std::vector<Cell*> stack{t.cell()};
  while (!stack.empty()) {
    Cell* c = deref_cell(stack.back());
    stack.pop_back();
    if (c->tag == Tag::Var) return false;
    if (c->tag == Tag::Compound)
      for (auto& a : as_compound(c)->args) stack.push_back(a.cell());
  }
  return true;
}

std::vector<Term> sort_unique(std::vector<Term> v) {
  std::sort(v.begin(), v.end(), TermLess());
  // Duplicates are removed by standard order, so 1 and 1.0 both stay, since that order never calls
  // them equal.
  v.erase(std::unique(v.begin(), v.end(), [](const Term& a, const Term& b) { return compare(a, b) == 0; }),
          v.end());
  return v;
}

// The stable sort keeps duplicates, and equal elements keep their original relative order.
void msort(std::vector<Term>& v) { std::stable_sort(v.begin(), v.end(), TermLess()); }

void append_variables(const Term& t, std::vector<Term>& out) {
  for (auto& v : term_variables(t)) out.push_back(v);
}

void VarSet::insert_variables(const Term& t) {
  for (auto& v : term_variables(t)) cells_.insert(v.cell());
}

bool contains_same(const std::vector<Term>& v, const Term& t) {
  for (auto& x : v) if (x.same(t)) return true;
  return false;
}

}  // namespace term
