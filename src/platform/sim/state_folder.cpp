/*
 * Keeps named documents as files in one folder that several threads and processes share. A Guard
 * takes the in-process mutex and then an flock on the .lock file, and releases them in reverse.
 * Reading, writing and stamping take no lock themselves, so a read-change-write sequence has to
 * run under one Guard.
 */
#include "platform/sim/state_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvel::platform::sim {
namespace {

std::runtime_error io_failure(const std::string& what, const std::filesystem::path& path) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

StateFolder::StateFolder(std::filesystem::path root) : root_(std::move(root)) {
  std::filesystem::create_directories(root_);
  const auto lock_path = root_ / ".lock";
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) throw io_failure("cannot open", lock_path);
}

StateFolder::~StateFolder() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

StateFolder::Guard::Guard(StateFolder& folder) : folder_(folder) {
  folder_.mutex_.lock();
  // An flock belongs to the open descriptor and keeps no count, so one unlock would end it for
  // every nested Guard. Two nested Guards take depth_ from 0 to 2, and only the return to 0
  // unlocks the file.
  if (folder_.depth_++ == 0) {
    while (::flock(folder_.lock_fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

StateFolder::Guard::~Guard() {
  if (--folder_.depth_ == 0) ::flock(folder_.lock_fd_, LOCK_UN);
  folder_.mutex_.unlock();
}

std::optional<std::string> StateFolder::read(std::string_view name) const {
  std::ifstream in(root_ / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

void StateFolder::write(std::string_view name, std::string_view text) const {
  const auto target = root_ / name;
  // The temporary file shares the target's folder because rename replaces atomically only within
  // one file system; the process id keeps two processes off the same temporary name.
  auto temp = target;
  temp += ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw io_failure("cannot write", temp);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      throw io_failure("cannot write", temp);
    }
    // A write may take fewer bytes than asked, so the next round resumes after them.
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) throw io_failure("cannot replace", target);
}

std::optional<StateFolder::Stamp> StateFolder::stamp(std::string_view name) const {
  struct stat st {};
  if (::stat((root_ / name).c_str(), &st) != 0) return std::nullopt;
  return Stamp{st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
               static_cast<std::int64_t>(st.st_size)};
}

}  // namespace quorvel::platform::sim
