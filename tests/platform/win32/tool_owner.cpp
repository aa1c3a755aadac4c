// A program that runs an endless tool through the seam's run with a time-out, for the test that
// ends this program while the tool runs: it starts "quorvel_contract_child.exe endless N" (the
// program beside it) with a time-out far beyond the test's, finds the tool and the N programs it
// started in process snapshots, writes their ids on standard output, one per line, the tool's
// first, and goes on waiting in the run until it is ended.
//
// usage: quorvel_tool_owner N
// Never ends by itself once the ids are written; exit code 1 (the reason on standard output)
// when the tool or its programs did not show within a minute or the run ended, 2 for a usage
// error.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_machine.hpp"
#include "win_test_support.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <tlhelp32.h>

namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* kTool = L"quorvel_contract_child.exe";

void say(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The tool this program started, then the programs the tool started; empty while none shows.
std::vector<DWORD> tool_tree() {
  const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return {};
  std::vector<PROCESSENTRY32W> rows;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry)) rows.push_back(entry);
  CloseHandle(snap);
  std::vector<DWORD> tree;
  for (const PROCESSENTRY32W& row : rows) {
    if (row.th32ParentProcessID == GetCurrentProcessId() && std::wstring(row.szExeFile) == kTool) {
      tree.push_back(row.th32ProcessID);
    }
  }
  if (tree.size() != 1) return {};
  // The console host Wine starts beside a console program is none of the tool's own.
  for (const PROCESSENTRY32W& row : rows) {
    if (row.th32ParentProcessID == tree[0] && std::wstring(row.szExeFile) == kTool) tree.push_back(row.th32ProcessID);
  }
  return tree;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    say("usage: quorvel_tool_owner N\n");
    return 2;
  }
  const std::size_t children = std::strtoul(argv[1], nullptr, 10);
  std::thread report([children] {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      const std::vector<DWORD> tree = tool_tree();
      if (tree.size() == children + 1) {
        std::string ids;
        for (DWORD pid : tree) ids += std::to_string(pid) + "\n";
        say(ids);
        return;
      }
      if (std::chrono::steady_clock::now() > give_up) {
        say("the tool and its " + std::to_string(children) + " programs did not show within a minute\n");
        ExitProcess(1);
      }
      Sleep(20);
    }
  });
  report.detach();
  const auto tools = quorvel::platform::win32::make_tools();
  const quorvel::platform::Command endless{quorvel::platform::win32::child_program(),
                                           {"endless", std::to_string(children)},
                                           CREATE_NO_WINDOW};
  const auto ran = tools->run_with_timeout(endless, 1h);
  say("the run ended: " + (ran ? "exit code " + std::to_string(ran->exit_code) : ran.error().text()) + "\n");
  ExitProcess(1);
}
