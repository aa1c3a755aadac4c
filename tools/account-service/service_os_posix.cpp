/*
 * Answers the service's questions to the system with POSIX calls. The private folder and files get
 * their owner-only mode in the very call that creates them, so they are not open to others even
 * briefly, and both file writers send their bytes through one loop that copes with short writes.
 * The StopRequest constructor blocks the stop signals and wait() later collects them; threads
 * started in between inherit the block, which is why the object has to come first.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "service_os.hpp"

namespace quorvel::account::os {
namespace fs = std::filesystem;

namespace {

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// write may take only part of what it is offered: of 10 bytes it takes 4, and the next turn offers
// the other 6. A call interrupted by a signal is repeated, and an answer of 0 counts as a failure
// so that the loop cannot spin.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace

fs::path default_data_dir() {
  const fs::path home = environment_path("HOME");
  return (home.empty() ? fs::path(".") : home) / ".local/share/quorvel-account";
}

fs::path environment_path(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? fs::path(value) : fs::path();
}

void make_private_folder(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  // An error here is dropped on purpose of the next step: if a parent is still missing, mkdir
  // fails and that throws.
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  // EEXIST passes, so another process that makes the folder after the check above causes no error.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create the folder " + path_text(dir));
  }
}

bool create_private_file(const fs::path& path, std::string_view bytes) {
  // O_EXCL makes the existence test and the creation one step: of two processes that try at once,
  // one gets the file and the other answers false.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::runtime_error("cannot create " + path_text(path));
  }
  const bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path_text(path));
  return true;
}

void append_private_file(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + path_text(path));
  const bool ok = write_all(fd, bytes);
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path_text(path));
}

void exclusive_port(socket_t sock) {
  // Not SO_REUSEPORT (the library's default), with which a second service binds the port of a
  // running one and the two share its requests; SO_REUSEADDR alone still lets a restart bind
  // while old connections linger.
  int yes = 1;
  (void)setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool can_sign_releases() { return true; }

StopRequest::StopRequest() {
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void StopRequest::wait() {
  const sigset_t signals = stop_signals();
  int received = 0;
  // A signal that arrived before this call is still pending, since it was blocked, and is
  // collected at once.
  sigwait(&signals, &received);
}

}  // namespace quorvel::account::os
