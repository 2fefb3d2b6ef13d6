/*
 * Drives one run of the checker from the command line. zelkon_start parses the arguments against
 * zelkon_options, where each flag option sets a user blackboard key to 1 that later code tests
 * with bb_flag, and then requires exactly one input file. init removes a counterexample file left
 * by an earlier run, installs the stopwatches and loads the input. check then preprocesses, runs
 * abstract_check_refine, prints the verdict and the timings, and only after that raises errors
 * about the counterexample file. zelkon_start runs init before check and skips check when init
 * fails.
 */
#include "checker/zelkon.h"

#include "checker/fixpoint.h"
#include "checker/input.h"
#include "checker/preprocess.h"
#include "clplib/horn_utils.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/printer.h"
#include "utils/debug.h"
#include "utils/halt.h"
#include "utils/output_file.h"
#include "utils/profiling.h"

namespace checker {

namespace {

// The clause tables tc/3 and tc/5 in clause-listing layout, each followed by a blank line.
void list_clause_table() {
  auto& out = term::out_stdout();
  // tc/3 rows are rebuilt as tc(Name, Body, Head) terms before printing; tc/5 rows are printed
  // through clause_term.
  for (const auto& rc : tc3_table().rows())
    out.put(term::portray_clause_to_string(term::mk("tc", {rc.name, term::Term::list(rc.body), rc.head})));
  out.put("\n");
  for (const auto& c : tc_table().rows()) out.put(term::portray_clause_to_string(clause_term(c)));
  out.put("\n");
}

bool set_flag(std::string_view key) {
  // Every flag is stored as 1; refine, for example, reads dag_cex with bb_flag to choose mk_dag
  // over mk_tree.
  term::bb_put("user", key, term::Term::integer(1));
  return true;
}

utils::OptionSpec flag_option(std::string option, std::string_view key, std::string info) {
  // The action ignores the option's arguments and always reports success.
  return {std::move(option), {}, [key](const std::vector<term::Term>&) { return set_flag(key); }, std::move(info)};
}

utils::OptionSpec help_option(std::string option) {
  // The action never returns: print_help_halt prints the usage and throws Halt(0).
  return {std::move(option), {}, [](const std::vector<term::Term>&) -> bool { print_help_halt(); },
          "prints this help"};
}

}  // namespace

const std::vector<utils::OptionSpec>& zelkon_options() {
  // Built once on the first call and shared by every later call; the three help spellings behave
  // alike.
  static const std::vector<utils::OptionSpec> spec = {
      flag_option("-raw", "raw_input", "raw input"),
      flag_option("-nomcc", "nomcc", "Do not run the MCC"),
      flag_option("-nopreprocess", "nopreprocess", "Do not run the preprocessor"),
      flag_option("-dag-cex", "dag_cex", "Generate counterexamples in DAG form"),
      flag_option("-compute-core", "compute_core", "Compute the UNSAT core of the clauses explicitly"),
      flag_option("-horn-simplify", "horn_simplify", "Simplify Horn clauses"),
      flag_option("-horn-core-simplify", "horn_core_simplify", "Compute core and simplify Horn clauses in one pass"),
      flag_option("-horn-class-core-simplify", "horn_class_core_simplify",
                  "Compute core and simplify Horn clauses in one pass using classes"),
      flag_option("-inc-horn", "inc_horn_solve", "Use incremental Horn solver"),
      flag_option("-horn-verify", "horn_verify", "Verify solutions of the Horn solver"),
      flag_option("-nopredpc", "no_pred_pc_partition", "Use only one predicate set"),
      flag_option("-houdini", "houdini", "Run Houdini-style algorithm"),
      flag_option("-dot-clauses", "dottify_clauses", "dottify clauses for abstraction refinement (FIXME)"),
      {"-debug", {}, [](const std::vector<term::Term>&) { utils::start_debug(); return true; }, ""},
      help_option("--help"),
      help_option("-help"),
      help_option("-h"),
  };
  return spec;
}

bool runtime_entry(const std::vector<std::string>& args) {
  auto& out = term::out_stdout();
  // The banner and the raw argument list are printed before any parsing, so they appear even when
  // parsing fails.
  out.put("Zelkon: DRUX for Horn clauses\n");
  std::vector<term::Term> atoms;
  for (const auto& a : args) atoms.push_back(term::Term::atom(a));
  term::print(term::Term::list(atoms));
  out.put("\n");
  return zelkon_start(args);
}

bool zelkon_start(const std::vector<std::string>& args) {
  auto files = utils::cmd_line_parse(args, zelkon_options());
  // When the parser yields nullopt, the run ends with false and no message is printed here.
  if (!files) return false;
  // Exactly one non-option argument is needed; no file and several files both take the usage path
  // below, which ends with Halt(2).
  if (files->size() == 1) return init(files->front()) && check();
  term::out_stdout().put("ERROR: input file is missing\n");
  utils::print_cmd_format("zelkon");
  throw utils::Halt(2);  // a usage error
}

namespace {

// Why the file "counterexample" of an earlier run could not be removed (0: it could, or
// there was none).
int& stale_counterexample_error() {
  static int err = 0;
  return err;
}

}  // namespace

bool init(const std::string& file) {
  // The file "counterexample" belongs to the run that wrote it: whatever this run ends
  // in, an older one must not pass for its counterexample.
  stale_counterexample_error() = utils::remove_output("counterexample");
  clean_input();
  utils::flush_watch();
  // Each pair is a watch name and the description printed with it; the names match the start_watch
  // and pause_watch calls here and in refine.cpp.
  const std::pair<const char*, const char*> own[] = {
      {"total_mcc", "total with MCC"},
      {"total", "total without MCC"},
      {"mcc", "Model Checker Checker"},
      {"resolve_tree_like_horn_clauses", "resolve tree-like horn clauses"},
      {"input", "input"},
      {"abstract", "abstract_head"},
      {"concretize", "concretize_queries"},
      {"assert_abstract", "assert_abstract_query"},
      {"refine", "refinement"},
      {"preprocess", "preprocess"},
  };
  for (const auto& [name, description] : own) utils::install_watch(term::Term::atom(name), description);
  clplib::install_horn_utils_watches();
  // Only load_input is timed under the input watch.
  utils::start_watch("input");
  load_input(file);
  utils::pause_watch("input");
  return true;
}

bool check() {
  auto& out = term::out_stdout();
  // total_mcc and total start together; total is paused before the verdict is printed and
  // total_mcc after it.
  utils::start_watch("total_mcc");
  utils::start_watch("total");
  // preprocess runs unless -nopreprocess was given.
  if_not_flag("nopreprocess", [] {
    preprocess();
    return true;
  });
  // With -debug, the clause tables are listed as they stand after preprocessing.
  utils::if_debug([] {
    list_clause_table();
    return true;
  });
  init_schedule();
  // This result alone decides which verdict line is printed.
  bool correct = abstract_check_refine(0);
  utils::pause_watch("total");
  out.put(correct ? "\nZelkon: program is correct\n" : "\nZelkon: program is not correct\n");
  utils::pause_watch("total_mcc");
  out.put("\n");
  utils::print_watch(out);
  // The verdict stands; a counterexample that could not be written, or an older one that
  // could not be removed, is reported after it and fails the run.
  if (std::exception_ptr e = take_counterexample_error()) std::rethrow_exception(e);
  // A failed removal of an older file counts only when the verdict is correct; with a not-correct
  // verdict it is not raised here.
  if (correct && stale_counterexample_error())
    term::throw_io_error("remove", "counterexample (left by an earlier run)", stale_counterexample_error());
  return true;
}

void print_help_halt() {
  utils::print_cmd_format("zelkon");
  // Asking for help ends the run with Halt(0), unlike the Halt(2) that a usage error throws.
  throw utils::Halt(0);
}

bool if_not_flag(std::string_view key, const std::function<bool()>& goal) {
  // A set flag skips goal and counts as success; otherwise the result of goal is returned.
  if (term::bb_flag("user", key)) return true;
  return goal();
}

}  // namespace checker
