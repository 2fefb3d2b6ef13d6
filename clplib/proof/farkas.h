#pragma once
// The Farkas proof policy of the simplex store (qstore/policy.h): every fact the store
// derives carries the linear combination of posted constraints that proves it.
//
// A proof term is a sparse combination of constraint numbers with rational multipliers,
// ascending by number. It certifies E =< 0 when the weighted sum of the posted forms
// (F of F Rel 0) is E; constraints of kind < and =< always carry positive multipliers,
// which the swap rule keeps: a pair (P, N) for E = 0 scaled by a negative k becomes
// (-k*N, -k*P). Contradictions are reported to the recorder of the running cc() call.

#include "clplib/qstore/linear.h"

#include <gmpxx.h>
#include <utility>

namespace clplib::proof {

struct Farkas {
  static constexpr bool kProof = true;
  using Pf = qstore::Terms<long>;
  struct Pair {
    Pf p, n;
  };
  static long key(long x) { return x; }

  static Pf add(const Pf& a, const Pf& b) { return qstore::add_11(a, b, key); }
  static Pf add_f1(const Pf& a, const mpq_class& k, const Pf& b) { return qstore::add_f1(a, k, b, key); }
  static Pf scale(const Pf& a, const mpq_class& k) { return qstore::scale(a, k); }
  static Pf pos(const Pair& pr) { return pr.p; }
  static Pf neg(const Pair& pr) { return pr.n; }
  static Pair make_pair(Pf p, Pf n) { return Pair{std::move(p), std::move(n)}; }
  static Pair eq_pair(const Pf& p) { return Pair{p, scale(p, -1)}; }
  static Pair padd(const Pair& a, const Pair& b) { return Pair{add(a.p, b.p), add(a.n, b.n)}; }
  static Pair pscale(const Pair& a, const mpq_class& k) {
    if (sgn(k) > 0) return Pair{scale(a.p, k), scale(a.n, k)};
    mpq_class m = -k;
    return Pair{scale(a.n, m), scale(a.p, m)};
  }
  // k*a + b, with the swap rule for a negative k.
  static Pair padd_f1(const Pair& a, const mpq_class& k, const Pair& b) {
    if (sgn(k) > 0) return Pair{add_f1(a.p, k, b.p), add_f1(a.n, k, b.n)};
    mpq_class m = -k;
    return Pair{add_f1(a.n, m, b.p), add_f1(a.p, m, b.n)};
  }
  // Records the first contradiction of the running call; always false.
  static bool report(const Pf& proof, const char* location);
  // Contradictions of disequalities carry a pair, which is no Farkas certificate.
  static bool report_pair(const Pair& pair, const char* location);
};

}  // namespace clplib::proof
