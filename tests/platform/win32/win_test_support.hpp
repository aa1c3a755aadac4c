#pragma once

// What the Win32-only tests share: the test program started by the tool and process cases.

#include <filesystem>
#include <string>

#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {

// quorvel_contract_child.exe, beside the running test program.
inline std::string child_program() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return narrow(std::filesystem::path(std::wstring(path, length)).parent_path().wstring()) +
         "\\quorvel_contract_child.exe";
}

// Wine's ntdll has a call of its own that Windows' lacks.
inline bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

}  // namespace quorvel::platform::win32
