// The contract's backend on Windows: the real system (under Wine in the test command), with a
// program of the tests' own (contract_child.exe, beside this one) for the tool cases.

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "contract/contract_pc.hpp"
#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <winsock2.h>
#include <windows.h>

namespace quorvel::testing {
namespace {

using namespace platform;

// Wine's ntdll has a function of its own that Windows' lacks.
bool under_wine() {
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

std::string own_folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return win32::narrow(std::filesystem::path(std::wstring(path, length)).parent_path().wstring());
}

// Wine sends an echo through a raw ICMP socket, else a ping socket; the host decides whether
// this user may open either.
bool wine_may_open_icmp_socket() {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  bool opened = false;
  for (const int type : {SOCK_RAW, SOCK_DGRAM}) {
    const SOCKET s = socket(AF_INET, type, IPPROTO_ICMP);
    if (s == INVALID_SOCKET) continue;
    closesocket(s);
    opened = true;
    break;
  }
  WSACleanup();
  return opened;
}

class Win32ContractPc final : public ContractPc {
 public:
  ~Win32ContractPc() override {
    for (const std::string& key : keys_) RegDeleteTreeW(HKEY_CURRENT_USER, win32::wide(key).c_str());
    for (const std::string& dir : dirs_) {
      std::error_code ec;
      std::filesystem::remove_all(win32::wide(dir), ec);
    }
    for (HANDLE process : processes_) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
  }

  Machine& machine() override { return machine_; }

  // scripts/wine-run says when Wine runs as root.
  bool honours_read_only() override { return machine_.env().var("QUORVEL_WINE_AS_ROOT") != "1"; }

  bool full_performance_counters() override { return !under_wine(); }
  bool has_direct3d12() override { return !under_wine(); }
  bool has_kmt_adapter_queries() override { return !under_wine(); }
  bool accessibility_keys_settable() override { return !under_wine(); }
  bool refuses_foreign_address() override { return !under_wine(); }
  bool reports_refused_datagrams() override { return !under_wine(); }
  bool routes_loopback_by_loopback_adapter() override { return !under_wine(); }
  bool sends_icmp_echo() override { return !under_wine() || wine_may_open_icmp_socket(); }
  bool keeps_process_state() override { return !under_wine(); }

  std::string scratch_dir() override {
    std::string dir = *machine_.env().temp_directory() + "quorvel-contrato-" + unique();
    if (auto made = machine_.files().create_dir_all(dir); !made) ADD_FAILURE() << made.error().text();
    dirs_.push_back(dir);
    return dir;
  }

  std::string scratch_key() override {
    std::string key = "Software\\QuorvelContrato\\" + unique();
    keys_.push_back(key);
    return key;
  }

  Command echo_command(const std::vector<std::string>& args, std::uint32_t exit_code) override {
    Command c{child(), {"echo", std::to_string(exit_code)}, CREATE_NO_WINDOW};
    c.args.insert(c.args.end(), args.begin(), args.end());
    return c;
  }

  // No console at all (a console program's hidden window is ignored with it): the tests end
  // this program in its first moments, and Wine leaves the console host of such a program
  // running, holding the standard handles it inherited from it: the output pipe would never
  // reach its end.
  Command endless_command(int children) override {
    return Command{child(), {"endless", std::to_string(children)}, DETACHED_PROCESS};
  }

  std::uint32_t start_background_process() override {
    std::wstring line = L"\"" + win32::wide(child()) + L"\" endless 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // No console at all: Wine leaves the console host of a console program ended in its first
    // moments running, which keeps the Wine session (and the test's output) open.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                        &info)) {
      ADD_FAILURE() << "contract_child.exe did not start: " << GetLastError();
      return 0;
    }
    CloseHandle(info.hThread);
    processes_.push_back(info.hProcess);
    return info.dwProcessId;
  }

 private:
  static std::string child() { return own_folder() + "\\quorvel_contract_child.exe"; }
  static std::string unique() {
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next_++);
  }

  win32::Win32Machine machine_;
  std::vector<std::string> dirs_;
  std::vector<std::string> keys_;
  std::vector<HANDLE> processes_;
  inline static std::atomic<int> next_{1};
};

}  // namespace

std::unique_ptr<ContractPc> make_contract_pc() { return std::make_unique<Win32ContractPc>(); }

}  // namespace quorvel::testing
