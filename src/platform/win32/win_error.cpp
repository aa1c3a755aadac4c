/*
 * Turns Windows failure codes into OsError values that always carry some text. The public
 * functions choose the code and where to look for its message, format_message fetches it, and
 * with_message fills in a generic line if nothing was found. Only nt_error changes the number,
 * mapping the status before the lookup.
 */
#include "platform/win32/win_error.hpp"

#include <string>

#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

std::string format_message(DWORD flags, const void* source, DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the call expects the address of the pointer, hence the cast, and
  // LocalFree releases the result. IGNORE_INSERTS leaves marks such as %1 as text, since no
  // arguments are given.
  const DWORD length = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, source,
                                      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) text = narrow(std::wstring_view(buffer, length));
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

OsError with_message(std::uint32_t code, std::string message) {
  if (message.empty()) message = "Erro desconhecido " + std::to_string(code) + ".\r\n";
  return OsError{code, std::move(message)};
}

}  // namespace

OsError os_error(std::uint32_t code) { return with_message(code, format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code)); }

OsError last_error() { return os_error(GetLastError()); }

OsError module_error(void* module, std::uint32_t code) {
  std::string message = format_message(FORMAT_MESSAGE_FROM_HMODULE, module, code);
  if (message.empty()) message = format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code);
  return with_message(code, std::move(message));
}

OsError nt_error(NtStatus status) {
  using RtlNtStatusToDosErrorFn = ULONG(WINAPI*)(LONG);
  // Looked up once, on the first call.
  static const auto to_dos = reinterpret_cast<RtlNtStatusToDosErrorFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlNtStatusToDosError")));
  return os_error(to_dos != nullptr ? to_dos(status) : static_cast<std::uint32_t>(status));
}

}  // namespace quorvel::platform::win32
