#pragma once
// String helpers used across the front-end: an ordered set and an ordered map keyed by
// strings, both ordered byte-wise, and joining texts with a separator.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace frontend {

using StrSet = std::set<std::string>;

template <class V>
using StrMap = std::map<std::string, V>;

inline StrSet list_to_strset(const std::vector<std::string>& xs) { return StrSet(xs.begin(), xs.end()); }

// The texts in order with sep between neighbours ("" for none).
inline std::string join(const std::vector<std::string>& xs, const std::string& sep) {
  std::string r;
  for (size_t k = 0; k < xs.size(); ++k) {
    if (k) r += sep;
    r += xs[k];
  }
  return r;
}

}  // namespace frontend
