#pragma once

// The desktop application's single-instance guard: one running instance per user and
// identifier. The first process takes a lock file in the user's runtime folder
// (<runtime>/<identifier>/, private to the user) and listens on a Unix socket beside it; a
// later launch finds the lock taken, hands its arguments and working folder to the first one
// through the socket and is told to end. The lock goes with the process that holds it, so a
// crashed first instance never blocks the next start.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace quorvel::shell::gtk {

struct Launch {
  std::vector<std::string> args;  // argument 0 included
  std::string cwd;
};

class SingleInstance {
 public:
  enum class Role { first, handed_over };

  // Takes the guard, or hands `launch` to the instance that holds it (waiting up to 10 s for
  // one that is still starting). Errors: the folder cannot be made or is not the user's own,
  // or the running instance never answered.
  [[nodiscard]] static Result<Role> acquire(const std::string& folder, const Launch& launch,
                                            std::unique_ptr<SingleInstance>& guard);

  // The folder for an identifier: <XDG runtime folder>/<identifier>.
  [[nodiscard]] static std::string folder_for(const std::string& identifier);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Hears later launches on the default GLib main context (the UI thread).
  void listen(std::function<void(Launch)> on_launch);
  // Gives the guard up (before the process replaces itself with a new instance).
  void release();

 private:
  SingleInstance(int lock_fd, int listen_fd) : lock_fd_(lock_fd), listen_fd_(listen_fd) {}
  static int on_incoming(int fd, unsigned condition, void* self);

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned source_ = 0;
  std::function<void(Launch)> on_launch_;
};

}  // namespace quorvel::shell::gtk
