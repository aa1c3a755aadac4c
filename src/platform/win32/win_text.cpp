#include "platform/win32/win_text.hpp"

#include <algorithm>

#include "common/utf.hpp"

namespace quorvel::platform::win32 {

// wchar_t is a UTF-16 unit on Windows, so the common conversions serve unchanged.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring wide(std::string_view utf8) {
  const std::u16string units = utf8_to_utf16_lossy(utf8);
  return std::wstring(units.begin(), units.end());
}

std::wstring wide_path(std::string_view utf8_path) {
  std::wstring path = wide(utf8_path);
  // A verbatim path ("\\?\") is taken by the system as it stands, "/" included.
  if (path.rfind(L"\\\\?\\", 0) != 0) std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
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
