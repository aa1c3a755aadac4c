#include "platform/own_process.hpp"

#include <cwchar>

#include "common/utf.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <shellapi.h>

namespace quorvel::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::vector<std::string> process_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
  // Only without memory for the list: the C runtime's own split is the next best.
  if (wide_args == nullptr) return {argv, argv + argc};
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(wide_args[i]), std::wcslen(wide_args[i]));
    args.push_back(utf16_to_utf8_lossy(units));
  }
  LocalFree(wide_args);
  return args;
}

void show_utf8_on_console() { (void)SetConsoleOutputCP(CP_UTF8); }

}  // namespace quorvel::platform
