#pragma once

// What the account service asks of the operating system it runs on, in one place: where its data
// folder lives by default, files and folders only their owner can open, the listening socket's
// exclusive hold on its port, and the wait for the request to stop. service_os_posix.cpp and
// service_os_windows.cpp answer it; the service's logic never sees the difference.

#include <httplib.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::account::os {

// The data folder when neither --data nor QUORVEL_ACCOUNT_HOME names one: the user's
// ~/.local/share/quorvel-account, or %LOCALAPPDATA%\quorvel-account on Windows. Throws
// std::runtime_error when the user's folder cannot be found.
[[nodiscard]] std::filesystem::path default_data_dir();

// An environment variable's value as a path (UTF-8 on POSIX, the UTF-16 value on Windows); an
// empty path when it is unset or empty.
[[nodiscard]] std::filesystem::path environment_path(const char* name);

// Creates the folder (and its parents) when missing, the folder itself readable by its owner
// only (mode 0700; on Windows a protected DACL granting the current user alone). A folder that
// exists keeps its permissions. Throws std::runtime_error.
void make_private_folder(const std::filesystem::path& dir);

// Writes a new file readable by its owner only, its bytes on disk before it answers (mode 0600;
// on Windows a protected DACL granting the current user alone). An existing file is left alone:
// answers false. Throws std::runtime_error when it cannot be written.
bool create_private_file(const std::filesystem::path& path, std::string_view bytes);

// Appends to a file, creating it owner-only as create_private_file does. One call's bytes are
// written in one append, never interleaved with another writer's. Throws std::runtime_error.
void append_private_file(const std::filesystem::path& path, std::string_view bytes);

// Options of the listening socket before it binds: the port is this socket's alone (no second
// server may bind it while it listens), yet a restart may bind it while old connections linger.
void exclusive_port(socket_t sock);

// Whether the release kit can sign releases here (it runs Debian's minisign, which Windows lacks).
[[nodiscard]] bool can_sign_releases();

// The request to stop: Ctrl+C or SIGTERM on POSIX, Ctrl+C, Ctrl+Break or the console closed on
// Windows. Made before any thread starts (on POSIX the signals are then kept from every thread
// but the one that waits).
class StopRequest {
 public:
  StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;
  // Returns once the stop is asked for.
  void wait();
};

// A path as UTF-8 text, for messages and for SQLite (which takes UTF-8 file names everywhere).
[[nodiscard]] inline std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// UTF-8 text as a path (std::filesystem::path of a std::string reads the ANSI code page on
// Windows).
[[nodiscard]] inline std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace quorvel::account::os
