#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/files.hpp"
#include "platform/sim/state_document.hpp"

namespace quorvel::platform::sim {

// What the host file system cannot hold for a Windows file: its attribute flags, its reparse
// tag, and failures injected for tests.
struct FileMeta {
  std::uint32_t attributes = 0;  // READONLY, HIDDEN, SYSTEM, ARCHIVE, NORMAL, REPARSE_POINT
  std::uint32_t reparse_tag = 0;
  std::map<std::string, std::uint32_t> failures;  // operation name -> Windows error code
};

// The operations a failure can be injected into.
enum class FileOp { metadata, list, read, write, rename, remove, create_dir, set_attributes };

// The drives of the simulated PC: "C:\" is the folder drives/c of the state folder. Names are
// found ignoring case and created in the case given; what Windows keeps beside a file
// (attributes, reparse tags) is kept in "file-meta.json".
class SimFiles final : public Files {
 public:
  explicit SimFiles(StateFolder& folder);

  OsResult<FileInfo> metadata(std::string_view path) override;
  OsResult<FileInfo> link_metadata(std::string_view path) override;
  OsResult<std::vector<DirEntry>> list(std::string_view dir) override;
  OsResult<std::string> read(std::string_view path) override;
  OsResult<std::string> read_tail(std::string_view path, std::uint64_t max_bytes) override;
  OsStatus write(std::string_view path, std::string_view bytes, WriteMode mode, bool flush) override;
  OsStatus rename(std::string_view from, std::string_view to) override;
  OsStatus remove_file(std::string_view path) override;
  OsStatus remove_dir(std::string_view path) override;
  OsResult<bool> remove_within(std::string_view path, const Removal& removal) override;
  OsStatus create_dir(std::string_view path) override;
  OsStatus create_dir_all(std::string_view path) override;
  OsStatus set_attributes(std::string_view path, std::uint32_t attributes) override;
  // Names as stored; a short name ("JOGADO~1") is found as Windows makes one of a long name.
  OsResult<std::string> long_path(std::string_view path) override;
  // The host path under the state folder.
  std::optional<std::string> native_path(std::string_view path) override;

  // Makes an operation on exactly this path fail with a Windows error code (0 removes it).
  void inject_failure(std::string_view path, FileOp op, std::uint32_t code);
  // Makes `path` a reparse point that leads to `target` (both Windows paths).
  OsStatus make_link(std::string_view path, std::string_view target, std::uint32_t reparse_tag);
  // Sets the times a file reports (Unix milliseconds).
  OsStatus set_modified(std::string_view path, std::int64_t modified_ms);
  // The host path of a Windows path, for developer tools; none outside the drives.
  [[nodiscard]] std::optional<std::filesystem::path> host_path(std::string_view path);

  // Seeds files and folders from a machine file's "files" section.
  void seed(const nlohmann::json& files, std::int64_t now_ms);

  // Creates the drive folder for a letter ("C").
  void add_drive(char letter);

  // Called after each change to the host's files within one write or rename (a flush is one),
  // where a process ended at that moment would leave things half done: a crash test ends its
  // process there.
  void set_step_hook(std::function<void()> hook) { step_hook_ = std::move(hook); }

  // A power cut, for tests: right after the `steps`-th of those changes from now (counting from
  // 1; 0 cuts it at once), every byte written through this object and not yet flushed vanishes,
  // as on a journaling file system that keeps names but not data: an unflushed write is lost,
  // a file created or truncated and never flushed is left empty, and a rename carries the
  // file's unflushed state to its new name (so renaming such a file over another one leaves an
  // empty file). The call under way then fails and every later call fails with
  // ERROR_NOT_READY, changing nothing, until `restore_power`. Seeded files count as flushed.
  void cut_power_after(int steps);
  // Power back, the cut disarmed; the disk as the cut left it.
  void restore_power();

 private:
  struct Resolved;

  void forget_meta_below(const std::string& key);

  StateFolder& folder_;
  StateDocument<std::map<std::string, FileMeta>> meta_;
  std::function<void()> step_hook_;

  // Per host file with bytes not yet flushed: how many of its first bytes are durable.
  std::mutex power_mutex_;
  std::map<std::filesystem::path, std::uint64_t> unflushed_;
  int steps_to_cut_ = -1;  // none armed
  bool powered_off_ = false;

  // Counts a change; false when the power went with it, and the call must stop there.
  [[nodiscard]] bool step();
  void cut_power_locked();
  [[nodiscard]] bool powered();
  void note_unflushed(const std::filesystem::path& host, std::uint64_t durable);
  void note_flushed(const std::filesystem::path& host);
  void note_renamed(const std::filesystem::path& from, const std::filesystem::path& to);
  void note_removed(const std::filesystem::path& host);

  OsResult<Resolved> resolve(std::string_view path);
  std::optional<std::uint32_t> injected(const std::string& key, FileOp op);
  FileInfo info_of(const std::filesystem::path& host, const std::string& key, bool follow);
  OsResult<FileInfo> stat_path(std::string_view path, bool follow);
  OsResult<std::string> read_part(std::string_view path, std::optional<std::uint64_t> tail);
};

}  // namespace quorvel::platform::sim
