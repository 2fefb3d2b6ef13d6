/*
 * Converts linear constraint terms into Z3 formulas over the reals and checks each pair of a
 * claimed tree solution against the expanded clauses. ToZ3 gives each unbound term variable one Z3
 * real constant, so formulas built by separate calls share variables. sat raises on an undecided
 * answer, and blocks turns the nested annotations into absolute ranges of the constraint list.
 * check_tree_interpolants expands the clauses, then for each pair checks that the formula uses
 * only the node's arguments, follows from the node's block and contradicts the remaining
 * constraints.
 */
#pragma once
// Test oracle: linear constraint terms as Z3 formulas over the reals, and the two
// properties every interpolant of a tree node must have.

#include "clplib/horn_solve.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/trail.h"

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <z3++.h>

namespace interp_oracle {

using term::Term;

class ToZ3 {
public:
  explicit ToZ3(z3::context& c) : c_(c) {}

  z3::expr expr(const Term& t0) {
    Term t = t0.deref();
    if (t.is_var()) {
      // Variables are keyed by their dereferenced cell, so every occurrence of one unbound
      // variable maps to the same constant; names v0, v1, ... follow first sight.
      auto it = vars_.find(t.cell());
      if (it == vars_.end())
        it = vars_.emplace(t.cell(), std::make_pair(t, c_.real_const(("v" + std::to_string(vars_.size())).c_str()))).first;
      return it->second.second;
    }
    if (t.is_int()) return c_.real_val(t.int_value().get_str().c_str());
    // rat(N,D) becomes the exact Z3 rational N/D, for example rat(-1,2) gives -1/2.
    if (t.is("rat", 2)) return c_.real_val((t.arg(0).int_value().get_str() + "/" + t.arg(1).int_value().get_str()).c_str());
    if (t.is("-", 1)) return -expr(t.arg(0));
    if (t.is("+", 1)) return expr(t.arg(0));
    if (t.is("+", 2)) return expr(t.arg(0)) + expr(t.arg(1));
    if (t.is("-", 2)) return expr(t.arg(0)) - expr(t.arg(1));
    if (t.is("*", 2)) return expr(t.arg(0)) * expr(t.arg(1));
    if (t.is("/", 2)) return expr(t.arg(0)) / expr(t.arg(1));
    throw std::runtime_error("not an expression: " + term::writeq_to_string(t));
  }

  z3::expr constraint(const Term& t0) {
    Term t = t0.deref();
    // Only binary relations are accepted; any other term, including an unknown binary functor,
    // reaches the throw.
    if (t.is_compound() && t.arity() == 2) {
      const std::string& n = t.functor().name();
      z3::expr a = expr(t.arg(0)), b = expr(t.arg(1));
      if (n == "=<") return a <= b;
      if (n == "<") return a < b;
      if (n == ">=") return a >= b;
      if (n == ">") return a > b;
      if (n == "=" || n == "=:=") return a == b;
      if (n == "=\\=") return a != b;
    }
    throw std::runtime_error("not a constraint: " + term::writeq_to_string(t));
  }

  z3::expr conj(const std::vector<Term>& cs) {
    // An empty list yields true, so a zero-length block implies only a valid formula.
    z3::expr e = c_.bool_val(true);
    for (const Term& c : cs) e = e && constraint(c);
    return e;
  }

private:
  z3::context& c_;
  std::map<const term::Cell*, std::pair<Term, z3::expr>> vars_;
};

inline bool sat(z3::context& c, const z3::expr& e) {
  z3::solver s(c, "QF_LRA");
  s.add(e);
  auto r = s.check();
  // An undecided check becomes an exception, so a test cannot pass on it.
  if (r == z3::unknown) throw std::runtime_error("z3 unknown");
  return r == z3::sat;
}

// Absolute blocks of the expansion: node name -> (atom, first, length).
struct Block { Term atom; size_t first, length; };
inline void blocks(const std::vector<clplib::Annotation>& anns, size_t base, std::map<std::string, Block>& out) {
  for (const auto& a : anns) {
    out[a.atom.functor().name()] = Block{a.atom, base + a.start, a.length};
    // Child starts are relative to the parent's block: a child at 0 under a parent at absolute 1
    // lands at absolute 1.
    blocks(a.children, base + a.start, out);
  }
}

// Checks every pair of a solution of the clauses (tree form: node names unique): the
// formula is over the node's arguments, implied by the node's subtree, and inconsistent
// with the rest of the tree.
inline void check_tree_interpolants(z3::context& c, const std::vector<Term>& clauses, const Term& solution) {
  term::Trial trial;
  clplib::HornExpansion x;
  ASSERT_TRUE(clplib::horn_build_cs(clauses, x));
  std::map<std::string, Block> bl;
  blocks(x.annotations, 0, bl);
  std::vector<Term> pairs;
  ASSERT_TRUE(solution.list_items(pairs));
  EXPECT_EQ(pairs.size(), bl.size()) << "one formula per non-root node";
  ToZ3 z(c);
  for (const Term& p0 : pairs) {
    // Working on a copy means the unification below binds only fresh variables, not those of the
    // caller's solution term.
    Term p = term::copy_term(p0);
    ASSERT_TRUE(p.is("-", 2));
    Term atom = p.arg(0), formula = p.arg(1);
    auto it = bl.find(atom.functor().name());
    ASSERT_NE(it, bl.end()) << term::writeq_to_string(p);
    const Block& b = it->second;
    // Taken before unifying, so the scope check compares the formula's variables against the block
    // atom's own argument cells.
    std::vector<Term> args = b.atom.deref().args();
    ASSERT_TRUE(term::unify(atom, b.atom));
    for (const Term& v : term::term_variables(formula)) {
      bool is_arg = false;
      for (const Term& a : args) is_arg = is_arg || a.same(v);
      EXPECT_TRUE(is_arg) << "formula of " << term::writeq_to_string(p0) << " mentions a non-argument";
    }
    std::vector<Term> inside(x.constraints.begin() + long(b.first), x.constraints.begin() + long(b.first + b.length));
    std::vector<Term> outside;
    for (size_t i = 0; i < x.constraints.size(); ++i)
      if (i < b.first || i >= b.first + b.length) outside.push_back(x.constraints[i]);
    z3::expr I = z.constraint(formula);
    EXPECT_FALSE(sat(c, z.conj(inside) && !I)) << "not implied by its subtree: " << term::writeq_to_string(p0);
    EXPECT_FALSE(sat(c, z.conj(outside) && I)) << "consistent with the rest: " << term::writeq_to_string(p0);
  }
}

}  // namespace interp_oracle
