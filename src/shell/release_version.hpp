#pragma once

// Release versions as the release manifest and the application context write them: semantic
// versions ("0.9.1", "1.0.0-beta.2", "1.2.3+build.7"), compared by their precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

struct ReleaseVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // the dot-separated identifiers after "-"; build metadata is dropped
};

// None for anything that is not a semantic version: three numbers without leading zeros,
// then optionally "-" and identifiers of [0-9A-Za-z-] (numeric ones without leading zeros),
// then optionally "+" and identifiers of the same letters.
[[nodiscard]] std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// Precedence: major, minor and patch as numbers; a pre-release comes before its release;
// pre-release identifiers one by one, numbers below words, numbers by value, words by bytes,
// and a longer list after its own prefix. Build metadata never counts.
[[nodiscard]] std::strong_ordering compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace quorvel::shell
