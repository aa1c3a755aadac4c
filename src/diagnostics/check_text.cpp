/*
 * Prepares the texts and values that check-up findings are built from. The number helpers make
 * short strings, which fill places into the "{}" slots of a message, and the registry helpers
 * answer an empty string or none when a value is missing or has another type.
 */
#include <charconv>
#include <cmath>

#include "common/text.hpp"
#include "diagnostics/checkup_checks.hpp"
#include "lib/registry_reader.hpp"

namespace quorvel {

std::string fill(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  auto next = values.begin();
  while (true) {
    // Slots are filled from left to right. Slots beyond the values stay as "{}", and inserted
    // values are not searched for slots themselves.
    const std::size_t at = next == values.end() ? std::string_view::npos : text.find("{}");
    if (at == std::string_view::npos) break;
    out.append(text.substr(0, at)).append(*next++);
    text.remove_prefix(at + 2);
  }
  out.append(text);
  return out;
}

std::string whole(std::uint64_t n) { return std::to_string(n); }

std::string rounded(double value) {
  // llround has no meaningful result for infinity or NaN.
  if (!std::isfinite(value)) return "0";
  return std::to_string(std::llround(value));
}

std::string one_decimal(double value) {
  if (!std::isfinite(value)) return "0.0";
  char buffer[64];
  // to_chars, not printf: the decimal point must not follow the C locale.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  // A value too long for the buffer ends here.
  if (ec != std::errc()) return "0.0";
  return std::string(buffer, end);
}

double gib(std::uint64_t bytes) { return static_cast<double>(bytes) / 1073741824.0; }

std::string processor_name(platform::Machine& machine) {
  const auto value = read_registry_value(machine.registry(), RegistryHive::HKEY_LOCAL_MACHINE,
                                         "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString");
  if (!value || !value->is_sz()) return "";
  return std::string(trim(std::get<std::string>(value->value)));
}

std::optional<std::uint32_t> hklm_dword(platform::Registry& registry, std::string_view key, std::string_view name) {
  const auto value = read_registry_value(registry, RegistryHive::HKEY_LOCAL_MACHINE, key, name);
  // std::get throws on a different type, so the type is tested first.
  if (!value || !value->is_dword()) return std::nullopt;
  return std::get<std::uint32_t>(value->value);
}

}  // namespace quorvel
