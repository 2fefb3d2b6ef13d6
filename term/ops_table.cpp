// The operator table shared by the reader and the printer: the standard table plus the
// operators that the clause files of the checker may use.

#include "term/reader.h"

#include <unordered_map>

namespace term {

namespace {

// Each slot has its own flag, so an atom can be prefix, infix and postfix at once: "-" is infix
// yfx 500 and prefix fy 200. Defining one kind leaves the other slots as they are.
struct OpEntry {
  bool has_prefix = false, has_infix = false, has_postfix = false;
  OpDef prefix{0, OpType::fy}, infix{0, OpType::xfx}, postfix{0, OpType::xf};
};

// operator[] creates the entry for a new atom. A later definition of the same kind replaces the
// earlier one. Priority 0 clears only that kind's flag, so the lookups below stop reporting it.
void define(std::unordered_map<uint32_t, OpEntry>& t, int p, OpType type, std::string_view name) {
  OpEntry& e = t[Atom(name).id()];
  switch (type) {
    case OpType::fy:
    case OpType::fx:
      e.has_prefix = p > 0;
      e.prefix = OpDef{p, type};
      break;
    case OpType::xfx:
    case OpType::xfy:
    case OpType::yfx:
      e.has_infix = p > 0;
      e.infix = OpDef{p, type};
      break;
    case OpType::xf:
    case OpType::yf:
      e.has_postfix = p > 0;
      e.postfix = OpDef{p, type};
      break;
  }
}

std::unordered_map<uint32_t, OpEntry>& table() {
  // Built once, on first use. The map is allocated and never deleted, so no destructor runs on it
  // at exit.
  static std::unordered_map<uint32_t, OpEntry>* t = [] {
    auto* m = new std::unordered_map<uint32_t, OpEntry>();
    auto& x = *m;
    using O = OpType;
    for (auto n : {":-", "-->"}) define(x, 1200, O::xfx, n);
    for (auto n : {":-", "?-"}) define(x, 1200, O::fx, n);
    for (auto n : {"dynamic", "discontiguous", "initialization", "meta_predicate", "multifile", "public", "mode",
                   "volatile", "block"})
      define(x, 1150, O::fx, n);
    define(x, 1100, O::xfy, ";");
    define(x, 1100, O::xfy, "|");
    define(x, 1050, O::xfy, "->");
    define(x, 1050, O::xfy, "*->");
    define(x, 1000, O::xfy, ",");
    define(x, 900, O::fy, "\\+");
    for (auto n : {"=", "\\=", "==", "\\==", "@<", "@>", "@=<", "@>=", "=..", "is", "=:=", "=\\=", "<", ">",
                   "=<", ">="})
      define(x, 700, O::xfx, n);
    define(x, 550, O::xfy, ":");
    for (auto n : {"+", "-", "/\\", "\\/", "xor"}) define(x, 500, O::yfx, n);
    for (auto n : {"*", "/", "//", "rem", "mod", "div", "<<", ">>"}) define(x, 400, O::yfx, n);
    define(x, 200, O::xfx, "**");
    define(x, 200, O::xfy, "^");
    for (auto n : {"-", "+", "\\"}) define(x, 200, O::fy, n);
    // Operators of the constraint libraries that the checker's clause files may use.
    define(x, 1200, O::xfx, "--->");
    for (auto n : {"+:", "-:", "+?", "-?"}) define(x, 1200, O::xfx, n);
    define(x, 900, O::xfx, "iff");
    define(x, 760, O::yfx, "#<=>");
    define(x, 750, O::xfy, "#=>");
    define(x, 750, O::yfx, "#<=");
    define(x, 740, O::yfx, "#\\/");
    define(x, 730, O::yfx, "#\\");
    define(x, 710, O::fy, "#\\");
    define(x, 720, O::yfx, "#/\\");
    for (auto n : {"in", "in_set", "#=", "#\\=", "#<", "#=<", "#>", "#>="}) define(x, 700, O::xfx, n);
    define(x, 550, O::xfx, "..");
    // This redefines the prefix slot of "\\" from fy 200 (set above) to fy 500, and adds an infix
    // use. The printer's bracketing of \a-b depends on this priority.
    define(x, 500, O::yfx, "\\");
    define(x, 500, O::fy, "\\");
    define(x, 490, O::yfx, "?");
    define(x, 400, O::yfx, "/>");
    define(x, 400, O::yfx, "/<");
    define(x, 1150, O::fx, "attribute");
    return m;
  }();
  return *t;
}

// The pointer stays valid when add_op inserts later entries, because rehashing an unordered_map
// does not move its elements.
const OpEntry* find(Atom a) {
  auto& t = table();
  auto it = t.find(a.id());
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace

// This returns false both for an atom that is not an operator and for one whose prefix slot was
// set to priority 0. In both cases d is left unchanged.
bool prefix_op(Atom a, OpDef& d) {
  const OpEntry* e = find(a);
  if (!e || !e->has_prefix) return false;
  d = e->prefix;
  return true;
}

bool infix_op(Atom a, OpDef& d) {
  const OpEntry* e = find(a);
  if (!e || !e->has_infix) return false;
  d = e->infix;
  return true;
}

bool postfix_op(Atom a, OpDef& d) {
  const OpEntry* e = find(a);
  if (!e || !e->has_postfix) return false;
  d = e->postfix;
  return true;
}

// Priorities outside 0..1200 are ignored without an error, and priority 0 removes that kind of
// operator.
void add_op(int priority, OpType type, std::string_view name) {
  if (priority < 0 || priority > 1200) return;
  define(table(), priority, type, name);
}

}  // namespace term
