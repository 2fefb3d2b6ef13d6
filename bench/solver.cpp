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
// hard for it from about 150 constraints on). Each phase runs in a child process that is
// stopped a second after its limit, since Z3 does not always keep its own. A Z3 time
// marked '>' hit the limit, and the ratio beside it, marked '<', is then an upper bound.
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
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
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

// One Z3 phase (0 posting, 1 the entailment tests after posting, 2 projection) on s:
// its time in ms, whether it hit the limit, Z3's memory estimate.
struct PhaseResult {
  double ms = 0;
  bool limit = false, failed = false;
  double mb = 0;
};
PhaseResult z3_phase(const System& s, int phase, unsigned limit_ms, const std::function<void()>& started) {
  PhaseResult out;
  z3::context ctx;
  z3::params limit(ctx);
  limit.set("timeout", limit_ms);
  std::vector<z3::expr> zv;
  for (int i = 0; i < s.nvars; ++i) zv.push_back(ctx.real_const(("x" + std::to_string(i)).c_str()));
  z3::solver solver(ctx);
  solver.set(limit);
  for (const Row& r : s.rows) solver.add(to_z3(ctx, r, zv));
  if (phase == 1) {  // the system is posted first, untimed
    z3::check_result cr = solver.check();
    out.failed = cr == z3::unsat;
    if (cr != z3::sat) return out;
  }
  started();
  auto t0 = Clock::now();
  if (phase == 0) {
    z3::check_result cr = solver.check();
    out.failed = cr == z3::unsat;
    out.limit = cr == z3::unknown;
  } else if (phase == 1) {
    // The entailment tests share one limit: none starts once it is used up (changing the
    // solver's time limit between checks would slow Z3 down).
    for (const Row& q : s.queries) {
      if (since(t0) >= limit_ms) {
        out.limit = true;
        break;
      }
      solver.push();
      solver.add(!to_z3(ctx, q, zv));
      out.limit |= solver.check() == z3::unknown;
      solver.pop();
    }
  } else {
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
      out.limit = true;
    }
  }
  out.ms = since(t0);
  out.limit |= out.ms >= limit_ms;  // a tactic stopped by its limit may return what it has
  out.mb = Z3_get_estimated_alloc_size() / 1048576.0;
  return out;
}

// Runs z3_phase in a child process and stops it when the timed part runs past the limit
// (with a second's grace): Z3's own limits are not always kept (a check or a tactic can
// go on for an hour), and a stuck phase must not hold up the table. The child tells when
// its timed part starts, so the untimed posting before the entailment tests is not
// counted against the limit (it has a limit of its own, twice the phase's).
PhaseResult z3_limited(const System& s, int phase, unsigned limit_ms) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    close(fds[0]);
    PhaseResult r = z3_phase(s, phase, limit_ms, [&] {
      char c = 's';
      (void)!write(fds[1], &c, 1);
    });
    (void)!write(fds[1], &r, sizeof r);
    _exit(0);
  }
  close(fds[1]);
  PhaseResult out;
  // Reads n bytes within ms milliseconds; false on time-out or end of file.
  auto read_within = [&](void* buf, size_t n, double ms) {
    auto t0 = Clock::now();
    size_t got = 0;
    while (got < n) {
      double left = ms - since(t0);
      if (left <= 0) return false;
      pollfd p{fds[0], POLLIN, 0};
      int pr = poll(&p, 1, (int)std::min(left + 1, 1e9));
      if (pr < 0 && errno == EINTR) continue;
      if (pr <= 0) return false;
      ssize_t k = read(fds[0], (char*)buf + got, n - got);
      if (k <= 0) return false;
      got += (size_t)k;
    }
    return true;
  };
  char c;
  auto t0 = Clock::now();
  bool ok = read_within(&c, 1, 2.0 * limit_ms + 1000);
  if (ok) t0 = Clock::now();
  ok = ok && read_within(&out, sizeof out, limit_ms + 1000.0);
  if (!ok) {
    kill(pid, SIGKILL);
    out = PhaseResult{};
    out.ms = std::min<double>(since(t0), limit_ms);
    out.limit = true;
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return out;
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
      // ---- Z3, one phase per child process ----
      for (int phase = 0; phase < (projected ? 3 : 2); ++phase) {
        PhaseResult r = z3_limited(s, phase, limit_ms);
        if (r.failed) {
          std::fprintf(stderr, "z3: unexpected result at size %d\n", n);
          return 1;
        }
        double& t = phase == 0 ? zt.post : phase == 1 ? zt.entail : zt.project;
        bool& lim = phase == 0 ? zt.post_limit : phase == 1 ? zt.entail_limit : zt.project_limit;
        t += r.ms;
        lim |= r.limit;
        z3_mb = std::max(z3_mb, r.mb);
      }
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
