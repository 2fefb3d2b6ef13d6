#pragma once
// Failures of kavlo's own passes. A `Failure` ends the run: the driver flushes the output
// file, prints "Fatal error: exception " and the failure's printed form, and exits with
// status 2. `NotFound` is the expected outcome of a search and is caught by the pass that
// searches.

#include <stdexcept>
#include <string>

namespace frontend {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class NotFound : public std::runtime_error {
 public:
  NotFound() : std::runtime_error("Not_found") {}
};

// A broken invariant of a pass: reported like a failure, with the place it was detected.
class AssertFailure : public std::runtime_error {
 public:
  AssertFailure(const char* file, int line);
};

#define KAVLO_ASSERT(c) \
  do { \
    if (!(c)) throw ::frontend::AssertFailure(__FILE__, __LINE__); \
  } while (0)

// The printed form of a failure after "Fatal error: exception ".
std::string printed_form(const std::exception& e);

}  // namespace frontend
