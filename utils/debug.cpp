/*
 * Sets and tests the blackboard debug flag; if_debug runs its goal only while the flag is set.
 */
#include "utils/debug.h"

#include "term/blackboard.h"

namespace utils {

void start_debug() { term::bb_put("debug", "debug", term::Term::integer(1)); }

bool if_debug(const std::function<bool()>& goal) {
  if (!term::bb_flag("debug", "debug")) return true;
  return goal();
}

}  // namespace utils
