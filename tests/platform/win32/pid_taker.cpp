// Starts a program under a process id that an ended process had, for the end-to-end check that a
// pid whose process changed is left alone. Wine hands out process and thread ids from one pool
// and reuses a freed id only once many are free, oldest first: so threads that end at once are
// made until the id is seen (it went to a thread, and is free again at the back of the queue)
// and then until the id freed just before it comes round again; the id is then next, and the
// program started takes it. Windows gives no such order; this runs under Wine only.
//
// usage: quorvel_pid_taker PID PROGRAM [ARGUMENTS]   (the command line after PID, as it is)
// Prints the started program's id; exit code 0 when it is PID, 1 when a few rounds did not get
// it (the program started last is ended), 2 for a usage error.

#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>

namespace {

DWORD WINAPI nothing(void*) { return 0; }

// One thread made and ended: the id it had.
DWORD churn() {
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, nothing, nullptr, 0, &id);
  if (thread == nullptr) return 0;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return id;
}

// Churns until `id` comes; answers the id seen just before it (0 when it never came).
DWORD churn_until(DWORD id) {
  DWORD previous = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    const DWORD seen = churn();
    if (seen == id) return previous;
    previous = seen;
  }
  return 0;
}

// The command line after the first two arguments, untouched.
std::wstring command_after_pid() {
  const wchar_t* line = GetCommandLineW();
  for (int skipped = 0; skipped < 2; ++skipped) {
    bool quoted = false;
    while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
      if (*line == L'"') quoted = !quoted;
      ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
  }
  return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: quorvel_pid_taker PID PROGRAM [ARGUMENTS]\n", stderr);
    return 2;
  }
  const DWORD target = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
  std::wstring command = command_after_pid();
  for (int round = 0; round < 5; ++round) {
    const DWORD before = churn_until(target);
    if (before == 0 || churn_until(before) == 0) continue;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &started)) {
      return 1;
    }
    CloseHandle(started.hThread);
    if (started.dwProcessId == target) {
      CloseHandle(started.hProcess);
      std::printf("%lu\n", static_cast<unsigned long>(started.dwProcessId));
      return 0;
    }
    TerminateProcess(started.hProcess, 1);
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hProcess);
  }
  return 1;
}
