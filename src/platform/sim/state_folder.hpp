#pragma once

// The on-disk state of a simulated PC. The desktop application and its elevated instance (a
// separate process) open the same folder, so every change is made under one lock that holds
// across processes and threads, and every document is replaced atomically.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform::sim {

class StateFolder {
 public:
  explicit StateFolder(std::filesystem::path root);
  ~StateFolder();
  StateFolder(const StateFolder&) = delete;
  StateFolder& operator=(const StateFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }

  // Holds the folder's lock. Re-entrant on the thread that holds it.
  class Guard {
   public:
    explicit Guard(StateFolder& folder);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    StateFolder& folder_;
  };
  [[nodiscard]] Guard lock() { return Guard(*this); }

  // A document of the folder, none when it does not exist.
  [[nodiscard]] std::optional<std::string> read(std::string_view name) const;
  // Replaces a document: written beside it, flushed, then renamed over it.
  void write(std::string_view name, std::string_view text) const;

  // Identifies one version of a document; an atomic replacement always changes it.
  struct Stamp {
    ino_t inode = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t size = 0;
    bool operator==(const Stamp&) const = default;
  };
  [[nodiscard]] std::optional<Stamp> stamp(std::string_view name) const;

 private:
  std::filesystem::path root_;
  std::recursive_mutex mutex_;
  int lock_fd_ = -1;
  int depth_ = 0;  // only touched by the thread holding mutex_
};

}  // namespace quorvel::platform::sim
