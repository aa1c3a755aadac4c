// A program for the Win32 side's tests, so that they need no program of the system's:
//   contract_child echo CODE ARG...   writes each ARG (as Windows split the command line) on a
//                                     line, "err" to standard error, and ends with CODE;
//   contract_child endless N          starts N copies of itself that run for ever, then runs
//                                     for ever too;
//   contract_child fault|abort DIR    traps fatal faults with its log in DIR\quorvel-crash.log,
//                                     then reads address 0 or aborts;
//   contract_child args ARG...        writes each argument the seam's command_line() gives
//                                     this process (the program name and "args" left out) on
//                                     a line;
//   contract_child mark FILE          makes the file FILE, to show it ran;
//   contract_child flood BYTES        writes BYTES "e" to standard error, then BYTES "o" to
//                                     standard output.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault_trap.hpp"
#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace {

void write_utf8(HANDLE out, const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), length, nullptr, nullptr);
  bytes += "\r\n";
  DWORD written = 0;
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring(argv[1]) == L"echo") {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (int i = 3; i < argc; ++i) write_utf8(out, argv[i]);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "err", 3, &written, nullptr);
    return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
  }
  if (argc >= 2 && std::wstring(argv[1]) == L"args") {
    const std::vector<std::string> args = quorvel::platform::win32::make_processes()->command_line();
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (std::size_t i = 1; i < args.size(); ++i) write_utf8(out, quorvel::platform::win32::wide(args[i]).c_str());
    return 0;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"flood") {
    const std::size_t bytes = std::wcstoul(argv[2], nullptr, 10);
    for (const auto& [stream, letter] : {std::pair{STD_ERROR_HANDLE, 'e'}, std::pair{STD_OUTPUT_HANDLE, 'o'}}) {
      const std::string text(bytes, letter);
      DWORD written = 0;
      for (std::size_t at = 0; at < text.size(); at += written) {
        if (!WriteFile(GetStdHandle(stream), text.data() + at, static_cast<DWORD>(text.size() - at), &written, nullptr)) {
          return 102;
        }
      }
    }
    return 0;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"mark") {
    const HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 101;
    CloseHandle(file);
    return 0;
  }
  if (argc >= 3 && std::wstring(argv[1]) == L"endless") {
    const int children = _wtoi(argv[2]);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    for (int i = 0; i < children; ++i) {
      std::wstring line = L"\"" + std::wstring(self) + L"\" endless 0";
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION info{};
      // No console at all: Wine leaves the console host of a console program ended in its first
      // moments running, which keeps the Wine session (and the test's output) open.
      if (CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
      }
    }
    Sleep(INFINITE);
  }
  if (argc >= 3 && (std::wstring(argv[1]) == L"fault" || std::wstring(argv[1]) == L"abort")) {
    char folder[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, folder, sizeof folder, nullptr, nullptr);
    quorvel::platform::set_fault_log({folder, std::string(folder) + "\\quorvel-crash.log", "v0.9.1 "});
    quorvel::platform::trap_fatal_faults("teste: ");
    if (std::wstring(argv[1]) == L"abort") std::abort();
    volatile int* nothing = nullptr;
    return *nothing;
  }
  return 100;
}
