#pragma once
// Pieces shared by the random tests of the rational stores: the random source with the
// linear left-hand sides of their systems, the count of systems to run, and the printed
// form of a constraint list in a failure message.

#include "clplib/qstore/arith.h"
#include "term/ops.h"
#include "term/printer.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace clplib_test {

struct RandomSource {
  std::mt19937 rng;
  explicit RandomSource(unsigned seed) : rng(seed) {}
  int uni(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  // n terms K*X over distinct variables picked at random, K from coeff(), joined by op
  // ("+" or "-").
  template <class Coeff>
  term::Term linear_sum(int n, const std::vector<term::Term>& vars, Coeff coeff, const char* op) {
    std::vector<int> idx(vars.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = (int)i;
    std::shuffle(idx.begin(), idx.end(), rng);
    term::Term lhs;
    for (int i = 0; i < n; ++i) {
      term::Term t = term::mk("*", {coeff(), vars[idx[i]]});
      lhs = lhs ? term::mk(op, {lhs, t}) : t;
    }
    return lhs;
  }
};

// The value of the environment variable name (a long run from the shell), else fallback.
inline long env_count(const char* name, long fallback) {
  const char* e = std::getenv(name);
  return e ? std::atol(e) : fallback;
}

inline std::string show(const std::vector<term::Term>& cs) {
  clplib::qstore::install_rat_portray();
  return term::writeq_to_string(term::Term::list(cs));
}

}  // namespace clplib_test
