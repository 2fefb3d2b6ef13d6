/*
 * Flattens comma tuples into vectors of conjuncts and folds such vectors back into braces terms.
 * It also pairs two vectors into op(X, Y) terms, reverses one vector onto another and reads proper
 * lists into vectors. tuple2list and list2constraint are the two directions between tuple form and
 * store form.
 */
#include "utils/list_utils.h"

#include "term/error.h"

#include <algorithm>

namespace utils {

namespace {

// True only for 1=1 with both sides the integer 1, which tuple2list drops as the empty
// conjunction.
bool is_true_equation(const term::Term& t) {
  if (!t.is("=", 2)) return false;
  auto one = [](const term::Term& a) { return a.is_int() && a.int_value() == 1; };
  return one(t.arg(0)) && one(t.arg(1));
}

void collect_conjuncts(const term::Term& t, std::vector<term::Term>& out) {
  // A variable is tested before the comma case, so it is kept as one conjunct and never looked
  // into.
  if (t.is_var()) {
    out.push_back(t);
  } else if (t.is(",", 2)) {
    collect_conjuncts(t.arg(0), out);
    collect_conjuncts(t.arg(1), out);
  } else if (!is_true_equation(t)) {
    out.push_back(t);
  }
}

}  // namespace

std::vector<term::Term> list_items(const term::Term& list) {
  std::vector<term::Term> items;
  if (!list.list_items(items)) term::throw_type_error("list", list);
  return items;
}

std::vector<term::Term> tuple2list(const term::Term& tuple) {
  std::vector<term::Term> out;
  collect_conjuncts(tuple, out);
  return out;
}

std::optional<std::vector<term::Term>> zip(const std::vector<term::Term>& xs,
                                           const std::vector<term::Term>& ys, term::Atom op) {
  if (xs.size() != ys.size()) return std::nullopt;
  std::vector<term::Term> out;
  out.reserve(xs.size());
  for (size_t i = 0; i < xs.size(); ++i) out.push_back(term::Term::compound(op, {xs[i], ys[i]}));
  return out;
}

term::Term list2constraint(const std::vector<term::Term>& cs) {
  if (cs.empty()) return term::Term::atom("{}");
  term::Term body = cs.back();
  // Builds right-nested commas from the back: [a, b, c] starts at c, then gives (b, c), then (a,
  // (b, c)). With one item the loop does not run and the result is {C}.
  for (size_t i = cs.size() - 1; i-- > 0;) body = term::mk(",", {cs[i], body});
  return term::mk("{}", {body});
}

std::vector<term::Term> rev_append(const std::vector<term::Term>& xs, std::vector<term::Term> ys) {
  std::vector<term::Term> out(xs.rbegin(), xs.rend());
  out.insert(out.end(), std::make_move_iterator(ys.begin()), std::make_move_iterator(ys.end()));
  return out;
}

}  // namespace utils
