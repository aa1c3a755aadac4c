#pragma once

// The file system, in Windows terms: paths are Windows path text ("C:\Users\...", either
// separator), looked up ignoring case; metadata carries the FILE_ATTRIBUTE_* flags and the
// reparse tag. Listings come sorted by name, ignoring case. All calls are safe from several
// threads; two writers of one file race as on Windows (the last rename wins).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.hpp"

namespace quorvel::platform {

namespace file_attr {
inline constexpr std::uint32_t READONLY = 0x1;
inline constexpr std::uint32_t HIDDEN = 0x2;
inline constexpr std::uint32_t SYSTEM = 0x4;
inline constexpr std::uint32_t DIRECTORY = 0x10;
inline constexpr std::uint32_t ARCHIVE = 0x20;
inline constexpr std::uint32_t NORMAL = 0x80;
inline constexpr std::uint32_t REPARSE_POINT = 0x400;

inline constexpr std::uint32_t IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003;
inline constexpr std::uint32_t IO_REPARSE_TAG_SYMLINK = 0xA000000C;
}  // namespace file_attr

struct FileInfo {
  std::uint32_t attributes = 0;
  std::uint32_t reparse_tag = 0;  // 0 unless REPARSE_POINT is set
  std::uint64_t size = 0;         // 0 for a folder
  std::int64_t created_ms = 0;    // Unix milliseconds
  std::int64_t modified_ms = 0;
  std::int64_t accessed_ms = 0;

  [[nodiscard]] bool is_directory() const { return (attributes & file_attr::DIRECTORY) != 0; }
  [[nodiscard]] bool is_reparse_point() const { return (attributes & file_attr::REPARSE_POINT) != 0; }
  [[nodiscard]] bool is_read_only() const { return (attributes & file_attr::READONLY) != 0; }
};

struct DirEntry {
  std::string name;  // the final component, as stored
  FileInfo info;     // of the entry itself, links not followed
};

// An entry with its name as the backend folds case, so that every backend lists in one order.
struct FoldedEntry {
  std::string folded;
  DirEntry entry;
};

// The entries in the order `Files::list` answers: by folded name, then by name as stored (two
// names that differ only in case on a case-sensitive folder keep one order).
[[nodiscard]] std::vector<DirEntry> in_listing_order(std::vector<FoldedEntry> listed);

// What Files::remove_within deletes, and what it checks first.
struct Removal {
  std::string_view within;        // the folder the entry must lie below (by final paths)
  bool directory = false;         // a folder (empty) instead of a file
  bool clear_read_only = false;   // a read-only file's flag is cleared through the same handle
                                  // first, and set again when the deletion fails
  std::function<bool(const FileInfo&)> wanted;  // given the entry's metadata; none: anything
};

enum class WriteMode {
  create_new,          // CREATE_NEW: ERROR_FILE_EXISTS when it exists
  create_or_truncate,  // CREATE_ALWAYS
  truncate_existing,   // TRUNCATE_EXISTING: ERROR_FILE_NOT_FOUND when it does not exist
  append,              // OPEN_ALWAYS, writing at the end
};

class Files {
 public:
  virtual ~Files() = default;

  // Metadata of a file or folder, links followed. ERROR_FILE_NOT_FOUND or
  // ERROR_PATH_NOT_FOUND when it does not exist.
  virtual OsResult<FileInfo> metadata(std::string_view path) = 0;
  // The same for the entry itself, a reparse point not followed.
  virtual OsResult<FileInfo> link_metadata(std::string_view path) = 0;

  // The entries of a folder ("." and ".." left out), sorted by name ignoring case.
  // ERROR_DIRECTORY when the path is a file.
  virtual OsResult<std::vector<DirEntry>> list(std::string_view dir) = 0;

  // The whole content of a file.
  virtual OsResult<std::string> read(std::string_view path) = 0;
  // The last `max_bytes` bytes of a file (all of it when it is shorter), read without reading
  // the rest (SetFilePointerEx from the end, then ReadFile). This default reads the whole file.
  virtual OsResult<std::string> read_tail(std::string_view path, std::uint64_t max_bytes) {
    auto whole = read(path);
    if (whole && whole->size() > max_bytes) whole->erase(0, whole->size() - static_cast<std::size_t>(max_bytes));
    return whole;
  }

  // Writes bytes as the mode says. `flush` makes the content durable before answering
  // (FlushFileBuffers). Writing a read-only file is ERROR_ACCESS_DENIED.
  virtual OsStatus write(std::string_view path, std::string_view bytes, WriteMode mode, bool flush = false) = 0;

  // MoveFileExW with MOVEFILE_REPLACE_EXISTING: an existing file at `to` is replaced, in one
  // step: whenever the process ends, `to` names the old file or the new one, never neither.
  // Folders and read-only files are not replaced (ERROR_ACCESS_DENIED).
  virtual OsStatus rename(std::string_view from, std::string_view to) = 0;

  // DeleteFileW: a read-only file is ERROR_ACCESS_DENIED.
  virtual OsStatus remove_file(std::string_view path) = 0;
  // RemoveDirectoryW: the folder must be empty (ERROR_DIR_NOT_EMPTY).
  virtual OsStatus remove_dir(std::string_view path) = 0;

  // Deletes the entry at `path` only as far as what it checks through the handle it deletes
  // with: the entry itself is opened, a reparse point not followed (FILE_FLAG_OPEN_REPARSE_POINT
  // | FILE_FLAG_BACKUP_SEMANTICS, DELETE access), and deleted through that handle
  // (SetFileInformationByHandle with FileDispositionInfo) only when it is no reparse point, is
  // a folder exactly when `removal.directory` says so, `removal.wanted` accepts its metadata
  // as read through the handle, and its final path (GetFinalPathNameByHandleW) lies below the
  // final path of `removal.within`, itself opened the same way and no reparse point. A folder
  // swapped for a junction anywhere on the path after it was checked therefore leads nowhere
  // outside. Answers true when deleted, false when a check kept it (nothing changed); fails
  // with the system's error otherwise (a read-only file not to be cleared:
  // ERROR_ACCESS_DENIED; a folder not empty: ERROR_DIR_NOT_EMPTY).
  virtual OsResult<bool> remove_within(std::string_view path, const Removal& removal) = 0;

  // CreateDirectoryW: one level; ERROR_ALREADY_EXISTS when it exists, ERROR_PATH_NOT_FOUND
  // when its parent does not.
  virtual OsStatus create_dir(std::string_view path) = 0;
  // Creates the folder and every missing folder above it; an existing folder is success.
  virtual OsStatus create_dir_all(std::string_view path) = 0;

  // SetFileAttributesW: READONLY, HIDDEN, SYSTEM and ARCHIVE can be changed.
  virtual OsStatus set_attributes(std::string_view path, std::uint32_t attributes) = 0;

  // GetLongPathNameW: the path of an existing file or folder with each 8.3 short name in it
  // ("C:\Users\FULANO~1") replaced by the long name it stands for ("C:\Users\Fulano da
  // Silva"), for comparing paths by what they name; the other names as given. ERROR_FILE_NOT_FOUND
  // or ERROR_PATH_NOT_FOUND when it does not exist. This default, for a file system without
  // short names, answers the path as given.
  virtual OsResult<std::string> long_path(std::string_view path) { return std::string(path); }

  // The path as the system's own file calls take it, for the one place that must make them
  // directly (the fault handler, which may not allocate); none when there is no such path.
  virtual std::optional<std::string> native_path(std::string_view) { return std::nullopt; }
};

}  // namespace quorvel::platform
