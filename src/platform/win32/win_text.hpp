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

// A path for the Win32 file calls, whatever its length and whether or not the PC allows long
// paths: UTF-16, made whole as the system would (the current folder for a relative path, "/"
// read as "\", "." and ".." resolved), then verbatim: "\\?\C:\..." on a drive,
// "\\?\UNC\server\share\..." on a share. A verbatim path is taken as it stands, a device path
// ("\\.\...") or one the system cannot make whole only with "/" read as "\".
[[nodiscard]] std::wstring wide_path(std::string_view utf8_path);
// The length of the root of a path `wide_path` gives ("\\?\C:\", "\\?\UNC\server\share\"),
// which no folder can be made or removed above; 0 for any other form.
[[nodiscard]] std::size_t verbatim_root_length(std::wstring_view path);
// A path as the program writes it, from one the system gave back in verbatim form:
// "\\?\C:\..." is "C:\...", "\\?\UNC\server\share" is "\\server\share"; any other form as
// it is.
[[nodiscard]] std::wstring program_form(std::wstring_view path);
// A program's path for CreateProcessW or ShellExecuteExW, which are not file calls: UTF-16 with
// "/" read as "\", as the caller gave it (a started program sees its own path as given).
[[nodiscard]] std::wstring wide_program_path(std::string_view utf8_path);

// UTF-16 to UTF-8, an unpaired surrogate replaced by U+FFFD.
[[nodiscard]] std::string narrow(std::wstring_view units);
// The strict form: none for an unpaired surrogate.
[[nodiscard]] std::optional<std::string> narrow_strict(std::wstring_view units);

// A fixed-size UTF-16 field of a system structure: up to its first NUL, or all `capacity`
// units when it has none.
[[nodiscard]] std::string narrow_field(const wchar_t* field, std::size_t capacity);

}  // namespace quorvel::platform::win32
