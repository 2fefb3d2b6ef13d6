#include "utils/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

namespace utils {

OutputError::OutputError(const std::string& target, int err)
    : std::runtime_error(target + ": " + std::strerror(err)), target_(target), reason_(std::strerror(err)) {}

namespace {

// Temporaries of open output files, for the signal handlers: fixed slots that a handler
// can read without allocating. A slot is claimed (0 -> 1), filled, published (1 -> 2) and
// released (2 -> 0) after the rename or removal.
constexpr int kSlots = 8;
struct Slot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
Slot g_slots[kSlots];

int claim_slot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (g_slots[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
      g_slots[i].state.store(2);
      return i;
    }
  }
  return -1;  // more open files than slots: such a temporary is only removed by unwinding
}

void release_slot(int i) {
  if (i >= 0) g_slots[i].state.store(0);
}

void on_fatal_signal(int sig) {
  remove_output_temporaries();
  // The handler was installed with SA_RESETHAND: the raised signal, delivered when the
  // handler returns, takes its default action and ends the process as it would have.
  raise(sig);
}

std::string folder_of(const std::string& path) {
  auto k = path.rfind('/');
  if (k == std::string::npos) return "";
  return path.substr(0, k + 1);
}

std::string base_of(const std::string& path) {
  auto k = path.rfind('/');
  return k == std::string::npos ? path : path.substr(k + 1);
}

// Writes all of [data, data + n) to fd; false with errno set on failure.
bool write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A stream buffer over a file descriptor that remembers its first write error.
class FdBuf : public std::streambuf {
public:
  explicit FdBuf(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }
  int error() const { return error_; }
  bool drain() {
    if (error_) return false;
    if (!write_all(fd_, pbase(), static_cast<size_t>(pptr() - pbase()))) error_ = errno;
    setp(buf_, buf_ + sizeof buf_);
    return error_ == 0;
  }

protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n > epptr() - pptr()) {
      if (!drain()) return 0;
      if (n >= static_cast<std::streamsize>(sizeof buf_)) {
        if (!write_all(fd_, s, static_cast<size_t>(n))) {
          error_ = errno;
          return 0;
        }
        return n;
      }
    }
    std::memcpy(pptr(), s, static_cast<size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }

private:
  int fd_;
  int error_ = 0;
  char buf_[1 << 16];
};

}  // namespace

struct OutputFile::Impl {
  std::string temp;
  int fd = -1;
  int slot = -1;
  FdBuf buf;
  std::ostream stream;
  Impl(std::string t, int f, int s) : temp(std::move(t)), fd(f), slot(s), buf(f), stream(&buf) {}
};

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  install_output_signal_handlers();
  if (int err = remove_output(path_)) throw OutputError(path_, err);
  // The temporary: a hidden name beside the target, unique by process and attempt.
  static std::atomic<unsigned> counter{0};
  std::string base = base_of(path_).substr(0, 200);
  for (;;) {
    std::string temp = folder_of(path_) + "." + base + "." + std::to_string(getpid()) + "." +
                       std::to_string(counter++) + ".tmp";
    // The slot is claimed before the file exists, so that a signal in between cannot
    // leave the file behind (removing a name not yet created does no harm).
    int slot = claim_slot(temp);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      impl_ = std::make_unique<Impl>(std::move(temp), fd, slot);
      return;
    }
    int err = errno;
    release_slot(slot);
    if (err != EEXIST) throw OutputError(path_, err);
  }
}

OutputFile::~OutputFile() {
  if (!impl_) return;
  if (impl_->fd >= 0) ::close(impl_->fd);
  ::unlink(impl_->temp.c_str());
  release_slot(impl_->slot);
}

std::ostream& OutputFile::stream() { return impl_->stream; }

void OutputFile::write(std::string_view text) { impl_->stream.write(text.data(), static_cast<std::streamsize>(text.size())); }

void OutputFile::commit() {
  Impl& m = *impl_;
  m.stream.flush();
  int err = m.buf.drain() ? 0 : m.buf.error();
  if (::close(m.fd) != 0 && !err) err = errno;
  m.fd = -1;
  if (!err && ::rename(m.temp.c_str(), path_.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(m.temp.c_str());
    release_slot(m.slot);
    impl_.reset();
    throw OutputError(path_, err);
  }
  release_slot(m.slot);
  impl_.reset();
}

void write_standard_output(std::string_view text) {
  std::fflush(stdout);
  struct stat st;
  off_t start = -1;
  if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
    int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    start = flags >= 0 && (flags & O_APPEND) ? st.st_size : ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  }
  if (write_all(STDOUT_FILENO, text.data(), text.size())) return;
  int err = errno;
  if (start >= 0 && ::ftruncate(STDOUT_FILENO, start) == 0) ::lseek(STDOUT_FILENO, start, SEEK_SET);
  throw OutputError("standard output", err);
}

int remove_output(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

void install_output_signal_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU}) {
      struct sigaction old;
      // A signal that the caller's parent set to be ignored stays ignored.
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      sigaction(sig, &sa, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
  });
}

void remove_output_temporaries() noexcept {
  for (Slot& s : g_slots)
    if (s.state.load() == 2) ::unlink(s.path);
}

}  // namespace utils
