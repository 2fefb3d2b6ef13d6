/*
 * Builds the text printed after "Fatal error: exception " for a failure. Each kind of failure is
 * shown as its constructor name around a quoted message, and an assert failure names the base name
 * of its source file and its line. An exception of no listed kind prints as a Failure.
 */
#include "frontend/Failure.h"

#include "frontend/cil/cil.h"

#include <new>

namespace frontend {

namespace {

// A string literal with the escapes that keep the form on one line.
std::string quoted(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      default: r += c;
    }
  }
  return r + "\"";
}

std::string base_name(const char* path) {
  std::string s = path;
  auto k = s.rfind('/');
  // The part after the last slash, or the whole path without one: "a/b/x.cpp" gives "x.cpp".
  return k == std::string::npos ? s : s.substr(k + 1);
}

}  // namespace

AssertFailure::AssertFailure(const char* file, int line)
    : std::runtime_error("Assert_failure(" + quoted(base_name(file)) + ", " + std::to_string(line) + ", 0)") {}

std::string printed_form(const std::exception& e) {
  if (dynamic_cast<const Failure*>(&e)) return "Failure(" + quoted(e.what()) + ")";
  if (dynamic_cast<const cil::SysError*>(&e)) return "Sys_error(" + quoted(e.what()) + ")";
  if (dynamic_cast<const cil::Error*>(&e)) return "Error(" + quoted(e.what()) + ")";
  // These two already hold their whole printed form in what(): "Not_found", or the Assert_failure
  // text that the constructor built.
  if (dynamic_cast<const NotFound*>(&e) || dynamic_cast<const AssertFailure*>(&e)) return e.what();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out_of_memory";
  return "Failure(" + quoted(e.what()) + ")";
}

}  // namespace frontend
