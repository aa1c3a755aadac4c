// A parent for the entry checks that starts a program with no standard handles at all, as a
// shortcut, Explorer or the desktop application's own elevated start does, waits for it and
// prints "exit N" with its exit code:
//   console CHILD ARGS...  keeping the console it was started in (a terminal's: the child's
//                          words, if it finds that console, show there, before the exit code);
//   none CHILD ARGS...     with no console (it leaves the one it was given);
//   codepage CHILD ARGS... keeping its console and handing it to the child as its standard
//                          handles, and printing the console's output code page before and
//                          after the child ran: "exit N, code page A -> B".

#include <windows.h>

#include <string>
#include <vector>

namespace {

void put(HANDLE out, const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The arguments hold no quotes: each is quoted whole.
std::wstring command_line(int argc, wchar_t** argv) {
  std::wstring line;
  for (int i = 2; i < argc; ++i) {
    if (!line.empty()) line += L' ';
    line += L'"';
    line += argv[i];
    line += L'"';
  }
  return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (argc < 3) {
    put(out, L"uso: console|none PROGRAMA ARGUMENTOS...\n");
    return 2;
  }
  const std::wstring mode = argv[1];
  if (mode == L"none") {
    FreeConsole();
  } else if (GetConsoleCP() == 0) {
    put(out, L"sem console: rode num terminal\n");
    return 2;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (mode != L"codepage") startup.dwFlags = STARTF_USESTDHANDLES;  // every handle null: the child is given none
  const UINT code_page_before = GetConsoleOutputCP();
  PROCESS_INFORMATION process{};
  std::wstring line = command_line(argc, argv);
  if (!CreateProcessW(argv[2], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    put(out, L"CreateProcessW falhou: " + std::to_wstring(GetLastError()) + L"\n");
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::wstring said = L"exit " + std::to_wstring(code);
  if (mode == L"codepage") {
    said += L", code page " + std::to_wstring(code_page_before) + L" -> " + std::to_wstring(GetConsoleOutputCP());
  }
  put(out, said + L"\n");
  return 0;
}
