#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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

  // Called after each change to the host's files within one write or rename, where a process
  // ended at that moment would leave things half done: a crash test ends its process there.
  void set_step_hook(std::function<void()> hook) { step_hook_ = std::move(hook); }

 private:
  struct Resolved;

  StateFolder& folder_;
  StateDocument<std::map<std::string, FileMeta>> meta_;
  std::function<void()> step_hook_;

  void step() {
    if (step_hook_) step_hook_();
  }

  OsResult<Resolved> resolve(std::string_view path);
  std::optional<std::uint32_t> injected(const std::string& key, FileOp op);
  FileInfo info_of(const std::filesystem::path& host, const std::string& key, bool follow);
  OsResult<FileInfo> stat_path(std::string_view path, bool follow);
  OsResult<std::string> read_part(std::string_view path, std::optional<std::uint64_t> tail);
};

}  // namespace quorvel::platform::sim
