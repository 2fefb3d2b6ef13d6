// Cells, handles, atoms.

#include "term/cell.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

namespace term {

// Counts cells that have been allocated and not yet released: each Int, Float, Var and Compound
// constructor adds one, release_cell takes one off, and live_cells() reads it. Atom cells and the
// shared small integers are not counted.
long g_live_cells = 0;

#if defined(__SANITIZE_ADDRESS__)
// Set when GCC's or Clang's address sanitizer is on, which selects the plain allocator below.
#define DRUX_PLAIN_ALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRUX_PLAIN_ALLOC 1
#endif
#endif

#ifdef DRUX_PLAIN_ALLOC
// Under the address sanitizer every cell is its own allocation, so that use after free
// is caught.
void* cell_alloc(size_t size) { return ::operator new(size); }
void cell_free(void* p, size_t) { ::operator delete(p); }
#else
namespace {
constexpr size_t kClasses = 9;  // 8, 16, ..., 64 bytes
// Heads of the free lists, one per size class. A free block stores the address of the next free
// block in its first word.
void* g_free[kClasses];
// Carves a new 64 KiB chunk into blocks of (cls + 1) * 8 bytes. It returns block 0 and chains the
// rest onto the free list. For cls 2 the blocks are 24 bytes and n = 65536 / 24 = 2730, so block 0
// is returned and blocks 1 to 2729 are linked, the last one ending in null.
void* refill(size_t cls) {
  size_t sz = (cls + 1) * 8;
  constexpr size_t kChunk = 64 * 1024;
  char* chunk = static_cast<char*>(::operator new(kChunk));
  size_t n = kChunk / sz;
  for (size_t i = 1; i + 1 < n; ++i) *reinterpret_cast<void**>(chunk + i * sz) = chunk + (i + 1) * sz;
  *reinterpret_cast<void**>(chunk + (n - 1) * sz) = nullptr;
  g_free[cls] = n > 1 ? chunk + sz : nullptr;
  return chunk;
}
// Size class of a small block (size <= kClasses * 8).
size_t size_class(size_t size) { return size == 0 ? 0 : (size + 7) / 8 - 1; }
// Pops the head of the class's list. It refills only when the list is null, so no chained block is
// dropped.
void* pool_take(size_t cls) {
  void* p = g_free[cls];
  if (!p) return refill(cls);
  g_free[cls] = *static_cast<void**>(p);
  return p;
}
// A freed block goes back on its class's list for reuse rather than back to operator delete.
void pool_give(void* p, size_t cls) {
  *static_cast<void**>(p) = g_free[cls];
  g_free[cls] = p;
}
}  // namespace

// Sizes round up to multiples of 8: 17 bytes gives class (17 + 7) / 8 - 1 = 2, the 24-byte list. A
// class of kClasses or more goes to operator new, so cell_free must get the same size to take the
// same path.
void* cell_alloc(size_t size) {
  size_t cls = size_class(size);
  if (cls >= kClasses) return ::operator new(size);
  return pool_take(cls);
}

void cell_free(void* p, size_t size) {
  size_t cls = size_class(size);
  if (cls >= kClasses) {
    ::operator delete(p);
    return;
  }
  pool_give(p, cls);
}

// GMP's digit arrays come from the same free lists: the solver's rationals are mostly one
// or two limbs, made and dropped at the rate of its linear-form arithmetic. Larger arrays
// go to malloc. Blocks that GMP obtained before this was installed may come back here;
// a small one then simply joins its free list.
namespace {
constexpr size_t kPooled = kClasses * 8;
void* gmp_alloc(size_t n) { return n <= kPooled ? pool_take(size_class(n)) : std::malloc(n); }
void gmp_free(void* p, size_t n) {
  if (n <= kPooled) pool_give(p, size_class(n));
  else std::free(p);
}
// Two large sizes use realloc, and two sizes in the same class keep the block in place. Otherwise
// the first min(old_n, new_n) bytes move to a new block: 20 to 40 bytes moves from class 2 to
// class 4 and copies 20 bytes.
void* gmp_realloc(void* p, size_t old_n, size_t new_n) {
  if (old_n > kPooled && new_n > kPooled) return std::realloc(p, new_n);
  if (old_n <= kPooled && new_n <= kPooled && size_class(old_n) == size_class(new_n)) return p;
  void* q = gmp_alloc(new_n);
  std::memcpy(q, p, std::min(old_n, new_n));
  gmp_free(p, old_n);
  return q;
}
// The comma expression installs the three functions when this file's statics are initialised; the
// bool only exists to run it.
const bool g_gmp_pooled = (mp_set_memory_functions(gmp_alloc, gmp_realloc, gmp_free), true);
}  // namespace
#endif

long live_cells() { return g_live_cells; }

namespace {

// An atom is the index of its name in names. The deque keeps each string at a fixed address as it
// grows, which the string_view keys in index depend on. cells holds one AtomCell per atom, made on
// first use by Term::atom.
struct AtomTable {
  std::deque<std::string> names;
  std::unordered_map<std::string_view, uint32_t> index;
  std::vector<AtomCell*> cells;
  // The empty name is interned first and so gets id 0.
  AtomTable() { intern(""); }
  uint32_t intern(std::string_view s) {
    auto it = index.find(s);
    if (it != index.end()) return it->second;
    uint32_t id = static_cast<uint32_t>(names.size());
    names.emplace_back(s);
    index.emplace(std::string_view(names.back()), id);
    return id;
  }
};

AtomTable& atoms() {
  static AtomTable* t = new AtomTable();  // never destroyed: atoms outlive static terms
  return *t;
}

// Small integers are shared cells, kept alive by this table.
constexpr long kSmallMin = -16, kSmallMax = 1024;

// Returns a counted cell with refs 0; the Term that wraps it takes the first reference.
IntCell* new_int_cell() {
  auto* c = new IntCell();
  c->refs = 0;
  c->tag = Tag::Int;
  ++g_live_cells;
  return c;
}

// Built once, holding 1041 cells for -16 through 1024. Each keeps an extra reference so its count
// never reaches zero, and each is taken off the live count.
std::vector<IntCell*>& small_ints() {
  static std::vector<IntCell*>* v = [] {
    auto* t = new std::vector<IntCell*>();
    for (long i = kSmallMin; i <= kSmallMax; ++i) {
      IntCell* c = new_int_cell();
      c->value = i;
      c->refs = 1;
      --g_live_cells;  // permanent, like atoms
      t->push_back(c);
    }
    return t;
  }();
  return *v;
}

uint64_t g_var_counter = 0;

}  // namespace

// The id of the most recent variable; ids start at 1 and grow by one per Term::var.
uint64_t last_var_id() { return g_var_counter; }

Atom::Atom(std::string_view name) : id_(atoms().intern(name)) {}

const std::string& Atom::name() const { return atoms().names[id_]; }

Atom cons_atom() { static Atom a("[|]"); return a; }
Atom nil_atom() { static Atom a("[]"); return a; }

// Iterative release: a dying cell's children are queued rather than freed recursively.
void release_cell(Cell* c) {
  // Never destroyed: terms held in static objects die during exit, in any order.
  static std::vector<Cell*>& pending = *new std::vector<Cell*>();
  // busy marks a release loop in progress. A nested release_cell only queues its cell, so freeing
  // a long list or a deep term uses constant C++ stack.
  static bool busy = false;
  pending.push_back(c);
  if (busy) return;
  busy = true;
  while (!pending.empty()) {
    Cell* x = pending.back();
    pending.pop_back();
    switch (x->tag) {
      case Tag::Atom:
        x->refs = 1;  // atoms are immortal; should not happen
        break;
      case Tag::Int:
        delete as_int(x);
        --g_live_cells;
        break;
      case Tag::Float:
        delete as_float(x);
        --g_live_cells;
        break;
      case Tag::Var: {
        VarCell* v = as_var(x);
        // A bound variable holds a counted reference to its binding. It is dropped here, and the
        // target is queued when that was its last reference.
        if (v->ref && --v->ref->refs == 0) pending.push_back(v->ref);
        if (v->attrs) {
          for (Attribute* a : v->attrs->slots) attr_release(a);
          delete v->attrs;
        }
        delete v;
        --g_live_cells;
        break;
      }
      case Tag::Compound: {
        CompoundCell* k = as_compound(x);
        for (Term& t : k->args) {
          // Each argument is detached before the delete, so the args' destructors find null and
          // release nothing themselves. Counts are dropped here and zeroed cells queued.
          Cell* a = t.detach();
          if (a && --a->refs == 0) pending.push_back(a);
        }
        delete k;
        --g_live_cells;
        break;
      }
    }
  }
  busy = false;
}

Term::Term(Cell* c) : p_(c) { retain(c); }
Term::Term(const Term& o) : p_(o.p_) { retain(p_); }
// Retaining the new cell before releasing the old keeps self-assignment from freeing the cell.
Term& Term::operator=(const Term& o) {
  Cell* old = p_;
  p_ = o.p_;
  retain(p_);
  release(old);
  return *this;
}
// Moving hands the reference over with no count change; only the old cell is released.
Term& Term::operator=(Term&& o) noexcept {
  if (this != &o) {
    Cell* old = p_;
    p_ = o.p_;
    o.p_ = nullptr;
    release(old);
  }
  return *this;
}
Term::~Term() { release(p_); }

Term Term::atom(Atom a) {
  auto& t = atoms();
  // cells grows lazily to reach the atom's id. A new atom cell starts with refs 1, which keeps it
  // alive for good.
  if (t.cells.size() <= a.id()) t.cells.resize(a.id() + 1, nullptr);
  AtomCell*& c = t.cells[a.id()];
  if (!c) {
    c = new AtomCell();
    c->refs = 1;
    c->tag = Tag::Atom;
    c->atom = a;
  }
  return Term(static_cast<Cell*>(c));
}

Term Term::integer(long v) {
  // Values from -16 to 1024 return the shared cell: 5 maps to index 5 - (-16) = 21.
  if (v >= kSmallMin && v <= kSmallMax) return Term(static_cast<Cell*>(small_ints()[v - kSmallMin]));
  IntCell* c = new_int_cell();
  c->value = v;
  return Term(static_cast<Cell*>(c));
}

Term Term::integer(const mpz_class& v) {
  // A value that fits a long takes the long path, so small big integers also share cells.
  if (v.fits_slong_p()) return integer(v.get_si());
  IntCell* c = new_int_cell();
  c->value = v;
  return Term(static_cast<Cell*>(c));
}

Term Term::flt(double v) {
  auto* c = new FloatCell();
  c->refs = 0;
  c->tag = Tag::Float;
  c->value = v;
  ++g_live_cells;
  return Term(static_cast<Cell*>(c));
}

Term Term::var() {
  auto* c = new VarCell();
  c->refs = 0;
  c->tag = Tag::Var;
  c->ref = nullptr;
  c->id = ++g_var_counter;
  c->attrs = nullptr;
  ++g_live_cells;
  return Term(static_cast<Cell*>(c));
}

Term Term::compound(Atom functor, std::vector<Term> args) {
  // Zero arguments give the atom itself: compound(foo, {}) is atom(foo).
  if (args.empty()) return atom(functor);
  auto* c = new CompoundCell();
  c->refs = 0;
  c->tag = Tag::Compound;
  c->functor = functor;
  c->args = std::move(args);
  ++g_live_cells;
  return Term(static_cast<Cell*>(c));
}

Term Term::nil() {
  static Term n = atom(nil_atom());
  return n;
}

// Builds from the last item backwards, so each cell wraps the tail already built. With items [a,
// b] and a null tail the result is '[|]'(a, '[|]'(b, [])).
Term Term::list(const std::vector<Term>& items, Term tail) {
  Term t = tail ? std::move(tail) : nil();
  Atom cons = cons_atom();
  for (size_t i = items.size(); i-- > 0;) {
    std::vector<Term> a;
    a.reserve(2);
    a.push_back(items[i]);
    a.push_back(std::move(t));
    t = compound(cons, std::move(a));
  }
  return t;
}

Term Term::deref() const { return Term(deref_cell(p_)); }

// Follows bindings first; a null handle trips the assert.
Tag Term::tag() const {
  Cell* c = deref_cell(p_);
  assert(c);
  return c->tag;
}

// These predicates follow bindings and return false for a null handle.
bool Term::is_atom(std::string_view name) const {
  Cell* c = deref_cell(p_);
  return c && c->tag == Tag::Atom && as_atom(c)->atom.name() == name;
}

bool Term::is_nil() const {
  Cell* c = deref_cell(p_);
  return c && c->tag == Tag::Atom && as_atom(c)->atom == nil_atom();
}

bool Term::is_cons() const {
  Cell* c = deref_cell(p_);
  return c && c->tag == Tag::Compound && as_compound(c)->functor == cons_atom() &&
         as_compound(c)->args.size() == 2;
}

bool Term::is(std::string_view name, size_t arity) const {
  Cell* c = deref_cell(p_);
  return c && c->tag == Tag::Compound && as_compound(c)->args.size() == arity &&
         as_compound(c)->functor.name() == name;
}

// These accessors cast the dereferenced cell without checking its tag, so callers must know it
// first.
Atom Term::atom_value() const { return as_atom(deref_cell(p_))->atom; }
const mpz_class& Term::int_value() const { return as_int(deref_cell(p_))->value; }
double Term::float_value() const { return as_float(deref_cell(p_))->value; }

Atom Term::functor() const {
  Cell* c = deref_cell(p_);
  if (c->tag == Tag::Compound) return as_compound(c)->functor;
  assert(c->tag == Tag::Atom);
  return as_atom(c)->atom;
}

size_t Term::arity() const {
  Cell* c = deref_cell(p_);
  return c->tag == Tag::Compound ? as_compound(c)->args.size() : 0;
}

Term Term::arg(size_t i) const { return as_compound(deref_cell(p_))->args[i]; }

const std::vector<Term>& Term::args() const { return as_compound(deref_cell(p_))->args; }

uint64_t Term::var_id() const { return as_var(deref_cell(p_))->id; }

// Collects heads along '[|]'/2 cells, following bindings in each tail. It returns true only when
// the chain ends in []: for [a|X] with X unbound it returns false, and out holds a.
bool Term::list_items(std::vector<Term>& out) const {
  out.clear();
  Cell* c = deref_cell(p_);
  Atom cons = cons_atom();
  while (c && c->tag == Tag::Compound && as_compound(c)->functor == cons &&
         as_compound(c)->args.size() == 2) {
    out.push_back(as_compound(c)->args[0]);
    c = deref_cell(as_compound(c)->args[1].cell());
  }
  return c && c->tag == Tag::Atom && as_atom(c)->atom == nil_atom();
}

// Shorthand: mk("f", {x, y}) builds f(x, y), and mk("f", {}) yields the atom f.
Term mk(std::string_view functor, std::initializer_list<Term> args) {
  return Term::compound(Atom(functor), std::vector<Term>(args));
}

}  // namespace term
