#pragma once

// Windows path text, handled the way Windows itself reads it: "\" and "/" both separate
// components (except after the verbatim prefix "\\?\", where only "\" does), and a path may
// start with a drive ("C:"), a share ("\\server\share"), a device ("\\.\COM1") or a verbatim
// prefix ("\\?\C:", "\\?\UNC\server\share"). These functions only look at the text.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::winpath {

enum class PrefixKind { none, disk, unc, device, verbatim, verbatim_disk, verbatim_unc };

struct Prefix {
  PrefixKind kind = PrefixKind::none;
  std::size_t length = 0;  // bytes of the path that the prefix takes
};

[[nodiscard]] Prefix parse_prefix(std::string_view path);

// A prefix and a root: "C:\x", "\\server\share", "\\?\C:\x". "C:x" and "\x" are relative.
[[nodiscard]] bool is_absolute(std::string_view path);

// The final component when it is a name: none for "C:\", "C:", "" and a path ending in "..".
// Trailing separators and "." components are ignored.
[[nodiscard]] std::optional<std::string_view> file_name(std::string_view path);

// The text after the last "." of the file name; none when the name has no "." other than a
// leading one.
[[nodiscard]] std::optional<std::string_view> extension(std::string_view path);

// The path without its final component; none when it has none ("C:\", "C:").
[[nodiscard]] std::optional<std::string_view> parent(std::string_view path);

// Appends a component with one separator between them. An absolute tail or one with a prefix
// replaces the base; a tail that starts at the root keeps only the base's prefix.
[[nodiscard]] std::string join(std::string_view base, std::string_view tail);

// The path with the extension of its file name replaced (or added, or removed when empty).
[[nodiscard]] std::string with_extension(std::string_view path, std::string_view new_extension);

}  // namespace quorvel::winpath
