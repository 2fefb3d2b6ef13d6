// The trail.

#include "term/trail.h"

#include "term/cell.h"

#include <vector>

namespace term {

namespace {

enum class Kind : uint8_t { Bind, Attr, Undo };

struct Entry {
  Kind kind;
  int slot;
  VarCell* var;
  Attribute* old;
};

std::vector<Entry> g_trail;
std::vector<std::function<void()>> g_undo;
int g_open_trials = 0;
bool g_raw_marks = false;
uint64_t g_stretch = 1;

void undo_entry(Entry& e) {
  switch (e.kind) {
    case Kind::Bind: {
      Cell* r = e.var->ref;
      e.var->ref = nullptr;
      release(r);
      release(e.var);
      break;
    }
    case Kind::Attr: {
      auto& slots = e.var->attrs->slots;
      Attribute* cur = slots[e.slot];
      slots[e.slot] = e.old;  // the entry's reference moves into the slot
      attr_release(cur);
      release(e.var);
      break;
    }
    case Kind::Undo: {
      std::function<void()> f = std::move(g_undo.back());
      g_undo.pop_back();
      f();
      break;
    }
  }
}

// Forgets all entries without undoing them: nobody can backtrack over them any more.
void discard_all() {
  // Entries may hold the last references to cells whose release runs attribute
  // destructors; take the entries out first so that nothing re-enters a half-cleared trail.
  std::vector<Entry> es;
  es.swap(g_trail);
  std::vector<std::function<void()>> us;
  us.swap(g_undo);
  for (Entry& e : es) {
    if (e.kind == Kind::Attr) attr_release(e.old);
    if (e.kind != Kind::Undo) release(e.var);
  }
  us.clear();
  if (g_trail.capacity() < es.capacity()) g_trail.reserve(es.capacity());
}

}  // namespace

bool trail_recording() { return g_open_trials > 0 || g_raw_marks; }

void trail_binding(VarCell* v) {
  if (!trail_recording()) return;
  retain(v);
  g_trail.push_back(Entry{Kind::Bind, 0, v, nullptr});
}

void trail_attr(VarCell* v, int slot, Attribute* old) {
  if (!trail_recording()) {
    attr_release(old);
    return;
  }
  retain(v);
  g_trail.push_back(Entry{Kind::Attr, slot, v, old});
}

Mark trail_mark() {
  // Inside a Trial the mark lives no longer than the trial; outside, it may be used at
  // any later time, so from then on everything must be recorded.
  if (g_open_trials == 0) g_raw_marks = true;
  ++g_stretch;
  return g_trail.size();
}

uint64_t trail_stretch() { return g_stretch; }

size_t trail_size() { return g_trail.size(); }

void undo_to(Mark m) {
  while (g_trail.size() > m) {
    Entry e = g_trail.back();
    g_trail.pop_back();
    undo_entry(e);
  }
}

void trail_push_undo(std::function<void()> undo) {
  if (!trail_recording()) return;
  g_undo.push_back(std::move(undo));
  g_trail.push_back(Entry{Kind::Undo, 0, nullptr, nullptr});
}

namespace detail {

Mark trial_open() {
  ++g_open_trials;
  ++g_stretch;
  return g_trail.size();
}

void trial_close(Mark m, bool undo) {
  if (undo) undo_to(m);
  ++g_stretch;
  if (--g_open_trials == 0 && !g_raw_marks && !g_trail.empty()) discard_all();
}

}  // namespace detail

}  // namespace term
