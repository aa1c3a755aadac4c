// The file system through kernel32's wide calls. Reparse points are reported, never followed,
// where the seam says "link": a junction planted in a folder the program cleans must not lead
// it anywhere else.

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "common/text.hpp"
#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::uint32_t kSettableAttributes =
    file_attr::READONLY | file_attr::HIDDEN | file_attr::SYSTEM | file_attr::ARCHIVE | file_attr::NORMAL;

std::int64_t unix_ms(const FILETIME& time) {
  constexpr std::int64_t kUnixEpoch = 116444736000000000LL;
  const auto units = static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (units - kUnixEpoch) / 10000;
}

std::uint64_t size_of(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// Closes a handle when the scope ends.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  [[nodiscard]] bool valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

FileInfo info_of(const BY_HANDLE_FILE_INFORMATION& data) {
  FileInfo info;
  info.attributes = data.dwFileAttributes;
  info.size = info.is_directory() ? 0 : size_of(data.nFileSizeHigh, data.nFileSizeLow);
  info.created_ms = unix_ms(data.ftCreationTime);
  info.modified_ms = unix_ms(data.ftLastWriteTime);
  info.accessed_ms = unix_ms(data.ftLastAccessTime);
  return info;
}

OsResult<FileInfo> stat_path(std::string_view path, bool follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  Handle file(CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file.valid()) return fail_last();
  BY_HANDLE_FILE_INFORMATION data{};
  if (!GetFileInformationByHandle(file.h, &data)) return fail_last();
  FileInfo info = info_of(data);
  if (!follow && info.is_reparse_point()) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(file.h, FileAttributeTagInfo, &tag, sizeof tag)) info.reparse_tag = tag.ReparseTag;
  }
  return info;
}

FileInfo info_of(const WIN32_FIND_DATAW& data) {
  FileInfo info;
  info.attributes = data.dwFileAttributes;
  info.reparse_tag = info.is_reparse_point() ? data.dwReserved0 : 0;
  info.size = info.is_directory() ? 0 : size_of(data.nFileSizeHigh, data.nFileSizeLow);
  info.created_ms = unix_ms(data.ftCreationTime);
  info.modified_ms = unix_ms(data.ftLastWriteTime);
  info.accessed_ms = unix_ms(data.ftLastAccessTime);
  return info;
}

OsResult<std::string> read_from(std::string_view path, std::optional<std::uint64_t> tail) {
  Handle file(CreateFileW(wide_path(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (!file.valid()) return fail_last();
  if (tail) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size)) return fail_last();
    if (static_cast<std::uint64_t>(size.QuadPart) > *tail) {
      LARGE_INTEGER back{};
      back.QuadPart = -static_cast<LONGLONG>(*tail);
      if (!SetFilePointerEx(file.h, back, nullptr, FILE_END)) return fail_last();
    }
  }
  // Read until the end rather than trusting the size: the file may grow while it is read.
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.h, buffer, sizeof buffer, &got, nullptr)) return fail_last();
    if (got == 0) return content;
    content.append(buffer, got);
  }
}

constexpr ULONGLONG kReplaceWaitMs = 1000;
constexpr DWORD kReplaceStepMs = 25;

// A refusal that another program's open handle explains, and that goes when it closes it: not
// a folder or a read-only file in the way, which never will.
bool may_pass(DWORD error, const std::wstring& target) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ||
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// The attributes to create a file with. Overwriting a hidden or system file must ask for those
// flags again, or Windows refuses it (ERROR_ACCESS_DENIED); they are kept as they were.
DWORD kept_attributes(const std::wstring& path, DWORD disposition) {
  if (disposition != CREATE_ALWAYS && disposition != TRUNCATE_EXISTING) return FILE_ATTRIBUTE_NORMAL;
  const DWORD existing = GetFileAttributesW(path.c_str());
  if (existing == INVALID_FILE_ATTRIBUTES || (existing & FILE_ATTRIBUTE_DIRECTORY) != 0) return FILE_ATTRIBUTE_NORMAL;
  const DWORD kept = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// The final path of what a handle reaches, every link on the way resolved, in the "\\?\C:\..."
// form; none when the system can't tell.
std::optional<std::wstring> final_path(HANDLE handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length + 1);
  }
  return std::nullopt;
}

// `inner` lies below `folder` (both final paths, compared as Windows compares names).
bool lies_below(const std::wstring& inner, std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder.push_back(L'\\');
  if (inner.size() <= folder.size()) return false;
  return CompareStringOrdinal(inner.data(), static_cast<int>(folder.size()), folder.data(),
                              static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

OsResult<bool> remove_checked(std::string_view path, const Removal& removal) {
  constexpr DWORD kItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
  // The folder being cleaned, opened itself: a folder, not a link, and where it really is now.
  Handle root(CreateFileW(wide_path(removal.within).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                          kItself, nullptr));
  if (!root.valid()) return fail_last();
  FILE_BASIC_INFO root_info{};
  if (!GetFileInformationByHandleEx(root.h, FileBasicInfo, &root_info, sizeof root_info)) return fail_last();
  if ((root_info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (root_info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  const auto root_path = final_path(root.h);
  if (!root_path) return fail_last();

  // The entry, opened itself: everything below is checked on this handle and deleted through it.
  const DWORD access = DELETE | FILE_READ_ATTRIBUTES | (removal.clear_read_only ? FILE_WRITE_ATTRIBUTES : 0);
  Handle entry(CreateFileW(wide_path(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, kItself, nullptr));
  if (!entry.valid()) return fail_last();
  BY_HANDLE_FILE_INFORMATION data{};
  if (!GetFileInformationByHandle(entry.h, &data)) return fail_last();
  FileInfo info = info_of(data);
  if (info.is_reparse_point() || info.is_directory() != removal.directory) return false;
  const auto entry_path = final_path(entry.h);
  if (!entry_path) return fail_last();
  if (!lies_below(*entry_path, *root_path)) return false;
  if (removal.wanted && !removal.wanted(info)) return false;

  FILE_BASIC_INFO basic{};
  bool cleared = false;
  if (info.is_read_only()) {
    if (removal.directory || !removal.clear_read_only) return fail_code(ERROR_ACCESS_DENIED);
    if (!GetFileInformationByHandleEx(entry.h, FileBasicInfo, &basic, sizeof basic)) return fail_last();
    FILE_BASIC_INFO writable = basic;
    writable.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(entry.h, FileBasicInfo, &writable, sizeof writable)) return fail_last();
    cleared = true;
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(entry.h, FileDispositionInfo, &disposition, sizeof disposition)) {
    const OsError error = last_error();
    // Still there: left as the user had it.
    if (cleared) SetFileInformationByHandle(entry.h, FileBasicInfo, &basic, sizeof basic);
    return os_fail(error);
  }
  return true;
}

class WinFiles final : public Files {
 public:
  OsResult<FileInfo> metadata(std::string_view path) override { return stat_path(path, true); }
  OsResult<FileInfo> link_metadata(std::string_view path) override { return stat_path(path, false); }

  OsResult<std::vector<DirEntry>> list(std::string_view dir) override {
    const auto info = stat_path(dir, true);
    if (!info) return os_fail(info.error());
    if (!info->is_directory()) return fail_code(ERROR_DIRECTORY);
    std::wstring pattern = wide_path(dir);
    if (pattern.empty() || pattern.back() != L'\\') pattern.push_back(L'\\');
    pattern.push_back(L'*');
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                        FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) return std::vector<DirEntry>{};  // a drive's root with nothing in it
      return fail_code(error);
    }
    // Closed however the listing ends, a throw (out of memory) included.
    const std::unique_ptr<void, decltype(&FindClose)> closer(find, &FindClose);
    std::vector<FoldedEntry> listed;
    DWORD error = ERROR_SUCCESS;
    do {
      const std::wstring_view name(data.cFileName);
      if (name == L"." || name == L"..") continue;
      std::string utf8 = narrow(name);
      std::string lower = to_lower(utf8);
      listed.push_back({std::move(lower), {std::move(utf8), info_of(data)}});
    } while (FindNextFileW(find, &data));
    error = GetLastError();
    if (error != ERROR_NO_MORE_FILES) return fail_code(error);
    return in_listing_order(std::move(listed));
  }

  OsResult<std::string> read(std::string_view path) override { return read_from(path, std::nullopt); }
  OsResult<std::string> read_tail(std::string_view path, std::uint64_t max_bytes) override {
    return read_from(path, max_bytes);
  }

  OsStatus write(std::string_view path, std::string_view bytes, WriteMode mode, bool flush) override {
    DWORD access = GENERIC_WRITE;
    DWORD disposition = CREATE_ALWAYS;
    switch (mode) {
      case WriteMode::create_new: disposition = CREATE_NEW; break;
      case WriteMode::create_or_truncate: disposition = CREATE_ALWAYS; break;
      case WriteMode::truncate_existing: disposition = TRUNCATE_EXISTING; break;
      case WriteMode::append:
        disposition = OPEN_ALWAYS;
        access = FILE_APPEND_DATA | SYNCHRONIZE;
        break;
    }
    const std::wstring target = wide_path(path);
    Handle file(CreateFileW(target.c_str(), access, FILE_SHARE_READ, nullptr, disposition, kept_attributes(target, disposition),
                            nullptr));
    if (!file.valid()) return fail_last();
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(file.h, bytes.data(), chunk, &written, nullptr)) return fail_last();
      bytes.remove_prefix(written);
    }
    if (flush && !FlushFileBuffers(file.h)) return fail_last();
    return {};
  }

  OsStatus rename(std::string_view from, std::string_view to) override {
    const std::wstring source = wide_path(from);
    const std::wstring target = wide_path(to);
    // An antivirus, the search indexer or a backup agent opens a file just written, often without
    // delete sharing, for a moment: the replace waits for it, a while, in short steps. Both
    // files stay as they were until the one call that succeeds.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
      const DWORD error = GetLastError();
      if (!may_pass(error, target) || GetTickCount64() - start >= kReplaceWaitMs) return fail_code(error);
      Sleep(kReplaceStepMs);
    }
  }

  OsStatus remove_file(std::string_view path) override {
    if (!DeleteFileW(wide_path(path).c_str())) return fail_last();
    return {};
  }

  OsStatus remove_dir(std::string_view path) override {
    if (!RemoveDirectoryW(wide_path(path).c_str())) return fail_last();
    return {};
  }

  OsResult<bool> remove_within(std::string_view path, const Removal& removal) override {
    return remove_checked(path, removal);
  }

  OsStatus create_dir(std::string_view path) override {
    if (!CreateDirectoryW(wide_path(path).c_str(), nullptr)) return fail_last();
    return {};
  }

  OsStatus create_dir_all(std::string_view path) override { return make_folders(wide_path(path)); }

  OsStatus set_attributes(std::string_view path, std::uint32_t attributes) override {
    attributes &= kSettableAttributes;
    if (!SetFileAttributesW(wide_path(path).c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes)) {
      return fail_last();
    }
    return {};
  }

  OsResult<std::string> long_path(std::string_view path) override {
    // Made whole, and verbatim only where the length needs it: Wine passes a verbatim path
    // through unexpanded.
    const std::wstring verbatim = wide_path(path);
    const std::wstring plain = program_form(verbatim);
    const std::wstring& given = plain.size() < MAX_PATH ? plain : verbatim;
    std::wstring whole(given.size() + 1, L'\0');
    for (;;) {
      const DWORD length = GetLongPathNameW(given.c_str(), whole.data(), static_cast<DWORD>(whole.size()));
      if (length == 0) return fail_last();
      if (length < whole.size()) {
        whole.resize(length);
        return narrow(program_form(whole));
      }
      whole.resize(length);  // the room it needs, with the terminator
    }
  }

  std::optional<std::string> native_path(std::string_view path) override { return narrow(wide_path(path)); }

 private:
  static OsStatus make_folders(std::wstring path) {
    const std::size_t root = std::max<std::size_t>(verbatim_root_length(path), 3);
    while (path.size() > root && path.back() == L'\\') path.pop_back();
    if (CreateDirectoryW(path.c_str(), nullptr)) return {};
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
      return fail_code(error);
    }
    if (error != ERROR_PATH_NOT_FOUND) return fail_code(error);
    const std::size_t cut = path.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut < root) return fail_code(error);
    if (auto parent = make_folders(path.substr(0, cut)); !parent) return parent;
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return fail_last();
    return {};
  }
};

}  // namespace

std::unique_ptr<Files> make_files() { return std::make_unique<WinFiles>(); }

}  // namespace quorvel::platform::win32
