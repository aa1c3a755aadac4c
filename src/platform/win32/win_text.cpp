#include "platform/win32/win_text.hpp"

#include <algorithm>

#include "common/utf.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

constexpr std::wstring_view kVerbatim = L"\\\\?\\";

}  // namespace

// wchar_t is a UTF-16 unit on Windows, so the common conversions serve unchanged.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring wide(std::string_view utf8) {
  const std::u16string units = utf8_to_utf16_lossy(utf8);
  return std::wstring(units.begin(), units.end());
}

std::wstring wide_program_path(std::string_view utf8_path) {
  std::wstring path = wide(utf8_path);
  // A verbatim path ("\\?\") is taken by the system as it stands, "/" included.
  if (!path.starts_with(kVerbatim)) std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::wstring wide_path(std::string_view utf8_path) {
  std::wstring path = wide_program_path(utf8_path);
  // Verbatim already, a device ("\\.\"), or nothing to name: as it stands.
  if (path.empty() || path.starts_with(kVerbatim) || path.starts_with(L"\\\\.\\")) return path;
  // The prefix turns off the system's own clean-up of the path, so it is made whole first, the
  // way that clean-up would: the current folder for a relative path, "." and ".." resolved,
  // trailing dots and blanks of a name dropped. The call works on text alone, at any length.
  std::wstring whole(std::max<std::size_t>(path.size() + 1, MAX_PATH), L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
    if (length == 0) return path;  // the file call itself tells what is wrong with it
    if (length < whole.size()) {
      whole.resize(length);
      break;
    }
    whole.resize(length);  // the size with the terminator: try again with that room
  }
  if (whole.starts_with(L"\\\\")) {
    // A share, "\\server\share\...": "\\?\UNC\server\share\...". A device name that the
    // clean-up answered ("\\.\NUL") stays as it is.
    if (whole.starts_with(L"\\\\.\\") || whole.starts_with(L"\\\\?\\")) return whole;
    return std::wstring(kVerbatim) + L"UNC" + whole.substr(1);
  }
  if (whole.size() >= 3 && whole[1] == L':' && whole[2] == L'\\') return std::wstring(kVerbatim) + whole;
  return whole;
}

std::size_t verbatim_root_length(std::wstring_view path) {
  if (!path.starts_with(kVerbatim)) return 0;
  const std::wstring_view rest = path.substr(kVerbatim.size());
  if (rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\') return kVerbatim.size() + 3;
  constexpr std::wstring_view kShare = L"UNC\\";
  if (!rest.starts_with(kShare)) return 0;
  // Past the server's name and the share's.
  const std::size_t server_end = rest.find(L'\\', kShare.size());
  if (server_end == std::wstring_view::npos) return 0;
  const std::size_t share_end = rest.find(L'\\', server_end + 1);
  return kVerbatim.size() + (share_end == std::wstring_view::npos ? rest.size() : share_end + 1);
}

std::wstring program_form(std::wstring_view path) {
  if (!path.starts_with(kVerbatim)) return std::wstring(path);
  const std::wstring_view rest = path.substr(kVerbatim.size());
  if (rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\') return std::wstring(rest);
  if (rest.starts_with(L"UNC\\")) return L"\\" + std::wstring(rest.substr(3));
  return std::wstring(path);
}

std::string narrow(std::wstring_view units) {
  return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}

std::optional<std::string> narrow_strict(std::wstring_view units) {
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}

std::string narrow_field(const wchar_t* field, std::size_t capacity) {
  const wchar_t* end = std::find(field, field + capacity, L'\0');
  return narrow(std::wstring_view(field, static_cast<std::size_t>(end - field)));
}

}  // namespace quorvel::platform::win32
