/*
 * Decides which process is the first for a folder and carries later launches to it. acquire loops
 * over two attempts: take the lock and open the socket, or connect to that socket and send the
 * launch as one JSON message. Neither side sends a length; each marks the end of its message by
 * ending its stream, and the reply is a fixed word. The first process gets a guard owning both
 * descriptors, and connections wait in the socket's backlog until listen hooks it into the GLib
 * loop.
 */
#include "shell/gtk/single_instance.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/json.hpp"

namespace quorvel::shell::gtk {
namespace {

// 1,048,576 bytes. read_all checks after appending, so it may briefly hold up to one 4096-byte
// buffer more.
constexpr std::size_t kMaxMessage = 1 << 20;
// Checked only after a failed hand-over, so the last attempt can run past it.
constexpr auto kHandOverPatience = std::chrono::seconds(10);
constexpr std::string_view kAccepted = "ok\n";

std::string system_text(int error) { return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")"; }

Result<sockaddr_un> socket_address(const std::string& folder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = folder + "/instance.sock";
  // The equal case fails too, since the closing zero needs a byte. With Linux's 108-byte sun_path
  // and the 14 characters added here, a folder of 93 characters fits and one of 94 does not.
  if (path.size() >= sizeof(address.sun_path)) return fail("o caminho da instância é longo demais: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

void set_timeouts(int fd, int seconds) {
  timeval t{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; without it SIGPIPE would end
    // the process. send may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Everything until the peer stops writing; none when it takes too long or sends too much.
std::optional<std::string> read_all(int fd) {
  std::string in;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return in;
    if (n < 0) return std::nullopt;
    in.append(buffer, static_cast<std::size_t>(n));
    if (in.size() > kMaxMessage) return std::nullopt;
  }
}

// The running instance took the launch when it answers "ok".
bool hand_over(const sockaddr_un& address, const std::string& message) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  set_timeouts(fd, 5);
  bool accepted = false;
  // Shutting down the write side gives the receiver the end of stream its read_all waits for,
  // while this side can still read the reply.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && write_all(fd, message) &&
      ::shutdown(fd, SHUT_WR) == 0) {
    // A timeout gives no string at all and a refused launch an empty one; neither equals the
    // accepted word.
    accepted = read_all(fd) == std::string(kAccepted);
  }
  ::close(fd);
  return accepted;
}

// The keys must match those acquire writes; both are required.
std::optional<Launch> read_launch(std::string_view text) {
  return read_strict(text, [](const Json& v) {
    Launch launch;
    RecordReader reader(v);
    launch.args = reader.required("args", [](const Json& a) { return read_list(a, read_string); });
    launch.cwd = reader.required("cwd", read_string);
    return launch;
  });
}

}  // namespace

std::string SingleInstance::folder_for(const std::string& identifier) {
  return std::string(g_get_user_runtime_dir()) + "/" + identifier;
}

Result<SingleInstance::Role> SingleInstance::acquire(const std::string& folder, const Launch& launch,
                                                     std::unique_ptr<SingleInstance>& guard) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail_with_cause("não foi possível criar a pasta da instância " + folder, system_text(errno));
  }
  struct stat info {};
  // lstat does not follow links, so a symbolic link in the folder's place is refused. Any group or
  // other permission bit fails: 0750 & 077 leaves 050, while 0700 leaves 0.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0) {
    return fail("a pasta da instância não é só deste usuário: " + folder);
  }
  const auto address = socket_address(folder);
  if (!address) return tl::unexpected(address.error());
  const std::string lock_path = folder + "/instance.lock";
  // Close-on-exec matters for the lock: a program started from here would otherwise inherit the
  // descriptor and keep the lock held after this process ends.
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return fail_with_cause("não foi possível abrir " + lock_path, system_text(errno));

  Json message = Json::object();
  message["args"] = launch.args;
  message["cwd"] = launch.cwd;
  const std::string text = dump_compact(message);

  const auto deadline = std::chrono::steady_clock::now() + kHandOverPatience;
  // The lock is tried again on every round, so if its holder ends meanwhile, this process becomes
  // the first instead of timing out.
  while (true) {
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(address->sun_path);
      // The unlink above clears a socket file left by an earlier holder, which would make bind
      // fail; holding the lock is what permits it.
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
          ::listen(fd, 8) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        ::close(lock_fd);
        return fail_with_cause("não foi possível ouvir outras instâncias", system_text(error));
      }
      guard.reset(new SingleInstance(lock_fd, fd));
      return Role::first;
    }
    if (errno != EWOULDBLOCK) {
      const int error = errno;
      ::close(lock_fd);
      return fail_with_cause("não foi possível travar " + lock_path, system_text(error));
    }
    // Another instance holds the lock; it may still be opening its socket.
    if (hand_over(*address, text)) {
      ::close(lock_fd);
      return Role::handed_over;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::close(lock_fd);
      return fail("a instância do Quorvel em execução não respondeu");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::listen(std::function<void(Launch)> on_launch) {
  // A second call replaces the callback but adds no second watch. GLib keeps a raw pointer to this
  // object until release removes the watch.
  on_launch_ = std::move(on_launch);
  if (listen_fd_ >= 0 && source_ == 0) {
    source_ = g_unix_fd_add(listen_fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&SingleInstance::on_incoming), this);
  }
}

int SingleInstance::on_incoming(int fd, unsigned, void* data) {
  auto* self = static_cast<SingleInstance*>(data);
  const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return G_SOURCE_CONTINUE;
  // Only this user can reach the folder; still, a peer that dawdles holds the UI thread for a
  // second at most.
  set_timeouts(peer, 1);
  std::optional<Launch> launch;
  if (const auto text = read_all(peer)) launch = read_launch(*text);
  if (launch) (void)write_all(peer, kAccepted);
  ::close(peer);
  // Runs after the reply is sent and the peer closed, so the launching process does not wait for
  // the callback's work.
  if (launch && self->on_launch_) self->on_launch_(std::move(*launch));
  return G_SOURCE_CONTINUE;
}

// The watch goes before its descriptor closes, and the lock goes last, so the next holder finds
// this socket already closed. Resetting the fields lets the destructor call this again after an
// explicit release.
void SingleInstance::release() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

}  // namespace quorvel::shell::gtk
