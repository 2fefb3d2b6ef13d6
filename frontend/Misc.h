#pragma once
// String collections used across the front-end: an ordered set and an ordered map keyed
// by strings, both ordered byte-wise.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace frontend {

using StrSet = std::set<std::string>;

template <class V>
using StrMap = std::map<std::string, V>;

inline StrSet list_to_strset(const std::vector<std::string>& xs) { return StrSet(xs.begin(), xs.end()); }

}  // namespace frontend
