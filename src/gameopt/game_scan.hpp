#pragma once

// The installed-game scan: the stores' own records (Steam's libraries and app manifests, the
// Epic Games Launcher's item manifests) and a fixed set of registry values, folders and marker
// files for thirteen further titles, merged into one list, flagged and sorted for display. It
// reads the registry, the environment and the file system only (no network), changes nothing,
// and never fails: a source that cannot be read contributes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gameopt/game_info.hpp"
#include "platform/machine.hpp"

namespace quorvel::gameopt {

// Every installed game found, without duplicates of the fixed-rule titles, in `game_order`.
// `image_origin` is the store image CDN's origin, in front of the Steam cover paths.
[[nodiscard]] std::vector<GameInfo> scan_games(platform::Machine& machine, std::string_view image_origin);

// The Steam app id of a manifest: one or more ASCII digits, nothing else (it ends up in a
// launch address and a cover address).
[[nodiscard]] bool is_steam_app_id(std::string_view text);

// A manifest's installdir: exactly one folder name inside the library's "steamapps\common" (no
// separator, no drive, not "." or "..", not only dots and blanks, which Windows would strip to
// nothing).
[[nodiscard]] bool is_single_folder_name(std::string_view text);

// A manifest's "sizeondisk": unsigned decimal digits with at most one leading "+"; none for an
// empty value, any other character or a value above the largest u64.
[[nodiscard]] std::optional<std::uint64_t> parse_size_on_disk(std::string_view text);

// The install folder written in Riot's product settings file for a product ("valorant.live"),
// quotes removed and "/" turned into "\"; none without the file or the line.
[[nodiscard]] std::optional<std::string> riot_install_path(platform::Machine& machine, std::string_view product);

// The InstallLocation of the first Uninstall entry (machine, 32-bit machine, then user) whose
// UninstallString holds "--uid=" and the code; none when no entry matches.
[[nodiscard]] std::optional<std::string> find_uninstall_entry(platform::Registry& registry, std::string_view code);

// A fixed-rule game: id "quorvel:" + key, no size, no cover, no launch target.
[[nodiscard]] GameInfo builtin_game_entry(std::string_view key, std::string_view name, std::string_view launcher,
                                          std::string_view folder);

}  // namespace quorvel::gameopt
