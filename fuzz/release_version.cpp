// Release versions: any text is a semantic version or none; what reads writes back as the same
// text (build metadata aside), and the precedence is one total order: reflexive, antisymmetric,
// transitive, equal exactly for equal versions, and what the updater's "newer" test answers.

#include <compare>
#include <string>

#include "fuzz_input.hpp"
#include "shell/release_version.hpp"
#include "shell/updater.hpp"

namespace {

using quorvel::shell::ReleaseVersion;

// The version's text without build metadata.
std::string text_of(const ReleaseVersion& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  for (std::size_t i = 0; i < v.prerelease.size(); ++i) out += (i == 0 ? "-" : ".") + v.prerelease[i];
  return out;
}

std::strong_ordering reversed(std::strong_ordering o) { return 0 <=> o; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::shell;
  using quorvel::fuzz::require;
  quorvel::fuzz::FuzzInput in(data, size);
  const std::string_view texts[3] = {in.text(), in.text(), in.rest()};
  std::optional<ReleaseVersion> v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = parse_release_version(texts[i]);
    if (!v[i]) continue;
    const std::string written = text_of(*v[i]);
    require(texts[i].substr(0, texts[i].find('+')) == written, "a version reads back as its own text");
    const auto again = parse_release_version(written);
    require(again && compare_release_versions(*again, *v[i]) == 0, "a written version reads as the same version");
    require(compare_release_versions(*v[i], *v[i]) == 0, "a version equals itself");
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      require(is_newer_version(texts[i], texts[j]) ==
                  (v[i] && v[j] && compare_release_versions(*v[i], *v[j]) > 0),
              "newer is exactly greater precedence");
      if (!v[i] || !v[j]) continue;
      const auto ij = compare_release_versions(*v[i], *v[j]);
      require(ij == reversed(compare_release_versions(*v[j], *v[i])), "the order is antisymmetric");
      require((ij == 0) == (text_of(*v[i]) == text_of(*v[j])), "equal precedence exactly for equal versions");
      for (int k = 0; k < 3; ++k) {
        if (!v[k]) continue;
        const auto jk = compare_release_versions(*v[j], *v[k]);
        if (ij <= 0 && jk <= 0) {
          require(compare_release_versions(*v[i], *v[k]) <= 0, "the order is transitive");
        }
      }
    }
  }
  return 0;
}
