// The Windows shell (shell32) and the starts that go with it: opening things, the elevated
// instance, the library search path and the update's installer.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_launch.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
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

OsStatus write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return fail_last();
    bytes.remove_prefix(written);
  }
  if (!FlushFileBuffers(file)) return fail_last();
  return {};
}

// Whether the open file holds exactly `bytes`.
OsResult<bool> holds_exactly(HANDLE file, std::string_view bytes) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return fail_last();
  if (static_cast<std::uint64_t>(size.QuadPart) != bytes.size()) return false;
  std::string buffer(64 * 1024, '\0');
  while (!bytes.empty()) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return fail_last();
    if (got == 0 || got > bytes.size() || bytes.substr(0, got) != std::string_view(buffer.data(), got)) return false;
    bytes.remove_prefix(got);
  }
  return true;
}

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

  bool is_admin() override { return IsUserAnAdmin() != FALSE; }

  OsResult<std::optional<std::uint32_t>> run_as_admin(std::string_view executable, std::string_view parameters) override {
    const std::wstring file = wide_path(executable);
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

  OsStatus start_installer(std::string_view installer, std::string_view parameters) override {
    auto temp = temp_folder();
    if (!temp) return os_fail(temp.error());
    auto folder = new_private_folder(*temp);
    if (!folder) return os_fail(folder.error());
    const std::wstring program = *folder + L"\\quorvel-setup.exe";
    auto started = write_and_start(program, installer, parameters);
    if (!started) {
      // Nothing runs: what was made for it goes.
      DeleteFileW(program.c_str());
      RemoveDirectoryW(folder->c_str());
    }
    return started;
  }

 private:
  static OsStatus write_and_start(const std::wstring& program, std::string_view installer, std::string_view parameters) {
    {
      // Nobody else opens it while it is written.
      Handle writer(CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (writer.h == nullptr) return fail_last();
      if (auto written = write_all(writer.h, installer); !written) return written;
    }
    // A program can't be started while a handle writes to it, so the writer is closed first and
    // the file opened again, denied to writers and to renames until the program has started.
    // What it holds is compared with the bytes given: a change made in between is caught, and
    // none can be made after.
    Handle held(CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (held.h == nullptr) return fail_last();
    auto same = holds_exactly(held.h, installer);
    if (!same) return os_fail(same.error());
    if (!*same) return fail_code(ERROR_FILE_INVALID);

    std::wstring line = L"\"" + program + L"\"";
    if (!parameters.empty()) line += L" " + wide(parameters);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      return fail_last();
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return {};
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
