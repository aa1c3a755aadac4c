#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/fault_trap.hpp"
#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform {
namespace {

[[gnu::noinline]] void throw_from_here() { throw std::runtime_error("falha de teste"); }

std::string own_folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return win32::narrow(std::filesystem::path(std::wstring(path, length)).parent_path().wstring());
}

// Runs the test child with its arguments and answers its exit code.
DWORD run_child(const std::wstring& arguments) {
  std::wstring line = L"\"" + win32::wide(own_folder()) + L"\\quorvel_contract_child.exe\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    return 0xFFFFFFFF;
  }
  WaitForSingleObject(info.hProcess, 30000);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

TEST(Win32FaultTrap, AStackIsOneLinePerFrameWithTheModuleAndOffsetWhereNoSymbolNamesIt) {
  const std::string stack = capture_backtrace();
  ASSERT_FALSE(stack.empty());
  std::istringstream lines(stack);
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first.substr(0, 6), "   0: ") << stack;
  // Each frame is named by a symbol or placed in its module.
  EXPECT_TRUE(stack.find("quorvel_win32_tests.exe+0x") != std::string::npos ||
              stack.find("Win32FaultTrap") != std::string::npos)
      << stack;
}

TEST(Win32FaultTrap, ACaughtExceptionKnowsTheStackItWasThrownFrom) {
  try {
    throw_from_here();
  } catch (const std::exception&) {
    const auto origin = current_exception_origin();
    ASSERT_TRUE(origin);
    EXPECT_FALSE(origin->site.empty());
    // The thrower's frame comes first: not the system's dispatch, not the unwinder's.
    std::istringstream lines(origin->backtrace);
    std::string first;
    std::getline(lines, first);
    EXPECT_TRUE(first.find("throw_from_here") != std::string::npos ||
                first.find("quorvel_win32_tests.exe+0x") != std::string::npos)
        << origin->backtrace;
    for (const char* dispatch : {"RaiseException", "KiUserExceptionDispatcher", "RtlRaiseException"}) {
      EXPECT_EQ(origin->backtrace.find(dispatch), std::string::npos) << origin->backtrace;
    }
  }
  EXPECT_FALSE(current_exception_origin());
}

TEST(Win32FaultTrap, AFatalFaultAppendsAnEntryWithItsStackToTheLogBeforeTheProcessEnds) {
  win32::Win32Machine machine;
  const std::string dir = *machine.env().temp_directory() + "quorvel-falha-" + std::to_string(GetCurrentProcessId());
  const std::string log = dir + "\\quorvel-crash.log";
  struct Case {
    const wchar_t* mode;
    const char* description;
    DWORD exit_code;  // the fault's usual exit status, no debugger started in between
  };
  for (const Case& c : {Case{L"fault", "EXCEPTION_ACCESS_VIOLATION (invalid memory access) at address 0x0",
                             EXCEPTION_ACCESS_VIOLATION},
                        Case{L"abort", "SIGABRT (abort)", 3}}) {
    SCOPED_TRACE(win32::narrow(c.mode));
    std::filesystem::remove_all(win32::wide(dir));
    // The folder does not exist yet: the entry's writer makes it.
    const DWORD code = run_child(std::wstring(c.mode) + L" \"" + win32::wide(dir) + L"\"");
    EXPECT_EQ(code, c.exit_code);
    const auto text = machine.files().read(log);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(text->front(), '[');
    EXPECT_NE(text->find("] v0.9.1 teste: " + std::string(c.description) + "\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("   0: "), std::string::npos) << *text;
    // Every line of the log ends as the rest of the log does, whatever system wrote it.
    EXPECT_EQ(text->substr(text->size() - 3), "]\n\n");
    EXPECT_EQ(text->find('\r'), std::string::npos);
  }
  std::filesystem::remove_all(win32::wide(dir));
}

}  // namespace
}  // namespace quorvel::platform
