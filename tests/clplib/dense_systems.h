#pragma once
// Larger random systems for the solver tests: rows of 2 to 4 terms over nv variables with
// coefficients -5..5, built around a random integer point so that the system is feasible,
// a tenth of them equations through the point, the others inequalities with some slack.
// Optional cuts: inequalities that the point violates, which may or may not make the
// system infeasible. Simplex repairs on such systems take many steps, unlike the small
// systems of the other random tests.

#include "term/ops.h"

#include <z3++.h>

#include <random>
#include <string>
#include <vector>

namespace clplib_test {

struct DenseRow {
  std::vector<std::pair<int, int>> terms;  // (variable, coefficient)
  const char* rel;                         // "=<", ">=" or "="
  long rhs;
};

struct DenseSystem {
  int nv;
  std::vector<DenseRow> rows;

  DenseSystem(std::mt19937& rng, int nv, int nrows, int ncuts) : nv(nv) {
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<int> point(nv);
    for (int& p : point) p = uni(-10, 10);
    auto row = [&](bool cut) {
      DenseRow r;
      int k = uni(2, std::min(4, nv));
      long at = 0;
      for (int j = 0; j < k; ++j) {
        int v = uni(0, nv - 1), c = uni(-5, 5);
        if (c == 0) c = 1;
        r.terms.emplace_back(v, c);
        at += (long)c * point[v];
      }
      int kind = !cut && uni(0, 9) == 0 ? 2 : uni(0, 1);
      r.rel = kind == 2 ? "=" : kind == 0 ? "=<" : ">=";
      long slack = cut ? -uni(1, 6) : uni(0, 6);
      r.rhs = kind == 2 ? at : kind == 0 ? at + slack : at - slack;
      return r;
    };
    for (int i = 0; i < nrows; ++i) rows.push_back(row(false));
    for (int i = 0; i < ncuts; ++i) rows.push_back(row(true));
  }

  static term::Term term(const DenseRow& r, const std::vector<term::Term>& vars) {
    term::Term lhs;
    for (auto& [v, c] : r.terms) {
      term::Term t = term::mk("*", {term::I(c), vars[v]});
      lhs = lhs ? term::mk("+", {lhs, t}) : t;
    }
    return term::mk(r.rel, {lhs, term::I(r.rhs)});
  }
  static z3::expr z3_expr(z3::context& ctx, const DenseRow& r, const std::vector<z3::expr>& vars) {
    z3::expr lhs = ctx.real_val(0);
    for (auto& [v, c] : r.terms) lhs = lhs + ctx.real_val(c) * vars[v];
    z3::expr rhs = ctx.real_val((int64_t)r.rhs);
    std::string rel = r.rel;
    return rel == "=<" ? lhs <= rhs : rel == ">=" ? lhs >= rhs : lhs == rhs;
  }
};

}  // namespace clplib_test
