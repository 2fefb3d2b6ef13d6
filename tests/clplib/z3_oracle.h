#pragma once
// Test oracle for the rational stores: constraint terms as Z3 formulas over the reals
// (variables keyed by their term cells), and one Z3 solver reused through push/pop.

#include "clplib/qstore/arith.h"
#include "term/ops.h"
#include "term/printer.h"

#include <gtest/gtest.h>
#include <z3++.h>

#include <map>
#include <string>
#include <vector>

namespace clplib_test {

using term::Term;

struct ToZ3 {
  z3::context& ctx;
  std::map<const term::Cell*, z3::expr> vars;
  std::vector<Term> order;

  z3::expr var(const Term& v) {
    auto it = vars.find(v.deref().cell());
    if (it != vars.end()) return it->second;
    static long fresh = 0;
    std::string name = "x" + std::to_string(++fresh);
    z3::expr e = ctx.real_const(name.c_str());
    vars.emplace(v.deref().cell(), e);
    return e;
  }
  z3::expr num(const mpq_class& q) {
    return ctx.real_val(q.get_num().get_str().c_str()) / ctx.real_val(q.get_den().get_str().c_str());
  }
  z3::expr expr(const Term& t0) {
    Term t = t0.deref();
    if (t.is_var()) return var(t);
    if (t.is_int()) return num(mpq_class(t.int_value()));
    mpq_class q;
    if (clplib::qstore::is_rat_term(t, &q)) return num(q);
    const std::string& f = t.functor().name();
    if (t.arity() == 1 && f == "-") return -expr(t.arg(0));
    if (t.arity() == 2) {
      if (f == "+") return expr(t.arg(0)) + expr(t.arg(1));
      if (f == "-") return expr(t.arg(0)) - expr(t.arg(1));
      if (f == "*") return expr(t.arg(0)) * expr(t.arg(1));
    }
    ADD_FAILURE() << "unexpected term " << term::writeq_to_string(t);
    return ctx.real_val(0);
  }
  z3::expr formula(const Term& t0) {
    Term t = t0.deref();
    const std::string& f = t.functor().name();
    if (f == "," && t.arity() == 2) return formula(t.arg(0)) && formula(t.arg(1));
    if (f == ";" && t.arity() == 2) return formula(t.arg(0)) || formula(t.arg(1));
    z3::expr a = expr(t.arg(0)), b = expr(t.arg(1));
    if (f == "<") return a < b;
    if (f == ">") return a > b;
    if (f == "=<") return a <= b;
    if (f == ">=") return a >= b;
    if (f == "=" || f == "=:=") return a == b;
    if (f == "=\\=") return a != b;
    ADD_FAILURE() << "unexpected relation " << f;
    return ctx.bool_val(true);
  }
  z3::expr conj(const std::vector<Term>& cs) {
    z3::expr e = ctx.bool_val(true);
    for (const Term& c : cs) e = e && formula(c);
    return e;
  }
};

// Z3 with one solver reused through push/pop (creating a solver per check is slow).
struct Oracle {
  z3::context ctx;
  z3::solver s{ctx};
  bool sat(const z3::expr& e) {
    s.push();
    s.add(e);
    z3::check_result r = s.check();
    s.pop();
    EXPECT_NE(r, z3::unknown);
    return r == z3::sat;
  }
  // Quantifier elimination (the incremental solver does not decide quantified formulas).
  z3::expr qe(const z3::expr& e) {
    z3::goal g(ctx);
    g.add(e);
    z3::apply_result r = z3::tactic(ctx, "qe")(g);
    EXPECT_EQ(r.size(), 1u);
    return r[0].as_expr();
  }
};

}  // namespace clplib_test
