#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_launch.hpp"
#include "platform/win32/win_text.hpp"
#include "win_test_support.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

namespace quorvel::platform::win32 {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Arguments that would split in two, end their quotation early or start a second command if
// they were joined naively.
struct Hostile {
  const char* name;
  std::string arg;
};
const Hostile kHostile[] = {
    {"a blank", "com espaço"},
    {"a tab", "a\tb"},
    {"empty", ""},
    {"a quote inside", "aspas\"no meio"},
    {"a quote alone", "\""},
    {"two quotes", "\"\""},
    {"a quote that tries to close and reopen", "x\" \"y"},
    {"a backslash before a quote", "a\\\"b"},
    {"two backslashes before a quote", "a\\\\\"b"},
    {"a trailing backslash with a blank", "C:\\Program Files\\"},
    {"trailing backslashes without a blank", "C:\\pasta\\\\"},
    {"backslashes not before a quote", "\\\\servidor\\pasta\\a b"},
    {"shell characters", "&|<>^%PATH%"},
    {"a second command for a shell", "a & calc.exe"},
    {"an option with a quoted value", "--nome=\"valor com espaço\""},
    {"an accent", "José"},
    {"outside the basic plane", "\xF0\x9F\x8E\xAE"},
};

std::vector<std::string> hostile_args() {
  std::vector<std::string> args;
  for (const Hostile& h : kHostile) args.push_back(h.arg);
  return args;
}

TEST(Win32CommandLine, EachArgumentIsQuotedByTheWindowsRules) {
  struct Row {
    const char* name;
    std::string arg;
    std::wstring quoted;
  };
  const Row rows[] = {
      {"a plain word stays as it is", "abc", L"abc"},
      {"backslashes alone stay as they are", "C:\\a\\b", L"C:\\a\\b"},
      {"empty is an empty quotation", "", L"\"\""},
      {"a blank is quoted", "a b", L"\"a b\""},
      {"a quote is escaped", "a\"b", L"\"a\\\"b\""},
      {"backslashes before a quote are doubled", "a\\\"b", L"\"a\\\\\\\"b\""},
      {"trailing backslashes are doubled before the closing quote", "a b\\\\", L"\"a b\\\\\\\\\""},
      {"shell characters need no quotes without a shell", "&|<>^%", L"&|<>^%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(windows_command_line(L"C:\\p.exe", {row.arg}), L"\"C:\\p.exe\" " + row.quoted);
  }
}

TEST(Win32CommandLine, HostileArgumentsComeBackWholeFromCommandLineToArgvW) {
  const std::vector<std::string> args = hostile_args();
  const std::wstring line = windows_command_line(L"C:\\Program Files\\p.exe", args);
  int count = 0;
  wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(args.size()) + 1);
  EXPECT_EQ(narrow(split[0]), "C:\\Program Files\\p.exe");
  for (std::size_t i = 0; i < args.size(); ++i) {
    SCOPED_TRACE(kHostile[i].name);
    EXPECT_EQ(narrow(split[i + 1]), args[i]);
  }
  LocalFree(split);
}

TEST(Win32Tools, HostileArgumentsReachTheProgramWholeByBothWaysOfSplitting) {
  Win32Machine machine;
  // "echo" splits with the C runtime, "args" with the seam's command_line().
  for (const char* mode : {"echo", "args"}) {
    SCOPED_TRACE(mode);
    Command command{child_program(), {mode}, CREATE_NO_WINDOW};
    if (std::string(mode) == "echo") command.args.push_back("0");
    for (const std::string& arg : hostile_args()) command.args.push_back(arg);
    const auto ran = machine.tools().run(command);
    ASSERT_TRUE(ran) << ran.error().text();
    EXPECT_EQ(ran->exit_code, 0u);
    const std::vector<std::string> lines = lines_of(ran->out);
    ASSERT_EQ(lines.size(), std::size(kHostile));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(kHostile[i].name);
      EXPECT_EQ(lines[i], kHostile[i].arg);
    }
  }
}

TEST(Win32Tools, AProgramThatFillsItsErrorPipeBeforeWritingItsOutputIsNeverStuck) {
  Win32Machine machine;
  constexpr std::size_t kBytes = 1 << 20;  // far beyond what a pipe holds
  // Read one pipe after the other, this program would wait for ever on its full error pipe;
  // the time-out only turns such a hang into a failure.
  const auto ran =
      machine.tools().run_with_timeout(Command{child_program(), {"flood", std::to_string(kBytes)}, CREATE_NO_WINDOW}, 60s);
  ASSERT_TRUE(ran) << ran.error().text();
  EXPECT_EQ(ran->exit_code, 0u);
  EXPECT_EQ(ran->err, std::string(kBytes, 'e'));
  EXPECT_EQ(ran->out, std::string(kBytes, 'o'));
}

TEST(Win32Tools, ABatchFileIsNeverHandedToTheCommandInterpreter) {
  Win32Machine machine;
  const std::string dir = *machine.env().temp_directory() + "quorvel-lote-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(machine.files().create_dir_all(dir));
  const std::string marker = dir + "\\executou.txt";
  (void)machine.files().remove_file(marker);
  ASSERT_TRUE(machine.files().write(dir + "\\lote.bat", "@echo x> \"" + marker + "\"\r\n", WriteMode::create_or_truncate));
  struct Row {
    const char* name;
    std::string program;
    std::uint32_t code;
  };
  const Row rows[] = {
      {"a batch file", dir + "\\lote.bat", ERROR_BAD_EXE_FORMAT},
      {"upper case", dir + "\\LOTE.BAT", ERROR_BAD_EXE_FORMAT},
      {"trailing dots and blanks that Windows drops", dir + "\\lote.bat. .", ERROR_BAD_EXE_FORMAT},
      {"a command script", dir + "\\lote.cmd", ERROR_BAD_EXE_FORMAT},
      {"a quote in the program", dir + "\\a\" b.exe", ERROR_INVALID_NAME},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Command command{row.program, {"&", "calc.exe"}, CREATE_NO_WINDOW};
    const auto ran = machine.tools().run(command);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().code, row.code);
    EXPECT_EQ(machine.tools().spawn(command).error().code, row.code);
  }
  EXPECT_TRUE(is_missing(machine.files().metadata(marker).error()));
  (void)machine.files().remove_file(dir + "\\lote.bat");
  (void)machine.files().remove_dir(dir);
}

struct Tree {
  DWORD root = 0;
  std::vector<DWORD> children;
};

// The tool process this test started and the processes it started, from a Toolhelp snapshot.
Tree tree_of_this_process() {
  Tree tree;
  const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return tree;
  std::vector<PROCESSENTRY32W> rows;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry)) rows.push_back(entry);
  CloseHandle(snap);
  for (const PROCESSENTRY32W& row : rows) {
    if (row.th32ParentProcessID == GetCurrentProcessId() && std::wstring(row.szExeFile) == L"quorvel_contract_child.exe") {
      tree.root = row.th32ProcessID;
    }
  }
  for (const PROCESSENTRY32W& row : rows) {
    // The console host Wine starts for each of them is left out.
    if (tree.root != 0 && row.th32ParentProcessID == tree.root && std::wstring(row.szExeFile) == L"quorvel_contract_child.exe") {
      tree.children.push_back(row.th32ProcessID);
    }
  }
  return tree;
}

TEST(Win32Tools, ATimedOutToolLeavesNoProgramItStartedRunning) {
  Win32Machine machine;
  const Command endless{child_program(), {"endless", "2"}, CREATE_NO_WINDOW};
  auto ran = std::async(std::launch::async, [&] { return machine.tools().run_with_timeout(endless, 5s); });

  // While it runs: the tool and the two it started, each held open so that its id can't be
  // given to another process before it is checked.
  std::vector<HANDLE> held;
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  Tree tree;
  while ((tree = tree_of_this_process()).children.size() < 2 && std::chrono::steady_clock::now() < give_up) Sleep(20);
  ASSERT_EQ(tree.children.size(), 2u) << "the tool did not start its two programs in time";
  for (DWORD pid : {tree.root, tree.children[0], tree.children[1]}) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    held.push_back(process);
  }

  const auto result = ran.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, WAIT_TIMEOUT);
  for (HANDLE process : held) {
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "a program of the timed-out tool still runs";
    CloseHandle(process);
  }
  EXPECT_EQ(tree_of_this_process().root, 0u);
}

// Programs started from several threads at once: each inherits its own pipe ends only (the
// handle list), never the ends another start made inheritable at the same moment. A short
// tool's pipe end held by a long-running program started beside it would keep its output
// open, so the short one would never reach the end of it while the long one runs.
TEST(Win32Tools, AShortToolBesideLongOnesStartedMeanwhileStillReachesTheEndOfItsOutput) {
  Win32Machine machine;
  constexpr int kLong = 24;
  constexpr int kShort = 40;
  std::vector<std::unique_ptr<ToolProcess>> running;
  std::string spawn_failure;
  auto spawning = std::async(std::launch::async, [&] {
    for (int i = 0; i < kLong; ++i) {
      auto spawned = machine.tools().spawn(Command{child_program(), {"endless", "0"}, CREATE_NO_WINDOW});
      if (spawned) {
        running.push_back(std::move(*spawned));
      } else if (spawn_failure.empty()) {
        spawn_failure = "spawn " + std::to_string(i) + ": " + spawned.error().text();
      }
    }
  });
  // Checked once every program is ended: a failure must not leave the long ones running.
  std::string failure;
  int ended = 0;
  for (int i = 0; i < kShort && failure.empty(); ++i) {
    // Far more than a short run takes: only a pipe end kept open elsewhere reaches it.
    const auto ran =
        machine.tools().run_with_timeout(Command{child_program(), {"echo", "0", std::to_string(i)}, CREATE_NO_WINDOW}, 30s);
    if (!ran) {
      failure = "run " + std::to_string(i) + ": " + ran.error().text();
    } else if (lines_of(ran->out) != std::vector<std::string>{std::to_string(i)}) {
      failure = "run " + std::to_string(i) + " wrote " + ran->out;
    } else {
      ++ended;
    }
  }
  spawning.get();
  for (auto& process : running) {
    (void)process->terminate(1);
    (void)process->wait();
  }
  EXPECT_EQ(failure, "");
  EXPECT_EQ(spawn_failure, "");
  EXPECT_EQ(running.size(), static_cast<std::size_t>(kLong));
  EXPECT_EQ(ended, kShort);
}

}  // namespace
}  // namespace quorvel::platform::win32
