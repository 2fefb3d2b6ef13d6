/*
 * Parses command-line arguments against a table of option entries and prints help from that table.
 * cmd_line_parse stores the spec as the shared option table and walks the arguments. It checks the
 * arguments after each option against its parameter patterns, then calls the option's goal with
 * the values read. print_cmd_format reads the same table, so it shows the entries of the last
 * parse.
 */
#include "utils/cmd_line_parsing.h"

#include "term/error.h"
#include "term/printer.h"
#include "term/reader.h"

#include <algorithm>

namespace utils {

namespace {

// The option table of the last parse, in specification order.
std::vector<OptionSpec>& option_table() {
  static std::vector<OptionSpec> table;
  return table;
}

// A linear search; when two entries share an option text, the first one wins.
const OptionSpec* find_option(const std::string& arg) {
  for (const auto& e : option_table())
    if (e.option == arg) return &e;
  return nullptr;
}

bool is_option(const std::string& arg) { return find_option(arg) != nullptr; }

// " -opt $number $string lit " : the help-line form of an entry without its help text.
std::string option_line(const OptionSpec& e) {
  // An option -n with an Integer and then a Literal "on" gives " -n $number on ".
  std::string s = " " + e.option + " ";
  for (const auto& p : e.params) {
    switch (p.kind) {
      case Param::Kind::Integer: s += "$number "; break;
      case Param::Kind::String: s += "$string "; break;
      case Param::Kind::Literal: s += p.literal + " "; break;
    }
  }
  return s;
}

bool match_param(const Param& p, const std::string& arg, term::Term& value) {
  switch (p.kind) {
    // parse_number fills value and rejects text that is not a number.
    case Param::Kind::Integer: return term::parse_number(arg, value);
    case Param::Kind::String: value = term::Term::atom(arg); return true;
    case Param::Kind::Literal:
      if (arg != p.literal) return false;
      value = term::Term::atom(arg);
      return true;
  }
  return false;
}

[[noreturn]] void report_mismatch(const OptionSpec& e, const std::vector<std::string>& args, size_t at,
                                  term::Out& out) {
  out.put("Expecting: ");
  out.put(option_line(e));
  out.put("\n");
  out.put("Found    : ");
  // The "Found" line lists every argument from the option itself to the end.
  for (size_t i = at; i < args.size(); ++i) {
    out.put(" ");
    out.put(args[i]);
  }
  out.put("\n");
  term::throw_term(term::Term::atom(kCmdLineParseError));
}

}  // namespace

std::optional<std::vector<std::string>> cmd_line_parse(const std::vector<std::string>& args,
                                                       const std::vector<OptionSpec>& spec, term::Out& report) {
  option_table() = spec;
  std::vector<std::string> files;
  size_t i = 0;
  while (i < args.size()) {
    const OptionSpec* e = find_option(args[i]);
    if (!e) {
      files.push_back(args[i]);
      ++i;
      continue;
    }
    std::vector<term::Term> values;
    size_t next = i + 1;
    for (const auto& p : e->params) {
      term::Term v;
      // A slot fails when the arguments run out, when the next argument is itself an option (so it
      // cannot be a String value), or when the pattern rejects it.
      if (next >= args.size() || is_option(args[next]) || !match_param(p, args[next], v))
        report_mismatch(*e, args, i, report);
      values.push_back(v);
      ++next;
    }
    // The goal may start another parse; keep what we need of the entry.
    OptionGoal goal = e->goal;
    // A failing goal ends the parse at once; later arguments are never looked at.
    if (goal && !goal(values)) return std::nullopt;
    i = next;
  }
  // Each file name went in front of the ones before it.
  std::reverse(files.begin(), files.end());
  return files;
}

void print_cmd_format(std::string_view name, term::Out& out) {
  out.put(name);
  out.put(" [ option params* ]* filenames\n");
  out.put("Option List:\n");
  for (const auto& e : option_table()) {
    out.put(option_line(e));
    if (!e.info.empty()) {
      // Help text starts at column 30, or right after the option line when that line is longer.
      out.put(std::string(std::max(0, 30 - out.column()), ' '));
      out.put(": ");
      out.put(e.info);
    }
    out.put("\n");
  }
}

}  // namespace utils
