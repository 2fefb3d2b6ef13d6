#pragma once
// The debug flag: blackboard key `debug` of module `debug`, 1 when on, absent otherwise.
// Like every blackboard value it is not trailed, so backtracking never turns it off; what
// a debug goal prints is left to the goal.

#include <functional>

namespace utils {

// Turns the debug flag on.
void start_debug();

// With the debug flag on, runs goal and returns its result; otherwise returns true
// without running it.
bool if_debug(const std::function<bool()>& goal);

}  // namespace utils
