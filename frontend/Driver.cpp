#include "frontend/Driver.h"

#include "frontend/CilToDRUX.h"
#include "frontend/CmdLine.h"
#include "frontend/Failure.h"
#include "frontend/FilterGlobals.h"
#include "frontend/Globals.h"
#include "frontend/NumPtr.h"
#include "frontend/Pipeline.h"
#include "frontend/RunStack.h"
#include "frontend/cil/cil.h"
#include "utils/output_file.h"

#include <clang/Basic/Version.inc>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>

namespace frontend {

std::string banner() {
  return std::string("Using CIL ") + cil::cilVersion + "\n" +
         "C intermediate language of the drux tool chain, lowered from Clang's syntax trees.\n"
         "C parser library: Clang " CLANG_VERSION_STRING " (LLVM project), target i386-pc-linux-gnu.\n"
         "\n";
}

namespace {

// The output file of the mode.
std::string output_name(const CmdLine& cl) { return cl.input + (Globals::to_numptr ? ".numptr.c" : ".drux"); }

// Standard output, flushed; a write that failed is a failure of the run.
void check_stdout(std::ostream& out) {
  int before = errno;
  out.flush();
  if (!out) throw Failure(std::string("standard output: ") + std::strerror(errno != before ? errno : EIO));
}

// The mode's work. The output file is written under a temporary name and appears at its
// path only complete, once everything has been written (utils/output_file.h).
void run(const CmdLine& cl, std::ostream& out) {
  // The points-to results refer into the program: they go with it, on this thread's stack
  // (a deeply nested program is torn down recursively), not at the process's exit.
  struct ReleasePointsTo {
    ~ReleasePointsTo() { cil::Ptranal::clear(); }
  } release_points_to;
  cil::FilePtr f = cil::Frontc::parse(cl.input);
  std::string name = output_name(cl);
  utils::OutputFile output(name);
  if (Globals::to_numptr) {
    to_numptr_file(*f);
    print_numptr_file(output.stream(), *f);
  } else {
    out << "processing " << cl.input << "\n";
    FilterGlobals summaries;
    preprocess_file(*f, cl.keep_all_globals, summaries, out);
    out << "kavlo: " << name << "\n";
    fprint_file(output.stream(), *f, summaries);
  }
  check_stdout(out);
  output.commit();
}

int kavlo_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace

int kavlo_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  size_t input_bytes = 0;
  if (args.size() > 1) {
    struct stat sb;
    std::string input = parse_cmd_line(std::vector<std::string>(args.begin() + 1, args.end())).input;
    if (!input.empty() && ::stat(input.c_str(), &sb) == 0 && sb.st_size > 0) input_bytes = static_cast<size_t>(sb.st_size);
  }
  return run_on_stack(stack_for_input(input_bytes), [&] { return kavlo_run(args, out, err); });
}

namespace {

int kavlo_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  out << banner();
  if (args.size() <= 1) {
    out << "main file [options]\n";
    out.flush();
    return 1;
  }
  CmdLine cl = parse_cmd_line(std::vector<std::string>(args.begin() + 1, args.end()));
  if (cl.action == CmdAction::Help) {
    out << help_text();
    out.flush();
    return 0;
  }
  if (cl.action == CmdAction::BadOption) {
    out.flush();
    err << unknown_option_text(args[0], cl.bad_option) << help_text();
    err.flush();
    return 2;
  }
  try {
    run(cl, out);
  } catch (const std::exception& e) {
    // No output file after a failed run: neither a partial one nor an earlier run's.
    utils::remove_output(output_name(cl));
    out.flush();
    err << "Fatal error: exception " << printed_form(e) << "\n";
    err.flush();
    return 2;
  }
  out.flush();
  return 0;
}

}  // namespace

}  // namespace frontend
