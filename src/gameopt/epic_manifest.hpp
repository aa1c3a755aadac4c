#pragma once

// The Epic Games Launcher's item manifests (the ".item" files of its Manifests folder under
// ProgramData): one JSON object per installed app.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::gameopt {

// What the library reads of one manifest. The four texts are empty when their key is missing or
// not a string.
struct EpicManifest {
  std::string CatalogNamespace;
  std::string CatalogItemId;
  std::string AppName;
  std::string DisplayName;
  std::string InstallLocation;             // never empty
  std::optional<std::uint64_t> InstallSize;  // a JSON integer from 0 to the largest u64, else none
};

// A manifest of a game: a JSON object whose "AppCategories" holds the string "games" and whose
// "InstallLocation" is a non-empty string. None for anything else (invalid JSON, another kind
// of app, no install location). A UTF-8 byte-order mark before the object is passed over. Of a
// key given twice the later value counts.
[[nodiscard]] std::optional<EpicManifest> parse_epic_manifest(std::string_view text);

// The address that starts the game through the launcher:
// "com.epicgames.launcher://apps/NAMESPACE%3AITEM%3AAPPNAME?action=launch&silent=true", each of
// the three fields percent-encoded (every byte but letters, digits, "-", ".", "_" and "~"), so
// a manifest cannot add a path, a query or a second address to it.
[[nodiscard]] std::string epic_launch_target(const EpicManifest& manifest);

}  // namespace quorvel::gameopt
