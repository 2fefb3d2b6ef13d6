#pragma once
// Clause tables: insertion-ordered collections with the logical update view. An
// enumeration sees exactly the entries that were present when it began: entries added
// later are not visited, entries removed later still are. Removal is O(1) amortised;
// removed entries are compacted away when no enumeration is active.
//
// Row is any copyable value type (a struct of Terms, a Term...). Rows that hold terms
// should hold them resolved (ops.h: resolve/copy_term) since the table outlives trials.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace term {

template <class Row>
class Table {
  struct Entry { Row row; uint64_t born; uint64_t died; };
public:
  using Handle = std::shared_ptr<Entry>;

  Handle add(Row r) {  // assertz
    auto e = std::make_shared<Entry>(Entry{std::move(r), ++gen_, UINT64_MAX});
    entries_.push_back(e);
    ++live_;
    return e;
  }
  Handle add_front(Row r) {  // asserta
    auto e = std::make_shared<Entry>(Entry{std::move(r), ++gen_, UINT64_MAX});
    entries_.insert(entries_.begin(), e);
    ++live_;
    return e;
  }
  void erase(const Handle& h) {
    if (h->died == UINT64_MAX) { h->died = ++gen_; --live_; maybe_compact(); }
  }
  bool alive(const Handle& h) const { return h->died == UINT64_MAX; }
  void clear() { for (auto& e : entries_) if (e->died == UINT64_MAX) e->died = ++gen_; live_ = 0; maybe_compact(); }
  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  // Calls f(row, handle) for every entry of the view at the start of the call, in order.
  // f returns false to stop early. Re-entrant: f may add, erase or enumerate.
  void for_each(const std::function<bool(const Row&, const Handle&)>& f) {
    uint64_t at = gen_;
    ++active_;
    struct Guard { Table* t; ~Guard() { --t->active_; t->maybe_compact(); } } g{this};
    std::vector<Handle> snap;
    snap.reserve(entries_.size());
    for (auto& e : entries_) if (e->born <= at && e->died > at) snap.push_back(e);
    for (auto& e : snap) if (!f(e->row, e)) break;
  }
  // Live rows now, in order (a copy).
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (auto& e : entries_) if (e->died == UINT64_MAX) out.push_back(e->row);
    return out;
  }
  // Removes every live row for which pred is true (retractall-like).
  template <class Pred> void erase_if(Pred pred) {
    for (auto& e : entries_) if (e->died == UINT64_MAX && pred(e->row)) { e->died = ++gen_; --live_; }
    maybe_compact();
  }

private:
  void maybe_compact() {
    if (active_ == 0 && entries_.size() > 2 * live_ + 16) {
      std::vector<Handle> keep;
      keep.reserve(live_);
      for (auto& e : entries_) if (e->died == UINT64_MAX) keep.push_back(e);
      entries_.swap(keep);
    }
  }
  std::vector<Handle> entries_;
  uint64_t gen_ = 0;
  size_t live_ = 0;
  int active_ = 0;
};

}  // namespace term
