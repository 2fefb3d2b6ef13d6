#pragma once
// Output files that are either complete or absent.
//
// An OutputFile is written under a temporary name in the folder of its path and renamed
// onto the path by commit(), so that nobody ever reads a partial file, and a symbolic link
// planted at the path is replaced instead of written through. Opening one removes what an
// earlier run left at the path: until commit() succeeds, nothing is there. A file that is
// never committed (an error, an exception, or a signal such as SIGINT or SIGTERM) is
// removed; only SIGKILL can leave a temporary behind.
//
// Every write and the close are checked: a failure throws OutputError, whose text names
// the file and the system's reason ("No space left on device").
//
// This module does no logging and never exits; its signal handlers only remove
// temporaries and then let the signal end the process as it would have.

#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace utils {

class OutputError : public std::runtime_error {
public:
  // what(): "<target>: <reason>", the reason being strerror(err).
  OutputError(const std::string& target, int err);
  const std::string& target() const { return target_; }
  const std::string& reason() const { return reason_; }
private:
  std::string target_;
  std::string reason_;
};

class OutputFile {
public:
  // Removes the file at path (a missing one is fine) and opens a temporary beside it.
  // Throws OutputError when either fails (a read-only folder, a directory at path...).
  explicit OutputFile(std::string path);
  // Removes the temporary unless commit() succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The file's buffered stream. A failed write is remembered and thrown by commit().
  std::ostream& stream();
  void write(std::string_view text);
  // Writes out what is buffered, closes the temporary and renames it onto the path.
  // Throws OutputError (and removes the temporary) when anything of that fails.
  void commit();

  const std::string& path() const { return path_; }

private:
  struct Impl;
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

// Writes text to standard output (file descriptor 1, after what stdio holds for it) and
// checks every write. On failure, when standard output is a regular file, it is cut back
// to where it stood, so that a redirected run leaves no partial output; then throws
// OutputError with the target "standard output".
void write_standard_output(std::string_view text);

// Removes the file at path, not following a symbolic link. Returns 0, also when there was
// no file, or the errno of the failure.
int remove_output(const std::string& path);

// Installs, once, the handlers of SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and SIGXCPU that
// remove the temporaries of open output files before the signal ends the process, and
// ignores SIGXFSZ, so that a write beyond the file size limit fails with "File too large"
// instead of killing the process. OutputFile calls it; programs that write standard
// output call it at start.
void install_output_signal_handlers();

// Removes the temporaries of all open output files. Async-signal-safe: for handlers of
// fatal signals.
void remove_output_temporaries() noexcept;

}  // namespace utils
