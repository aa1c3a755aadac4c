/*
 * Parses semantic versions and orders them by precedence. The parser takes the text apart from its
 * end: build metadata is checked and cut off, then the pre-release, and what remains must be three
 * numbers. The comparison does not validate again; it counts on the parser's guarantee that
 * identifiers are not empty and that numeric ones have no leading zeros.
 */
#include "shell/release_version.hpp"

#include <algorithm>
#include <charconv>

namespace quorvel::shell {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for an empty text as well, so the parsing functions test for emptiness themselves.
bool all_digits(std::string_view s) {
  for (const char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// "0" is a number, "01" and "" are not. A value above 64 bits, such as 18446744073709551616,
// answers none instead of wrapping.
std::optional<std::uint64_t> read_number(std::string_view s) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Keeps empty parts, so that callers can refuse them: "1..2" gives "1", "" and "2", and an empty
// text gives one empty part.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// numbers_checked is set for pre-releases only: "1.0.0-007" is refused, "1.0.0+007" accepted. "0a"
// passes in both, as it is not all digits.
bool valid_identifiers(const std::vector<std::string_view>& ids, bool numbers_checked) {
  for (const std::string_view id : ids) {
    if (id.empty()) return false;
    for (const char c : id) {
      if (!is_identifier_char(c)) return false;
    }
    if (numbers_checked && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
  }
  return true;
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  std::string_view core = text;
  // The "+" goes first because build metadata may contain hyphens: in "1.0.0+a-b" the search for
  // "-" would otherwise cut inside it.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    if (!valid_identifiers(split_dots(core.substr(plus + 1)), false)) return std::nullopt;
    core = core.substr(0, plus);
  }
  ReleaseVersion version;
  // Only the first hyphen separates; later ones belong to the identifiers, so "1.0.0-x-y" has the
  // single identifier "x-y".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    const auto ids = split_dots(core.substr(dash + 1));
    if (!valid_identifiers(ids, true)) return std::nullopt;
    for (const std::string_view id : ids) version.prerelease.emplace_back(id);
    core = core.substr(0, dash);
  }
  const auto numbers = split_dots(core);
  if (numbers.size() != 3) return std::nullopt;
  const auto major = read_number(numbers[0]);
  const auto minor = read_number(numbers[1]);
  const auto patch = read_number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
  if (const auto c = a.major <=> b.major; c != 0) return c;
  if (const auto c = a.minor <=> b.minor; c != 0) return c;
  if (const auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its own pre-releases.
  if (a.prerelease.empty() != b.prerelease.empty()) {
    return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const std::size_t n = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    // Numeric identifiers stay text, so their length has no limit: "9" is below "10" because it is
    // shorter, before any digit is compared.
    const bool x_number = all_digits(x);
    const bool y_number = all_digits(y);
    if (x_number && y_number) {
      // Equal-length digit strings without leading zeros compare as their values.
      if (const auto c = x.size() <=> y.size(); c != 0) return c;
      if (const auto c = x <=> y; c != 0) return c;
    } else if (x_number != y_number) {
      // A number ranks below a word: "1.0.0-2" comes before "1.0.0-beta".
      return x_number ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (const auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // The shared identifiers are all equal here, so the longer list wins: "1.0.0-beta" (1) comes
  // before "1.0.0-beta.2" (2). Equal lengths mean equal versions.
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace quorvel::shell
