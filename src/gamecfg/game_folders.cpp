/*
 * Finds the Steam folder by asking the registry for a path and then the file system whether it
 * exists; both registry sources pass through one helper, so what reaches the existence check is
 * non-empty and uses backslashes.
 */
#include "gamecfg/game_folders.hpp"

#include <algorithm>

#include "lib/registry_reader.hpp"

namespace quorvel::gamecfg {

bool path_exists(platform::Files& files, std::string_view path) { return files.metadata(path).has_value(); }

std::optional<std::string> registry_path_value(platform::Registry& registry, platform::RegistryHive hive,
                                               std::string_view subkey, std::string_view name) {
  const auto value = read_registry_value(registry, hive, subkey, name);
  if (!value || !value->is_sz()) return std::nullopt;
  std::string path = std::get<std::string>(value->value);
  if (path.empty()) return std::nullopt;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::optional<std::string> steam_install_path(platform::Machine& machine) {
  auto root = registry_path_value(machine.registry(), platform::RegistryHive::HKEY_CURRENT_USER, "Software\\Valve\\Steam",
                                  "SteamPath");
  // Only an absent, non-text or empty SteamPath leads here; one that names a folder no longer
  // there ends as none below.
  if (!root) {
    root = registry_path_value(machine.registry(), platform::RegistryHive::HKEY_LOCAL_MACHINE,
                               "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath");
  }
  if (!root || !path_exists(machine.files(), *root)) return std::nullopt;
  return root;
}

}  // namespace quorvel::gamecfg
