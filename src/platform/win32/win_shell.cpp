// The Windows shell (shell32) and the starts that go with it: opening things, the elevated
// instance, the library search path and the update's installer file.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_launch.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

namespace quorvel::platform::win32 {
namespace {

constexpr int kInstallerFolderAttempts = 16;

// ShellExecuteExW may hand the work to COM objects: the calling thread joins an apartment for
// the call, unless it is in one already.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

// Closes a handle when the scope ends.
struct Handle {
  HANDLE h = nullptr;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (h != nullptr) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

OsResult<std::wstring> temp_folder() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return fail_last();
    if (length < buffer.size()) {
      buffer.resize(length);
      if (buffer.empty() || buffer.back() != L'\\') buffer.push_back(L'\\');
      return buffer;
    }
    buffer.resize(length + 1);
  }
}

// A folder no one made before, made with `security`: a name that exists already, planted or
// not, is never used.
OsResult<std::wstring> new_private_folder(const std::wstring& parent, SECURITY_ATTRIBUTES* security) {
  std::random_device random;
  for (int attempt = 0; attempt < kInstallerFolderAttempts; ++attempt) {
    wchar_t suffix[17];
    std::swprintf(suffix, std::size(suffix), L"%08x%08x", random(), random());
    std::wstring folder = parent + L"quorvel-update-" + suffix;
    if (CreateDirectoryW(folder.c_str(), security)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return fail_last();
  }
  return fail_code(ERROR_ALREADY_EXISTS);
}

// This process's user as an SDDL account ("S-1-5-21-...").
OsResult<std::wstring> user_sid_text() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return fail_last();
  Handle held(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size == 0 ? 1 : size);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return fail_last();
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return fail_last();
  std::wstring out(text);
  LocalFree(text);
  return out;
}

// A security descriptor from SDDL, freed when the scope ends.
class Sddl {
 public:
  explicit Sddl(const std::wstring& text) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
      descriptor_ = nullptr;
    }
  }
  ~Sddl() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  Sddl(const Sddl&) = delete;
  Sddl& operator=(const Sddl&) = delete;

  [[nodiscard]] PSECURITY_DESCRIPTOR get() const { return descriptor_; }
  [[nodiscard]] PACL dacl() const {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    if (descriptor_ == nullptr || !GetSecurityDescriptorDacl(descriptor_, &present, &acl, &defaulted) || !present) {
      return nullptr;
    }
    return acl;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Deletes what `handle` reaches, through it (it must have been opened with DELETE access).
bool delete_through(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// Whether the folder behind `folder` holds nothing but `name`, listed through that handle.
bool holds_only(HANDLE folder, std::wstring_view name) {
  alignas(8) unsigned char buffer[16 * 1024];
  FILE_INFO_BY_HANDLE_CLASS listing = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder, listing, buffer, sizeof buffer)) return GetLastError() == ERROR_NO_MORE_FILES;
    listing = FileIdBothDirectoryInfo;
    const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer);
    for (;;) {
      const std::wstring_view found(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (found != L"." && found != L".." && found != name) return false;
      if (entry->NextEntryOffset == 0) break;
      entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(reinterpret_cast<const unsigned char*>(entry) +
                                                             entry->NextEntryOffset);
    }
  }
}

// An update's installer in a folder of its own, both held open by this object: the folder
// without delete sharing (it can't be renamed or removed by anyone else), the file first through the one
// handle that writes it, then, once sealed, through one that reads it, every other writer and
// deleter denied until this object goes.
class WinInstallerFile final : public InstallerFile {
 public:
  WinInstallerFile(std::wstring folder, HANDLE folder_handle, std::wstring program, HANDLE file)
      : folder_(std::move(folder)), folder_handle_(folder_handle), program_(std::move(program)), file_(file) {}

  ~WinInstallerFile() override {
    if (!started_ && file_ != nullptr && !sealed_) delete_through(file_);
    if (file_ != nullptr) CloseHandle(file_);
    // The sealed handle may not delete: the file's own access list lets its owner.
    if (!started_ && sealed_) DeleteFileW(program_.c_str());
    CloseHandle(folder_handle_);
    // Empty by now (anything else in it keeps it): the temporary folder's rights let its user
    // remove it.
    if (!started_) RemoveDirectoryW(folder_.c_str());
  }

  WinInstallerFile(const WinInstallerFile&) = delete;
  WinInstallerFile& operator=(const WinInstallerFile&) = delete;

  OsStatus append(std::string_view bytes) override {
    if (started_ || sealed_ || file_ == nullptr) return fail_code(ERROR_ACCESS_DENIED);
    while (!bytes.empty()) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(size_);
      at.OffsetHigh = static_cast<DWORD>(size_ >> 32);
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD done = 0;
      if (!WriteFile(file_, bytes.data(), chunk, &done, &at)) return fail_last();
      size_ += done;
      bytes.remove_prefix(done);
    }
    return {};
  }

  OsResult<std::size_t> read(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    if (file_ == nullptr) return fail_code(ERROR_ACCESS_DENIED);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    if (!ReadFile(file_, buffer, want, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
      return fail_last();
    }
    return std::size_t{got};
  }

  OsResult<FileIdentity> identity() override {
    if (file_ == nullptr) return fail_code(ERROR_INVALID_HANDLE);
    FileIdentity identity;
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(file_, FileIdInfo, &id, sizeof id)) {
      identity.volume = id.VolumeSerialNumber;
      std::memcpy(identity.id.data(), id.FileId.Identifier, identity.id.size());
      return identity;
    }
    // Systems and file systems without 128-bit ids: the 64-bit index of the same file.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file_, &info)) return fail_last();
    identity.volume = info.dwVolumeSerialNumber;
    const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    std::memcpy(identity.id.data(), &index, sizeof index);
    return identity;
  }

  OsStatus seal() override {
    if (sealed_ || file_ == nullptr) return fail_code(ERROR_ACCESS_DENIED);
    if (!FlushFileBuffers(file_)) return fail_last();
    CloseHandle(file_);
    file_ = nullptr;
    sealed_ = true;
    // Readers only from here on: a writer that slipped in since fails this open. The folder
    // takes no new entry and can't be renamed, so the path still names a file of this folder.
    file_ = CreateFileW(program_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
      file_ = nullptr;
      return fail_last();
    }
    return {};
  }

  OsStatus start(std::string_view parameters) override {
    if (started_ || !sealed_ || file_ == nullptr) return fail_code(ERROR_ACCESS_DENIED);
    std::wstring line = L"\"" + program_ + L"\"";
    if (!parameters.empty()) line += L" " + wide(parameters);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      return fail_last();
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    started_ = true;
    return {};
  }

  OsStatus start_elevated(std::string_view parameters) override {
    if (started_ || !sealed_ || file_ == nullptr) return fail_code(ERROR_ACCESS_DENIED);
    const std::wstring text = wide(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = program_.c_str();
    info.lpParameters = text.c_str();
    info.nShow = SW_SHOWNORMAL;
    BOOL started = FALSE;
    DWORD error = ERROR_SUCCESS;
    {
      ComScope com;
      started = ShellExecuteExW(&info);
      if (!started) error = GetLastError();
    }
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    if (!started) return fail_code(shell_error(reinterpret_cast<std::uintptr_t>(info.hInstApp), error));
    started_ = true;
    return {};
  }

 private:
  std::wstring folder_;
  HANDLE folder_handle_;
  std::wstring program_;
  HANDLE file_ = nullptr;
  std::uint64_t size_ = 0;
  bool sealed_ = false;
  bool started_ = false;
};

class WinShell final : public Shell {
 public:
  OsStatus open(std::string_view target) override {
    ComScope com;
    const std::wstring file = wide(target);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No dialog of the shell's own: the program says what failed in its words.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    const BOOL opened = ShellExecuteExW(&info);
    const DWORD error = opened ? ERROR_SUCCESS : GetLastError();
    const auto instance = reinterpret_cast<std::uintptr_t>(info.hInstApp);
    if (!opened || instance <= 32) return fail_code(shell_error(instance, error));
    return {};
  }

  // The token's own elevation: a member of Administrators under User Account Control runs with a
  // filtered token and is no administrator until elevated.
  bool is_admin() override {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return read != FALSE && elevation.TokenIsElevated != 0;
  }

  OsResult<std::optional<std::uint32_t>> run_as_admin(std::string_view executable, std::string_view parameters) override {
    const std::wstring file = wide_program_path(executable);
    const std::wstring text = wide(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.hwnd = nullptr;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = text.c_str();
    info.nShow = SW_HIDE;
    BOOL started = FALSE;
    DWORD error = ERROR_SUCCESS;
    {
      // Only around the shell's call: the wait that follows pumps no messages for an apartment.
      ComScope com;
      started = ShellExecuteExW(&info);
      if (!started) error = GetLastError();
    }
    return elevation_result(started != FALSE, error, reinterpret_cast<std::uintptr_t>(info.hInstApp), info.hProcess);
  }

  OsStatus restrict_library_loading() override {
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return fail_last();
    return {};
  }

  OsResult<std::unique_ptr<InstallerFile>> create_installer_file() override {
    auto temp = temp_folder();
    if (!temp) return os_fail(temp.error());
    auto user = user_sid_text();
    if (!user) return os_fail(user.error());
    // Made for this user alone (with read and execute for administrators, who may run the
    // installer under another account), not with what the temporary folder hands down.
    const Sddl writable(L"D:P(A;OICI;FA;;;" + *user + L")(A;OICI;FRFX;;;BA)");
    if (writable.get() == nullptr) return fail_last();
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), writable.get(), FALSE};
    auto folder = new_private_folder(*temp, &security);
    if (!folder) return os_fail(folder.error());
    // Held from now on: without delete sharing, nobody renames or removes it while it is.
    const HANDLE folder_handle =
        CreateFileW(folder->c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | READ_CONTROL | WRITE_DAC | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder_handle == INVALID_HANDLE_VALUE) {
      const OsError error = last_error();
      RemoveDirectoryW(folder->c_str());
      return os_fail(error);
    }
    std::wstring program = *folder + L"\\quorvel-setup.exe";
    // Written and read through this handle alone: every other writer is denied while it is held.
    const HANDLE file = CreateFileW(program.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const OsError error = last_error();
      CloseHandle(folder_handle);
      RemoveDirectoryW(folder->c_str());
      return os_fail(error);
    }
    auto installer = std::make_unique<WinInstallerFile>(*folder, folder_handle, std::move(program), file);
    // Now the folder takes nothing more from anyone of this user: read and execute only, and the
    // owner's implicit rights (to change this list) taken away. Something added in the moment
    // before is found below, and the file is not used.
    const Sddl sealed(L"D:P(A;;FRFX;;;" + *user + L")(A;;FRFX;;;BA)(A;;RC;;;OW)");
    const PACL acl = sealed.dacl();
    if (acl == nullptr) return fail_last();
    if (const DWORD error = SetSecurityInfo(folder_handle, SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, acl, nullptr);
        error != ERROR_SUCCESS) {
      return fail_code(error);
    }
    if (!holds_only(folder_handle, L"quorvel-setup.exe")) return fail_code(ERROR_ALREADY_EXISTS);
    return std::unique_ptr<InstallerFile>(std::move(installer));
  }
};

}  // namespace

std::uint32_t shell_error(std::uintptr_t instance, std::uint32_t last_error) {
  if (last_error != ERROR_SUCCESS) return last_error;
  switch (instance) {
    case 0:
    case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
    case ERROR_BAD_FORMAT: return ERROR_BAD_EXE_FORMAT;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    default: return ERROR_GEN_FAILURE;
  }
}

OsResult<std::optional<std::uint32_t>> elevation_result(bool started, std::uint32_t last_error, std::uintptr_t instance,
                                                        void* process) {
  if (!started) {
    if (process != nullptr) CloseHandle(process);
    return fail_code(shell_error(instance, last_error));
  }
  if (process == nullptr) return std::optional<std::uint32_t>();
  WaitForSingleObject(process, INFINITE);
  DWORD code = 1;
  if (!GetExitCodeProcess(process, &code)) code = 1;
  CloseHandle(process);
  return std::optional<std::uint32_t>(code);
}

std::unique_ptr<Shell> make_shell() { return std::make_unique<WinShell>(); }

}  // namespace quorvel::platform::win32
