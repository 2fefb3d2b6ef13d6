#pragma once
// Proof policies of the simplex store. The store is written once (store.h) and
// instantiated twice: with NoProof (the plain store; every proof value is an empty
// struct, every hook an empty inline function, so nothing is computed) and with the
// Farkas policy of clplib/proof (every derived fact carries the linear combination of
// posted constraints that proves it).
//
// A policy provides:
//   Pf    a proof term: certifies some fact E =< 0 (or < 0);
//   Pair  a proof pair (P, N) for an equation E = 0: P certifies E =< 0, N certifies -E =< 0;
//   arithmetic on both, with the swap rule for pairs scaled by a negative factor;
//   report(Pf, location): the store detected a contradiction certified by Pf; returns false
//   (the store step then fails);
//   kProof: true for the proof-carrying copy (it never binds determined variables).

#include <gmpxx.h>

namespace clplib::qstore {

struct NoProof {
  static constexpr bool kProof = false;
  struct Pf {};
  struct Pair {};
  static Pf add(const Pf&, const Pf&) { return {}; }
  static Pf add_f1(const Pf&, const mpq_class&, const Pf&) { return {}; }
  static Pf scale(const Pf&, const mpq_class&) { return {}; }
  static Pf pos(const Pair&) { return {}; }
  static Pf neg(const Pair&) { return {}; }
  static Pair make_pair(const Pf&, const Pf&) { return {}; }
  static Pair eq_pair(const Pf&) { return {}; }
  static Pair padd(const Pair&, const Pair&) { return {}; }
  static Pair pscale(const Pair&, const mpq_class&) { return {}; }
  static Pair padd_f1(const Pair&, const mpq_class&, const Pair&) { return {}; }
  static bool report(const Pf&, const char*) { return false; }
  static bool report_pair(const Pair&, const char*) { return false; }
};

}  // namespace clplib::qstore
