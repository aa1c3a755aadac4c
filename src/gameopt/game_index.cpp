#include "gameopt/game_index.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "gameopt/game_scan.hpp"

namespace quorvel::gameopt {
namespace {

// Executables in a game's folder that are not the game: installers, redistributables, crash
// reporters, anti-cheat, updaters, helpers and overlays.
constexpr std::array<std::string_view, 30> kNotTheGame = {
    "unins",    "crash",    "setup",     "redist",   "dxsetup",  "launcher",   "easyanticheat", "battleye",
    "_be.exe",  "eac",      "report",    "updater",  "update",   "helper",     "cef",           "webhelper",
    "install",  "prereq",   "dotnet",    "directx",  "physx",    "touchup",    "cleanup",       "uploader",
    "bugsplat", "vc_redist", "unitycrash", "createdump", "service", "overlay",
};

constexpr std::uint32_t kNameSurrogateBit = 0x20000000;

bool passes_name_filter(std::string_view lower_name) {
  return std::none_of(kNotTheGame.begin(), kNotTheGame.end(),
                      [&](std::string_view fragment) { return lower_name.find(fragment) != std::string_view::npos; });
}

// The executables one walk of an install folder yields for the two uses.
struct FolderExes {
  std::vector<std::string> mapped;  // the first names past the filter, down to four levels
  std::vector<std::string> known;   // the first names, down to five levels
};

// One walk serves both uses: the folders of depth 0 to 4 come in the same order as in a walk
// limited to them (a folder's sub-folders are taken right after it), so the first names each
// use sees are the same as with two walks. It stops once neither use can take more.
FolderExes walk_install_folder(platform::Files& files, const std::string& install_dir, bool want_mapped) {
  FolderExes out;
  const auto mapped_full = [&] { return !want_mapped || out.mapped.size() >= kMappedExesPerGame; };
  const auto known_full = [&] { return out.known.size() >= kKnownExesPerGame; };

  std::vector<std::pair<std::string, int>> stack{{install_dir, 0}};
  while (!stack.empty() && !(mapped_full() && known_full())) {
    auto [folder, depth] = std::move(stack.back());
    stack.pop_back();
    const bool mapped_here = depth <= kMapWalkDepth && !mapped_full();
    if (!mapped_here && known_full()) continue;  // only the set wanted this folder, and it is full
    const auto listed = files.list(folder);
    if (!listed) continue;
    for (const platform::DirEntry& entry : *listed) {
      std::string path = winpath::join(folder, entry.name);
      platform::FileInfo info = entry.info;
      bool readable = true;
      if (info.is_reparse_point()) {
        const auto followed = files.metadata(path);
        readable = followed.has_value();
        if (followed) info = *followed;
      }
      const bool folder_entry =
          readable && info.is_directory() && !(info.is_reparse_point() && (info.reparse_tag & kNameSurrogateBit) != 0);
      if (folder_entry) {
        const bool for_mapped = depth < kMapWalkDepth && !mapped_full();
        const bool for_known = depth < kSetWalkDepth && !known_full();
        if (for_mapped || for_known) stack.emplace_back(std::move(path), depth + 1);
        continue;
      }
      // No letter outside ASCII lower-cases to "e" or "x", so the ending can be told first.
      if (!ends_with_ignore_ascii_case(entry.name, ".exe") || !is_valid_utf8(entry.name)) continue;
      std::string lower = to_lower(entry.name);
      if (depth <= kMapWalkDepth && !mapped_full() && passes_name_filter(lower)) out.mapped.push_back(lower);
      if (!known_full()) out.known.push_back(std::move(lower));
    }
  }
  return out;
}

}  // namespace

const gamecfg::GameProfile* find_game_profile(const GameInfo& game) {
  const auto profiles = gamecfg::game_profiles();
  for (const gamecfg::GameProfile& profile : profiles) {
    for (const std::string& app_id : profile.steam_app_ids) {
      if (game.id == "steam:" + app_id) return &profile;
    }
    if (profile.epic_app_name && equals_ignore_ascii_case(game.id, "epic:" + *profile.epic_app_name)) {
      return &profile;
    }
    if (game.id == "quorvel:" + profile.id) return &profile;
  }
  // The first profile in table order whose key the name holds, unless a later key holds that
  // key in turn: "grand theft auto v enhanced" is the sequel, not the older game of
  // "grand theft auto v", which comes first in the table.
  const std::string name = to_lower(game.name);
  const gamecfg::GameProfile* found = nullptr;
  std::string_view found_key;
  for (const gamecfg::GameProfile& profile : profiles) {
    for (const std::string& key : profile.name_keys) {
      if (name.find(key) == std::string::npos) continue;
      if (found == nullptr || (key.size() > found_key.size() && key.find(found_key) != std::string::npos)) {
        found = &profile;
        found_key = key;
      }
    }
  }
  return found;
}

GameIndex index_games(platform::Files& files, std::vector<GameInfo> games) {
  GameIndex index;
  std::vector<const gamecfg::GameProfile*> profiles;
  std::vector<FolderExes> walks;
  for (const GameInfo& game : games) {
    const gamecfg::GameProfile* profile = find_game_profile(game);
    profiles.push_back(profile);
    // The emulators' folders hold the emulator, not the game: only their profiles name it.
    const bool want_mapped = profile == nullptr || !profile->id.starts_with("freefire");
    walks.push_back(walk_install_folder(files, game.installDir, want_mapped));
  }

  for (std::size_t i = 0; i < games.size(); ++i) {
    if (profiles[i] != nullptr) {
      for (const std::string& exe : profiles[i]->exe_names) index.game_by_exe[to_lower(exe)] = games[i].name;
    }
    for (const std::string& exe : walks[i].mapped) index.game_by_exe.emplace(exe, games[i].name);
  }

  for (const gamecfg::GameProfile& profile : gamecfg::game_profiles()) {
    for (const std::string& exe : profile.exe_names) index.profile_exes.insert(to_lower(exe));
  }
  for (FolderExes& walk : walks) {
    for (std::string& exe : walk.known) index.profile_exes.insert(std::move(exe));
  }
  index.games = std::move(games);
  return index;
}

GameIndex build_game_index(platform::Machine& machine, std::string_view image_origin) {
  return index_games(machine.files(), scan_games(machine, image_origin));
}

}  // namespace quorvel::gameopt
