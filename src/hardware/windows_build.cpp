/*
 * Reads two values of one registry key independently, so a missing or non-text value leaves the
 * other intact. The build text goes through a strict number parser, while the display version is
 * passed on as stored.
 */
#include "hardware/windows_build.hpp"

#include <optional>
#include <string_view>

#include "common/text.hpp"
#include "lib/registry_reader.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// A whole decimal number that fits 32 bits, one leading "+" allowed; none for anything else.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // "+22631" reads as 22631; a lone "+" becomes empty and is refused on the next line.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so n stays far below the 64-bit limit however long the text is.
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

}  // namespace

WindowsVersion windows_build(platform::Registry& registry) {
  WindowsVersion out;
  if (const auto build = read_registry_value(registry, RegistryHive::HKEY_LOCAL_MACHINE, kCurrentVersion, "CurrentBuild");
      build && build->is_sz()) {
    out.build = parse_u32(trim(std::get<std::string>(build->value))).value_or(0);
  }
  if (const auto display = read_registry_value(registry, RegistryHive::HKEY_LOCAL_MACHINE, kCurrentVersion, "DisplayVersion");
      display && display->is_sz()) {
    out.display_version = std::get<std::string>(display->value);
  }
  return out;
}

}  // namespace quorvel
