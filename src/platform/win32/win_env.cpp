// The environment and the folders Windows names (kernel32, shell32).

#include <memory>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace quorvel::platform::win32 {
namespace {

const KNOWNFOLDERID& folder_id(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::roaming_app_data: return FOLDERID_RoamingAppData;
    case KnownFolder::local_app_data: return FOLDERID_LocalAppData;
    case KnownFolder::program_data: return FOLDERID_ProgramData;
    case KnownFolder::program_files: return FOLDERID_ProgramFiles;
    case KnownFolder::program_files_x86: return FOLDERID_ProgramFilesX86;
    case KnownFolder::profile: return FOLDERID_Profile;
    case KnownFolder::documents: return FOLDERID_Documents;
    case KnownFolder::saved_games: return FOLDERID_SavedGames;
    case KnownFolder::desktop: return FOLDERID_Desktop;
    case KnownFolder::startup: return FOLDERID_Startup;
    case KnownFolder::common_startup: return FOLDERID_CommonStartup;
    case KnownFolder::windows: return FOLDERID_Windows;
  }
  // Reached only by a value that is none of the enumerators. With no default in the switch,
  // compilers can warn about an enumerator left out.
  return FOLDERID_Windows;
}

// A call that fills a wide buffer and answers the length it wrote, or the size it needs
// (terminator included) when the buffer is too small, or 0 on failure.
template <class Call>
OsResult<std::string> grow_and_read(Call call) {
  // MAX_PATH is only a first guess. If 300 units are needed, the call answers 300, the buffer
  // grows to 301, and the next round answers 299, which fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail_last();
    // Strictly less means success: the length written leaves out the terminator, while the size
    // needed includes it.
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length + 1);
  }
}

class WinEnv final : public Env {
 public:
  std::optional<std::string> var(std::string_view name) override {
    const std::wstring wname = wide(name);
    std::wstring buffer(256, L'\0');
    for (;;) {
      // An empty variable also answers length 0 and may leave the last error alone; a stale
      // ERROR_ENVVAR_NOT_FOUND would then make it look unset.
      SetLastError(ERROR_SUCCESS);
      const DWORD length = GetEnvironmentVariableW(wname.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();  // set, and empty
      }
      if (length < buffer.size()) return narrow_strict(std::wstring_view(buffer.data(), length));
      // Here length includes the terminator, so it is enough as it stands. The loop asks again
      // because the variable can grow between two calls.
      buffer.resize(length);
    }
  }

  OsResult<std::string> known_folder(KnownFolder folder) override {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(folder_id(folder), KF_FLAG_DEFAULT, nullptr, &path);
    if (FAILED(result)) {
      // The pointer is to be freed even after a failure; CoTaskMemFree accepts null.
      CoTaskMemFree(path);
      // The HRESULT keeps its bits as an unsigned code, such as 0x80070002, and its message is
      // looked up under that number.
      return fail_code(static_cast<std::uint32_t>(result));
    }
    std::string text = narrow(path);
    CoTaskMemFree(path);
    return text;
  }

  OsResult<std::string> system_directory() override {
    return grow_and_read([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); });
  }

  // GetTempPathW takes the size first, hence the swapped arguments. Its path ends with a
  // backslash.
  OsResult<std::string> temp_directory() override {
    return grow_and_read([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
  }

  OsResult<std::string> resource_directory() override {
    // GetModuleFileNameW cuts a long path short instead of saying how long it is.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return fail_last();
      // A path cut short answers the full buffer size, so only a smaller length proves it whole;
      // otherwise the buffer doubles, 260 to 520 and on.
      if (length < buffer.size()) {
        buffer.resize(length);
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
    // For C:\Apps\tool.exe the cut is at 7, leaving C:\Apps without the trailing backslash.
    const std::size_t cut = buffer.find_last_of(L'\\');
    return narrow(cut == std::wstring::npos ? buffer : buffer.substr(0, cut));
  }
};

}  // namespace

std::unique_ptr<Env> make_env() { return std::make_unique<WinEnv>(); }

}  // namespace quorvel::platform::win32
