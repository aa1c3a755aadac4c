// The Windows shell (shell32) and the starts that go with it: opening things, the elevated
// instance, the library search path and the update's installer file.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_launch.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <bcrypt.h>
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

// A folder no one made before: a name that exists already, planted or not, is never used.
OsResult<std::wstring> new_private_folder(const std::wstring& parent) {
  std::random_device random;
  for (int attempt = 0; attempt < kInstallerFolderAttempts; ++attempt) {
    wchar_t suffix[17];
    std::swprintf(suffix, std::size(suffix), L"%08x%08x", random(), random());
    std::wstring folder = parent + L"quorvel-update-" + suffix;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return fail_last();
  }
  return fail_code(ERROR_ALREADY_EXISTS);
}

// SHA-256 through the system's own cryptography (bcrypt): what an installer file holds is
// known by its digest, never by a copy of its bytes.
class Sha256 {
 public:
  Sha256() {
    if (BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) algorithm_ = nullptr;
    if (algorithm_ != nullptr && BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0) < 0) hash_ = nullptr;
  }
  ~Sha256() {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    if (algorithm_ != nullptr) BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  [[nodiscard]] bool ready() const { return hash_ != nullptr; }
  bool add(std::string_view bytes) {
    while (!bytes.empty()) {
      const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
      if (BCryptHashData(hash_, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), chunk, 0) < 0) return false;
      bytes.remove_prefix(chunk);
    }
    return true;
  }
  // The digest; the hash takes nothing more afterwards.
  [[nodiscard]] std::optional<std::array<std::uint8_t, 32>> finish() {
    std::array<std::uint8_t, 32> digest{};
    if (BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0) < 0) return std::nullopt;
    return digest;
  }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

// An update's installer in a folder of its own. It is written and read back through one handle
// that denies every other writer. A program can't be started while a handle can write to it,
// so start() closes that handle and opens the file again denying writers and renames until the
// program has started; what it holds then is compared, by digest, with what was appended:
// a change made in between is caught, and none can be made after.
class WinInstallerFile final : public InstallerFile {
 public:
  WinInstallerFile(std::wstring folder, std::wstring program, HANDLE file)
      : folder_(std::move(folder)), program_(std::move(program)), file_(file) {}

  ~WinInstallerFile() override {
    if (file_ != nullptr) CloseHandle(file_);
    if (started_) return;
    DeleteFileW(program_.c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  WinInstallerFile(const WinInstallerFile&) = delete;
  WinInstallerFile& operator=(const WinInstallerFile&) = delete;

  OsStatus append(std::string_view bytes) override {
    if (started_ || file_ == nullptr) return fail_code(ERROR_ACCESS_DENIED);
    if (!written_.ready() || !written_.add(bytes)) return fail_code(ERROR_INVALID_FUNCTION);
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
    return read_at(file_, offset, buffer, capacity);
  }

  OsStatus start(std::string_view parameters) override {
    if (started_ || file_ == nullptr) return fail_code(ERROR_ACCESS_DENIED);
    const auto expected = written_.finish();
    if (!expected) return fail_code(ERROR_INVALID_FUNCTION);
    if (!FlushFileBuffers(file_)) return fail_last();
    CloseHandle(file_);
    file_ = nullptr;
    // Readers only from here on: a writer that slipped in since fails this open.
    Handle held(CreateFileW(program_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (held.h == nullptr) return fail_last();
    auto same = holds(held.h, *expected);
    if (!same) return os_fail(same.error());
    if (!*same) return fail_code(ERROR_FILE_INVALID);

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

 private:
  static OsResult<std::size_t> read_at(HANDLE file, std::uint64_t offset, char* buffer, std::size_t capacity) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    if (!ReadFile(file, buffer, want, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
      return fail_last();
    }
    return std::size_t{got};
  }

  // Whether the open file holds exactly the bytes whose digest is `expected`.
  OsResult<bool> holds(HANDLE file, const std::array<std::uint8_t, 32>& expected) const {
    Sha256 found;
    if (!found.ready()) return fail_code(ERROR_INVALID_FUNCTION);
    std::string buffer(64 * 1024, '\0');
    std::uint64_t offset = 0;
    for (;;) {
      auto got = read_at(file, offset, buffer.data(), buffer.size());
      if (!got) return os_fail(got.error());
      if (*got == 0) break;
      if (!found.add(std::string_view(buffer.data(), *got))) return fail_code(ERROR_INVALID_FUNCTION);
      offset += *got;
    }
    const auto digest = found.finish();
    return offset == size_ && digest && *digest == expected;
  }

  std::wstring folder_;
  std::wstring program_;
  HANDLE file_ = nullptr;
  std::uint64_t size_ = 0;
  Sha256 written_;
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
    auto folder = new_private_folder(*temp);
    if (!folder) return os_fail(folder.error());
    std::wstring program = *folder + L"\\quorvel-setup.exe";
    // Written and read through this handle alone: every other writer is denied while it is held.
    const HANDLE file = CreateFileW(program.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const OsError error = last_error();
      RemoveDirectoryW(folder->c_str());
      return os_fail(error);
    }
    return std::unique_ptr<InstallerFile>(std::make_unique<WinInstallerFile>(std::move(*folder), std::move(program), file));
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
