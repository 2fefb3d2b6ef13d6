// Reading, copying and printing clause files of growing size. Prints clauses per second
// for each phase at 1x, 2x and 4x the base size; per-clause time should stay flat.
//
//   bench_read_print [base_clauses]   (default 100000)

#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string make_file(int n) {
  std::string s;
  s.reserve(static_cast<size_t>(n) * 64);
  char buf[160];
  for (int i = 0; i < n; ++i) {
    int k = i % 97;
    std::snprintf(buf, sizeof buf, "h%d(A,B,C) :- A>=B+%d, B=< %d, C=A-2*B, p%d(A,B,[C|_]).\n", k, i % 13,
                  -(i % 7), (k + 1) % 97);
    s += buf;
  }
  return s;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int base = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (base <= 0) base = 100000;
  std::printf("%10s %14s %14s %14s %10s\n", "clauses", "read/s", "copy/s", "print/s", "bytes");
  double first_read = 0, first_print = 0;
  // A first small round warms up the atom table and the cell free lists; not reported.
  for (int mult : {0, 1, 2, 4}) {
    int n = mult == 0 ? std::max(1, base / 10) : base * mult;
    std::string text = make_file(n);
    auto t0 = std::chrono::steady_clock::now();
    std::vector<term::Term> clauses;
    clauses.reserve(static_cast<size_t>(n));
    term::Reader r(text, "bench");
    for (;;) {
      term::ReadResult res = r.next();
      if (!res.term) break;
      clauses.push_back(std::move(res.term));
    }
    double t_read = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    size_t vars = 0;
    for (auto& c : clauses) vars += term::term_variables(term::copy_term(c)).size();
    double t_copy = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    size_t bytes = 0;
    for (auto& c : clauses) bytes += term::print_to_string(c).size() + 2;
    double t_print = seconds_since(t0);

    if (static_cast<int>(clauses.size()) != n || vars == 0) {
      std::printf("unexpected: read %zu clauses\n", clauses.size());
      return 1;
    }
    double rr = n / t_read, pr = n / t_print;
    if (mult == 0) continue;
    if (mult == 1) {
      first_read = rr;
      first_print = pr;
    }
    std::printf("%10d %14.0f %14.0f %14.0f %10zu\n", n, rr, n / t_copy, pr, bytes);
    if (mult == 4)
      std::printf("rate at 4x relative to 1x: read %.2f, print %.2f (1.00 = linear)\n", rr / first_read,
                  pr / first_print);
  }
  return 0;
}
