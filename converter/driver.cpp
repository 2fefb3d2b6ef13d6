#include "converter/driver.h"

#include "converter/horn_gen.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/printer.h"
#include "utils/cmd_line_parsing.h"
#include "utils/halt.h"

namespace converter {

namespace {

std::vector<utils::OptionSpec> option_spec() {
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

}  // namespace

void print_help_halt() {
  utils::print_cmd_format("drux2zelkon");
  throw utils::Halt(0);
}

void read_file(const std::string& name, RuleBase& rb) {
  try {
    load_rule_file(name, rb);
  } catch (const term::Error& e) {
    term::format("Input error ~p~n", {e.term()});
    throw utils::Halt(1);
  }
}

bool runtime_entry(const std::vector<std::string>& args) {
  term::bb_put("user", "mainFn", term::A("main"));
  auto files = utils::cmd_line_parse(args, option_spec());
  if (!files) return false;
  if (files->size() != 1) {
    term::out_stdout().put("ERROR: input file is missing\n");
    print_help_halt();
  }
  RuleBase rb;
  read_file(files->front(), rb);
  auto& out = term::out_stdout();
  return process(rb, options_from_blackboard(), [&out](std::string_view line) { out.put(line); });
}

}  // namespace converter
