#include "platform/own_process.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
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

namespace {

// The console's code page before show_utf8_on_console, 0 while it has not changed it.
std::atomic<UINT> g_earlier_output_cp{0};

void put_back_output_cp() {
  const UINT earlier = g_earlier_output_cp.exchange(0);
  if (earlier != 0) (void)SetConsoleOutputCP(earlier);
}

// Ctrl+C, Ctrl+Break or the console's window closed: the system's own handler, which ends the
// process without running the exit functions, comes next.
BOOL WINAPI put_back_on_console_end(DWORD) {
  put_back_output_cp();
  return FALSE;
}

// Whether a standard handle leads somewhere the process can write to.
bool usable(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != FALSE;
}

bool write_all(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool write_to_console(HANDLE console, const std::u16string& line) {
  const auto* units = reinterpret_cast<const wchar_t*>(line.data());
  std::size_t left = line.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 0x4000 ? 0x4000 : static_cast<DWORD>(left);
    if (!WriteConsoleW(console, units, chunk, &written, nullptr) || written == 0) return false;
    units += written;
    left -= written;
  }
  return true;
}

}  // namespace

void show_utf8_on_console() {
  const UINT earlier = GetConsoleOutputCP();
  if (earlier == 0 || earlier == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  if (g_earlier_output_cp.exchange(earlier) == 0) {
    (void)std::atexit(put_back_output_cp);
    (void)SetConsoleCtrlHandler(put_back_on_console_end, TRUE);
  }
}

void fail_missing_media_quietly() { (void)SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS); }

void tell_person(std::string_view text) {
  const std::u16string wide_line = utf8_to_utf16_lossy(text) + u"\r\n";
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (usable(err)) {
    if (is_console(err)) {
      (void)write_to_console(err, wide_line);
    } else {
      std::fflush(stderr);
      const std::string line = utf8_lossy(text) + "\n";
      (void)write_all(err, line.data(), line.size());
    }
    return;
  }
  // Given no standard error: the console of whoever started the program, if it has one. The
  // program keeps it: what it has said stays on the screen, and the console is the parent's.
  if (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED) {
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
      const bool said = write_to_console(console, wide_line);
      CloseHandle(console);
      if (said) return;
    }
  }
  const std::u16string wide_text = utf8_to_utf16_lossy(text);
  (void)MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(wide_text.c_str()), L"Quorvel",
                    MB_OK | MB_SETFOREGROUND);
}

}  // namespace quorvel::platform
