// Benchmark of the rational store beside Z3 on the same generated systems: posting,
// entailment tests and projection, for systems of 10 to 400 constraints. Prints the time
// of each side per size, the ratio store/Z3, and the heap the store holds at the end of
// its work on the last system of the size (the trail keeps every replaced row until the
// trial is undone) beside Z3's own estimate of its memory.
//
// Systems are satisfiable by construction (every constraint holds at a random rational
// point with some slack, a few are equations through that point), sparse (2 to 4
// variables per row), over n/2 variables. Z3 posts into a fresh solver and checks;
// entailment runs on one Z3 solver with push/pop; projection drops four variables, on
// the Z3 side by quantifier elimination of the same variables.
//
// Z3 runs under a time limit per size and repetition: one for posting, one shared by the
// entailment tests, one for projection (these dense systems with growing coefficients are
// hard for it from about 150 constraints on). A Z3 time marked '>' hit the limit, and the
// ratio beside it, marked '<', is then an upper bound.
//
// A second table gives the store's work per phase (summed over the repetitions): pivots,
// forms rewritten by a substitution and their mean length in terms, which is where its
// time goes as systems grow (the forms of a solved form fill up over the pivots).
//
// Usage: bench_solver [repetitions per size] [largest size that is projected] [largest size]
//                     [Z3 limit, seconds; 0 runs the store alone, e.g. under a profiler]

#include "clplib/qstore/arith.h"
#include "clplib/qstore/qstore.h"
#include "clplib/qstore/store.h"
#include "term/ops.h"
#include "term/trail.h"

#include <z3++.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <random>
#include <vector>

namespace {

using term::mk;
using term::Term;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Row {
  std::vector<std::pair<int, int>> terms;  // (variable, coefficient)
  int rel;                                 // 0: =<, 1: >=, 2: =
  long rhs;
};

struct System {
  int nvars;
  std::vector<Row> rows;
  std::vector<Row> queries;
};

System generate(std::mt19937& rng, int n) {
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  System s;
  s.nvars = std::max(2, n / 2);
  std::vector<int> point(s.nvars);
  for (int& p : point) p = uni(-10, 10);
  auto row = [&](bool allow_eq) {
    Row r;
    int k = uni(2, std::min(4, s.nvars));
    long at = 0;
    for (int j = 0; j < k; ++j) {
      int v = uni(0, s.nvars - 1), c = uni(-5, 5);
      if (c == 0) c = 1;
      r.terms.emplace_back(v, c);
      at += (long)c * point[v];
    }
    r.rel = allow_eq && uni(0, 9) == 0 ? 2 : uni(0, 1);
    r.rhs = r.rel == 2 ? at : r.rel == 0 ? at + uni(0, 6) : at - uni(0, 6);
    return r;
  };
  for (int i = 0; i < n; ++i) s.rows.push_back(row(true));
  for (int i = 0; i < 20; ++i) s.queries.push_back(row(false));
  return s;
}

Term to_term(const Row& r, const std::vector<Term>& vars) {
  Term lhs;
  for (auto& [v, c] : r.terms) {
    Term t = mk("*", {term::I(c), vars[v]});
    lhs = lhs ? mk("+", {lhs, t}) : t;
  }
  static const char* ops[] = {"=<", ">=", "="};
  return mk(ops[r.rel], {lhs, term::I(r.rhs)});
}

z3::expr to_z3(z3::context& ctx, const Row& r, const std::vector<z3::expr>& vars) {
  z3::expr lhs = ctx.real_val(0);
  for (auto& [v, c] : r.terms) lhs = lhs + ctx.real_val(c) * vars[v];
  z3::expr rhs = ctx.real_val((int64_t)r.rhs);
  return r.rel == 0 ? lhs <= rhs : r.rel == 1 ? lhs >= rhs : lhs == rhs;
}

// Projection eliminates this many variables (eliminating most of them is exponential for
// Fourier-Motzkin and for Z3's quantifier elimination alike).
const int kEliminated = 4;

using Store = clplib::qstore::Store<clplib::qstore::NoProof>;

// The store's work counters gained since `from`.
struct Work {
  long pivots = 0, forms = 0, terms = 0;
  void add_since(const Store::Work& from) {
    const Store::Work& now = Store::work();
    pivots += now.pivots - from.pivots;
    forms += now.forms - from.forms;
    terms += now.terms - from.terms;
  }
  std::string str() const {
    char b[64];
    std::snprintf(b, sizeof b, "%7ld %8ld %6.1f", pivots, forms, forms ? (double)terms / forms : 0.0);
    return b;
  }
};

struct Times {
  double post = 0, entail = 0, project = 0;
  bool post_limit = false, entail_limit = false, project_limit = false;  // Z3 hit its limit
};

double heap_mb() { return mallinfo2().uordblks / 1048576.0; }

// "12.34" or ">12.34" (a lower bound: the limit was hit).
std::string ms(double t, bool limit) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%.2f", limit ? ">" : "", t);
  return b;
}
std::string ratio(double a, double b, bool limit) {
  if (b <= 0) return "-";
  char r[32];
  std::snprintf(r, sizeof r, "%s%.2f", limit ? "<" : "", a / b);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::atoi(argv[1]) : 5;
  int max_project = argc > 2 ? std::atoi(argv[2]) : 400;
  int max_size = argc > 3 ? std::atoi(argv[3]) : 400;
  unsigned limit_ms = (argc > 4 ? std::atoi(argv[4]) : 60) * 1000u;
  clplib::qstore::install_rat_portray();
  std::printf("%6s | %10s %11s %7s | %10s %11s %7s | %10s %11s %7s | %9s %9s\n", "size", "post ms", "z3 ms", "ratio",
              "entail ms", "z3 ms", "ratio", "proj ms", "z3 ms", "ratio", "heap MB", "z3 MB");
  std::mt19937 rng(12345);
  std::vector<std::string> work_lines;
  for (int n : {10, 25, 50, 100, 150, 200, 300, 400}) {
    if (n > max_size) break;
    Times st, zt;
    Work work[3];  // post, entail, project
    double store_mb = 0, z3_mb = 0;
    bool projected = n <= max_project;
    for (int rep = 0; rep < reps; ++rep) {
      System s = generate(rng, n);
      // ---- the store ----
      std::vector<Term> vars;
      for (int i = 0; i < s.nvars; ++i) vars.push_back(Term::var());
      std::vector<Term> rows, queries;
      for (const Row& r : s.rows) rows.push_back(to_term(r, vars));
      for (const Row& r : s.queries) queries.push_back(to_term(r, vars));
      {
        double heap0 = heap_mb();
        term::Trial trial;
        Store::Work w0 = Store::work();
        auto t0 = Clock::now();
        for (const Term& c : rows)
          if (!clplib::qstore::post(c)) {
            std::fprintf(stderr, "unexpected failure at size %d\n", n);
            return 1;
          }
        st.post += since(t0);
        work[0].add_since(w0);
        w0 = Store::work();
        t0 = Clock::now();
        int ent = 0;
        for (const Term& q : queries) ent += clplib::qstore::entailed(q);
        st.entail += since(t0);
        work[1].add_since(w0);
        w0 = Store::work();
        if (projected) {
          t0 = Clock::now();
          std::vector<Term> keep(vars.begin() + kEliminated, vars.end());
          auto p = clplib::qstore::project_store(keep);
          st.project += since(t0);
          work[2].add_since(w0);
        }
        store_mb = heap_mb() - heap0;
      }
      if (limit_ms == 0) continue;
      // ---- Z3 ----
      z3::context ctx;
      z3::params limit(ctx);
      limit.set("timeout", limit_ms);
      std::vector<z3::expr> zv;
      for (int i = 0; i < s.nvars; ++i) zv.push_back(ctx.real_const(("x" + std::to_string(i)).c_str()));
      auto t0 = Clock::now();
      z3::solver solver(ctx);
      solver.set(limit);
      for (const Row& r : s.rows) solver.add(to_z3(ctx, r, zv));
      z3::check_result cr = solver.check();
      if (cr == z3::unsat) {
        std::fprintf(stderr, "z3: unexpected result at size %d\n", n);
        return 1;
      }
      zt.post_limit |= cr == z3::unknown;
      zt.post += since(t0);
      // The entailment tests share one limit: none starts once it is used up (changing the
      // solver's time limit between checks would slow Z3 down).
      t0 = Clock::now();
      for (const Row& q : s.queries) {
        if (since(t0) >= limit_ms) {
          zt.entail_limit = true;
          break;
        }
        solver.push();
        solver.add(!to_z3(ctx, q, zv));
        zt.entail_limit |= solver.check() == z3::unknown;
        solver.pop();
      }
      zt.entail += since(t0);
      if (projected) {
        t0 = Clock::now();
        z3::expr_vector others(ctx);
        for (int i = 0; i < kEliminated; ++i) others.push_back(zv[i]);
        z3::expr conj = ctx.bool_val(true);
        for (const Row& r : s.rows) conj = conj && to_z3(ctx, r, zv);
        z3::goal g(ctx);
        g.add(others.empty() ? conj : z3::exists(others, conj));
        try {
          z3::apply_result res = z3::try_for(z3::tactic(ctx, "qe"), limit_ms)(g);
          (void)res;
        } catch (const z3::exception&) {
          zt.project_limit = true;
        }
        zt.project += since(t0);
      }
      z3_mb = Z3_get_estimated_alloc_size() / 1048576.0;
    }
    std::printf("%6d | %10.2f %11s %7s | %10.2f %11s %7s | %10.2f %11s %7s | %9.1f %9.1f\n", n, st.post,
                ms(zt.post, zt.post_limit).c_str(), ratio(st.post, zt.post, zt.post_limit).c_str(), st.entail,
                ms(zt.entail, zt.entail_limit).c_str(), ratio(st.entail, zt.entail, zt.entail_limit).c_str(),
                st.project, ms(zt.project, zt.project_limit).c_str(),
                ratio(st.project, zt.project, zt.project_limit).c_str(), store_mb, z3_mb);
    std::fflush(stdout);
    char line[256];
    std::snprintf(line, sizeof line, "%6d | %s | %s | %s", n, work[0].str().c_str(), work[1].str().c_str(),
                  projected ? work[2].str().c_str() : "");
    work_lines.push_back(line);
  }
  std::printf("\nstore work per phase: pivots, forms rewritten by a substitution, mean terms per form\n");
  std::printf("%6s | %7s %8s %6s | %7s %8s %6s | %7s %8s %6s\n", "size", "post", "forms", "terms", "entail", "forms",
              "terms", "proj", "forms", "terms");
  for (const std::string& l : work_lines) std::printf("%s\n", l.c_str());
  return 0;
}
