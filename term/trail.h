#pragma once
// The trail: every binding, attribute change and registered undo action is recorded here
// before it is made, so that undo_to(mark) restores the state as it was at the mark.
//
// A Trial is the C++ form of "run this goal and then backtrack": construct it, do the
// work, and the destructor undoes everything since its construction unless commit() was
// called. commit() keeps the changes, and they stay on the trail, so an enclosing trial
// still undoes them (the form of once/1 inside a trial).
//
// Undo actions run in reverse order of recording. The trail is global and
// single-threaded, like the rest of the logic.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace term {

using Mark = size_t;

// A raw mark. Prefer Trial: while no Trial is open (and no raw mark was ever taken outside
// a Trial) the trail does not record at all, so a long run outside trials does not grow
// it. A raw mark taken inside a Trial is valid until that Trial ends.
Mark trail_mark();
void undo_to(Mark m);
// Number of entries on the trail (statistics and tests).
size_t trail_size();

namespace detail {
Mark trial_open();
void trial_close(Mark m, bool undo);
}  // namespace detail

// Registers an action that undo_to() runs when it passes this point.
void trail_push_undo(std::function<void()> undo);

// Sets slot to value and records the old value for undo.
template <class T>
void trailed_set(T& slot, T value) {
  T old = std::move(slot);
  slot = std::move(value);
  trail_push_undo([&slot, old = std::move(old)]() mutable { slot = std::move(old); });
}

// The current stretch of the trail: a number that changes whenever a trial or a raw mark
// begins or ends (never 0).
uint64_t trail_stretch();

// Sets slot to value like trailed_set, but records the old value only the first time the
// slot is set within a stretch of the trail: undoing to the stretch's start needs only
// that value, so the values in between are dropped at once instead of being kept until
// the undo. stamp belongs to the slot (0 when it was never set this way); it tells when
// the slot was last recorded and is restored with it.
template <class T>
void trailed_set_once(T& slot, uint64_t& stamp, T value) {
  uint64_t now = trail_stretch();
  if (stamp == now) {
    slot = std::move(value);
    return;
  }
  T old = std::move(slot);
  slot = std::move(value);
  trail_push_undo([&slot, &stamp, old = std::move(old), old_stamp = stamp]() mutable {
    slot = std::move(old);
    stamp = old_stamp;
  });
  stamp = now;
}

class Trial {
public:
  Trial() : mark_(detail::trial_open()) {}
  ~Trial() { detail::trial_close(mark_, !committed_); }
  Trial(const Trial&) = delete;
  Trial& operator=(const Trial&) = delete;
  void commit() { committed_ = true; }
  void undo() { undo_to(mark_); }  // undo now; the trial stays usable
  Mark mark() const { return mark_; }
private:
  Mark mark_;
  bool committed_ = false;
};

}  // namespace term
