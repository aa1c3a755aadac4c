// The Epic Games Launcher's item manifests: any text is a game's manifest or none, never a
// failure; an accepted one has an install folder, and the launch address made from it is the
// launcher's fixed address with nothing but percent-encoded fields in it, whatever the
// manifest holds.

#include <string>

#include "fuzz_input.hpp"
#include "gameopt/epic_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  const auto manifest = gameopt::parse_epic_manifest(fuzz::as_text(data, size));
  if (!manifest) return 0;
  require(!manifest->InstallLocation.empty(), "a game's manifest names its install folder");
  const std::string target = gameopt::epic_launch_target(*manifest);
  constexpr std::string_view kHead = "com.epicgames.launcher://apps/";
  constexpr std::string_view kTail = "?action=launch&silent=true";
  require(target.starts_with(kHead) && target.ends_with(kTail), "the launch address is the launcher's");
  const std::string_view fields = std::string_view(target).substr(kHead.size(), target.size() - kHead.size() - kTail.size());
  for (const char c : fields) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '%';
    require(plain, "the manifest's fields reach the address percent-encoded only");
  }
  return 0;
}
