#pragma once
// Test helper: a term read from text together with its named variables, so that a test
// can write "X + Y >= 1" and then speak of X and Y. Reading goes through the term
// layer's reader; the printed form with names is for failure messages and comparisons.

#include "clplib/qstore/arith.h"
#include "clplib/qstore/qstore.h"
#include "term/printer.h"
#include "term/reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace clplib_test {

struct Parsed {
  term::Term t;
  std::map<std::string, term::Term> vars;
  explicit Parsed(const std::string& text) {
    term::Reader r(text + " .");
    term::ReadResult res = r.next();
    t = res.term;
    for (auto& [n, v] : res.var_names) vars[n] = v;
  }
  term::Term operator[](const std::string& n) const { return vars.at(n); }
  // The named variables, in name order.
  std::vector<term::Term> var_list() const {
    std::vector<term::Term> v;
    for (auto& [n, x] : vars) v.push_back(x);
    return v;
  }
  // Printed form with the variables that are still unbound shown by their names.
  std::string show(const term::Term& x) const {
    clplib::qstore::install_rat_portray();
    std::string s = term::print_to_string(x);
    for (auto& [n, v] : vars) {
      std::string vn = term::print_to_string(v);
      if (!v.deref().is_var()) continue;
      for (size_t pos; (pos = s.find(vn)) != std::string::npos;) s.replace(pos, vn.size(), n);
    }
    return s;
  }
};

// Posts every element of a list into the plain store in order; false at the first failure.
inline bool post_all(const term::Term& list) {
  std::vector<term::Term> items;
  EXPECT_TRUE(list.list_items(items));
  for (const term::Term& c : items)
    if (!clplib::qstore::post(c)) return false;
  return true;
}

}  // namespace clplib_test
