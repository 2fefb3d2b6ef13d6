// The file "counterexample": a real counterexample's derivation, depth first, every state
// before the states it was derived from, these in query order. A state used twice is
// written twice, with its whole derivation each time.

#include "checker/fixpoint.h"

#include "term/printer.h"

#include <deque>
#include <string>

namespace checker {

std::string print_cex(const std::vector<long>& ids) {
  std::string out;
  std::deque<long> agenda(ids.begin(), ids.end());
  while (!agenda.empty()) {
    long a = agenda.front();
    agenda.pop_front();
    const AbstractParent* rec = abstract_parent(a);
    if (!rec) continue;
    std::vector<Term> parents;
    for (long p : rec->parents) parents.push_back(Term::integer(p));
    out += term::format_to_string("~p: from(~p) by trans(~p)\n", {Term::integer(a), Term::list(parents), rec->clause_name});
    agenda.insert(agenda.begin(), rec->parents.begin(), rec->parents.end());
  }
  return out;
}

}  // namespace checker
