#pragma once

// The one place where the program's UTF-8 meets Windows' UTF-16. Everything above the Win32
// side speaks UTF-8 Windows-form text; every Win32 call here takes and gives wide text.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform::win32 {

// UTF-8 to UTF-16, an ill-formed part replaced by U+FFFD (never the case for text the program
// made itself).
[[nodiscard]] std::wstring wide(std::string_view utf8);

// A path for the Win32 file calls: UTF-16, "/" read as "\" as Windows reads it.
[[nodiscard]] std::wstring wide_path(std::string_view utf8_path);

// UTF-16 to UTF-8, an unpaired surrogate replaced by U+FFFD.
[[nodiscard]] std::string narrow(std::wstring_view units);
// The strict form: none for an unpaired surrogate.
[[nodiscard]] std::optional<std::string> narrow_strict(std::wstring_view units);

// A fixed-size UTF-16 field of a system structure: up to its first NUL, or all `capacity`
// units when it has none.
[[nodiscard]] std::string narrow_field(const wchar_t* field, std::size_t capacity);

}  // namespace quorvel::platform::win32
