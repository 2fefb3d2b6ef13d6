#pragma once
// A request to end the run with an exit status: the C++ form of halt/0 and halt/1.
//
// Logic code throws Halt; only a program's main() catches it, flushes output and exits
// with code() modulo 256. It is deliberately not a std::exception, so that handlers for
// errors never swallow it.

namespace utils {

class Halt {
public:
  explicit Halt(long code = 0) : code_(code) {}
  long code() const { return code_; }
  // The process exit status: code modulo 256, in 0..255 (also for negative codes).
  int status() const { return static_cast<int>(((code_ % 256) + 256) % 256); }
private:
  long code_;
};

}  // namespace utils
