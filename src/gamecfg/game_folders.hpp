#pragma once

// Where the games' stores and files live on this PC, as far as both the game library and the
// configuration files need it: the Steam root also stands behind the %STEAM% path macro.

#include <optional>
#include <string>
#include <string_view>

#include "platform/machine.hpp"

namespace quorvel::gamecfg {

// Whether the path exists: the file system answers its attributes, links followed (a file and
// a folder both count).
[[nodiscard]] bool path_exists(platform::Files& files, std::string_view path);

// A registry text value used as a folder path, every "/" turned into "\". None for an absent
// value, one that is not text, or empty text.
[[nodiscard]] std::optional<std::string> registry_path_value(platform::Registry& registry, platform::RegistryHive hive,
                                                             std::string_view subkey, std::string_view name);

// The Steam root: the current user's SteamPath, else the machine's InstallPath (the second is
// asked only when the first is absent), and only when that folder exists.
[[nodiscard]] std::optional<std::string> steam_install_path(platform::Machine& machine);

}  // namespace quorvel::gamecfg
