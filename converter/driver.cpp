/*
 * Runs the converter from the command line. Options write their values onto the blackboard, and
 * options_from_blackboard reads them back only after parsing. The rule file is loaded, process
 * generates clauses into a buffer, and the buffer is written in one go only on success. When
 * process fails, missing_start explains which start fact is absent. Every failure ends in
 * utils::Halt with its status.
 */
#include "converter/driver.h"

#include "converter/horn_gen.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/trail.h"
#include "utils/cmd_line_parsing.h"
#include "utils/halt.h"
#include "utils/output_file.h"

namespace converter {

namespace {

std::vector<utils::OptionSpec> option_spec() {
  // Never returns, because print_help_halt always throws.
  auto help = [](const std::vector<term::Term>&) -> bool { print_help_halt(); };
  return {
      {"-main", {utils::Param::string()},
       [](const std::vector<term::Term>& v) {
         term::bb_put("user", "mainFn", v.at(0));
         return true;
       },
       "choose main function"},
      {"-explicit-skip", {},
       [](const std::vector<term::Term>&) {
         term::bb_put("user", "explicit_skip", term::I(1));
         return true;
       },
       "generate explicit equalities for skip stmts"},
      {"--help", {}, help, "prints this help"},
      {"-help", {}, help, "prints this help"},
      {"-h", {}, help, "prints this help"},
  };
}

// Whether some fact of table unifies with pattern (nothing stays bound).
bool holds(const FactTable& table, const term::Term& pattern) {
  bool found = false;
  // Scans the whole table without a key and stops at the first fact that unifies, since the
  // callback returns false then.
  table.candidates(std::nullopt, [&](const term::Term& fact) {
    // The trial undoes the unification when the callback returns, leaving the pattern unbound.
    term::Trial trial;
    found = term::unify(term::copy_term(fact), pattern);
    return !found;
  });
  return found;
}

}  // namespace

void print_help_halt() {
  utils::print_cmd_format("drux2zelkon");
  throw utils::Halt(0);
}

void read_file(const std::string& name, RuleBase& rb) {
  try {
    load_rule_file(name, rb);
  } catch (const term::Error& e) {
    term::format(term::out_stderr(), "Input error ~p~n", {e.term()});
    throw utils::Halt(1);
  }
}

std::string missing_start(const RuleBase& rb, term::Atom main_fn) {
  using term::mk;
  term::Term fn = term::Term::atom(main_fn);
  std::string name = term::writeq_to_string(fn);
  // The prefix is added only when all three program tables are empty.
  std::string none = rb.program_node.size() + rb.program_edge.size() + rb.trans.size() == 0
                         ? "the rule file holds no program: "
                         : "";
  // run fails only at its entry-point or state-tuple lookup, so if the entry point exists, the
  // tuple is what is missing.
  if (!holds(rb.program_node, mk("program_node", {term::Term::var(), mk("enter", {fn})})))
    return none + "no entry point of the main function " + name + " (no fact program_node(Node, enter(" + name +
           ")))";
  return none + "no state tuple of the main function " + name + " (no fact trans_preds(p(" + name +
         ", Tuple), _, _))";
}

bool runtime_entry(const std::vector<std::string>& args) {
  // Set before parsing, so a -main option overrides this default.
  term::bb_put("user", "mainFn", term::A("main"));
  auto files = utils::cmd_line_parse(args, option_spec(), term::out_stderr());
  if (!files) return false;
  // Both zero and several files get the same "missing" message and status 2.
  if (files->size() != 1) {
    term::out_stderr().put("ERROR: input file is missing\n");
    utils::print_cmd_format("drux2zelkon", term::out_stderr());
    throw utils::Halt(2);  // a usage error
  }
  RuleBase rb;
  read_file(files->front(), rb);
  // Nothing reaches standard output unless the whole conversion succeeds: clauses printed
  // before a failure would read as a complete, smaller program.
  std::string clauses;
  GenOptions opts = options_from_blackboard();
  if (!process(rb, opts, [&clauses](std::string_view line) { clauses += line; })) {
    term::out_stderr().put("! " + files->front() + ": " + missing_start(rb, opts.main_fn) + "\n");
    throw utils::Halt(1);
  }
  utils::write_standard_output(clauses);
  return true;
}

}  // namespace converter
