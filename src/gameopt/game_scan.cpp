/*
 * Builds the list of installed games from Steam's manifests, then Epic's, then a set of fixed
 * rules that probe the registry and known folders for single games. One vector passes through
 * these steps, and the fixed rules must come last because merge_candidates drops a candidate that
 * a listed game already covers. A source that is absent or unreadable adds nothing and does not
 * stop the others. The profile and launch flags are filled in once the list is complete, and
 * sorting comes last because it depends on the profile flag.
 */
#include "gameopt/game_scan.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "gamecfg/game_folders.hpp"
#include "gameopt/epic_manifest.hpp"
#include "gameopt/game_index.hpp"
#include "gameopt/vdf.hpp"
#include "lib/registry_reader.hpp"

namespace quorvel::gameopt {
namespace {

using platform::RegistryHive;
using gamecfg::path_exists;
using gamecfg::registry_path_value;

// Steam's own tools and runtimes, which its manifests list like games.
constexpr std::array<std::string_view, 6> kSteamToolAppIds = {"228980",  "1070560", "1391110",
                                                              "1628350", "1493710", "1826330"};

// A file's whole text when it can be read and is valid UTF-8.
std::optional<std::string> read_text(platform::Files& files, std::string_view path) {
  // Callers cannot tell an unreadable file from one that is not UTF-8; they treat both as absent.
  auto text = files.read(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

std::string join(std::string_view base, std::string_view tail) { return winpath::join(base, tail); }

// Two library folders are one when their texts match ignoring case and trailing separators.
std::string library_key(std::string_view path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  // "D:\Games\" and "d:\games" both become "d:\games". The loop above leaves at least one
  // character, so a path made only of separators does not become empty.
  return to_lower(path);
}

std::optional<std::string> registry_text(platform::Registry& registry, RegistryHive hive, std::string_view subkey,
                                         std::string_view name) {
  const auto value = read_registry_value(registry, hive, subkey, name);
  // A value of another type counts as missing, so std::get below is reached only for text.
  if (!value || !value->is_sz()) return std::nullopt;
  return std::get<std::string>(value->value);
}

// ---- Steam ---------------------------------------------------------------------------------

std::vector<std::string> steam_libraries(platform::Files& files, const std::string& root) {
  // The root is a library even when the list file cannot be read, so it goes in first. If the file
  // names it again, the check below removes the repeat.
  std::vector<std::string> libraries{root};
  if (const auto text = read_text(files, join(root, "steamapps\\libraryfolders.vdf"))) {
    for (auto& [key, value] : parse_vdf(*text)) {
      if (equals_ignore_ascii_case(key, "path")) libraries.push_back(std::move(value));
    }
  }
  std::set<std::string> seen;
  std::vector<std::string> unique;
  for (std::string& library : libraries) {
    // The key serves only for comparison: the first spelling of a library is kept, and the
    // libraries stay in the order they were found.
    if (seen.insert(library_key(library)).second) unique.push_back(std::move(library));
  }
  return unique;
}

// Decides by id first, then by name, which also catches tools whose id is not in the table, such
// as a further Proton release. The name must arrive lower-cased, or the comparisons miss it.
bool is_steam_tool(std::string_view app_id, const std::string& lower_name) {
  if (std::find(kSteamToolAppIds.begin(), kSteamToolAppIds.end(), app_id) != kSteamToolAppIds.end()) return true;
  return lower_name.starts_with("proton") || lower_name.starts_with("steam linux runtime") ||
         lower_name.find("steamworks common") != std::string::npos;
}

// Adds one game for each manifest that passes the checks below. A failed check skips only that
// manifest, and a library whose steamapps folder cannot be listed is passed over.
void add_steam_entries(platform::Machine& machine, std::string_view image_origin, std::vector<GameInfo>& games) {
  const auto root = gamecfg::steam_install_path(machine);
  if (!root) return;
  platform::Files& files = machine.files();
  std::set<std::string> seen_app_ids;
  for (const std::string& library : steam_libraries(files, *root)) {
    const std::string steamapps = join(library, "steamapps");
    const auto listed = files.list(steamapps);
    if (!listed) continue;
    for (const platform::DirEntry& entry : *listed) {
      if (!to_lower(entry.name).starts_with("appmanifest_")) continue;
      const auto text = read_text(files, join(steamapps, entry.name));
      if (!text) continue;
      std::map<std::string, std::string> fields;
      // Keys are lower-cased so that "SizeOnDisk" is found as "sizeondisk". emplace keeps the
      // first value of a repeated key, so a later "name" cannot replace an earlier one.
      for (auto& [key, value] : parse_vdf(*text)) fields.emplace(to_lower(key), std::move(value));
      const auto app_id = fields.find("appid");
      const auto name = fields.find("name");
      const auto install_dir = fields.find("installdir");
      if (app_id == fields.end() || name == fields.end() || install_dir == fields.end()) continue;
      // The id becomes part of the game's id, the image address and the launch address, so only
      // digits are let through.
      if (!is_steam_app_id(app_id->second)) continue;
      if (is_steam_tool(app_id->second, to_lower(name->second))) continue;
      // The set spans all libraries, so an app id with manifests in two of them is listed at most
      // once.
      if (!seen_app_ids.insert(app_id->second).second) continue;
      // The value is joined below "common"; a separator, a drive or ".." in it would lead to a
      // folder elsewhere.
      if (!is_single_folder_name(install_dir->second)) continue;
      std::string folder = join(steamapps, "common\\" + install_dir->second);
      // A manifest alone does not prove an install: its folder must exist too.
      if (!path_exists(files, folder)) continue;

      GameInfo game;
      game.id = "steam:" + app_id->second;
      game.name = name->second;
      game.launcher = "steam";
      game.installDir = std::move(folder);
      if (const auto size = fields.find("sizeondisk"); size != fields.end()) {
        // A size that does not parse leaves sizeBytes empty, and the game is still listed.
        game.sizeBytes = parse_size_on_disk(size->second);
      }
      game.imageUrl = std::string(image_origin) + "/steam/apps/" + app_id->second + "/header.jpg";
      game.launchTarget = "steam://rungameid/" + app_id->second;
      games.push_back(std::move(game));
    }
  }
}

// ---- Epic ----------------------------------------------------------------------------------

void add_epic_entries(platform::Machine& machine, std::vector<GameInfo>& games) {
  const auto program_data = machine.env().var("PROGRAMDATA");
  if (!program_data) return;
  platform::Files& files = machine.files();
  const std::string folder = join(*program_data, "Epic\\EpicGamesLauncher\\Data\\Manifests");
  const auto listed = files.list(folder);
  if (!listed) return;
  for (const platform::DirEntry& entry : *listed) {
    // Comparing with an optional also rules out names that have no extension.
    if (winpath::extension(entry.name) != std::optional<std::string_view>("item")) continue;
    const auto text = read_text(files, join(folder, entry.name));
    if (!text) continue;
    const auto manifest = parse_epic_manifest(*text);
    // Manifests that do not parse, or whose install folder is gone, are skipped one by one.
    if (!manifest || !path_exists(files, manifest->InstallLocation)) continue;
    GameInfo game;
    game.id = "epic:" + manifest->AppName;
    game.name = manifest->DisplayName;
    game.launcher = "epic";
    game.installDir = manifest->InstallLocation;
    game.sizeBytes = manifest->InstallSize;
    game.launchTarget = epic_launch_target(*manifest);
    games.push_back(std::move(game));
  }
}

// ---- Fixed rules ---------------------------------------------------------------------------

struct Candidate {
  // Becomes "quorvel:" + key in the game's id, which find_game_profile compares with the profile
  // ids. It is a view, like launcher, so it must point to text that outlives the candidate; the
  // rules below pass literals.
  std::string_view key;
  std::string name;
  std::string_view launcher;
  std::string folder;
};

// The folder when `marker` (empty: the folder itself) exists in it.
std::optional<std::string> with_marker(platform::Files& files, std::optional<std::string> folder, std::string_view marker) {
  // Taking an optional lets a lookup be passed straight in: a folder that was not found stays not
  // found. The result is the folder itself, not the path of the marker.
  if (!folder) return std::nullopt;
  const std::string probe = marker.empty() ? *folder : join(*folder, marker);
  if (!path_exists(files, probe)) return std::nullopt;
  return folder;
}

// Only builds the path; whether it exists is for with_marker to test.
std::optional<std::string> env_folder(platform::Env& env, const char* variable, std::string_view tail) {
  const auto base = env.var(variable);
  if (!base) return std::nullopt;
  return join(*base, tail);
}

std::optional<std::string> tarkov_folder(platform::Registry& registry) {
  for (const char* root : {"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EscapeFromTarkov",
                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EscapeFromTarkov"}) {
    const auto location = registry_text(registry, RegistryHive::HKEY_LOCAL_MACHINE, root, "InstallLocation");
    // A blank location does not end the search: the other key is tried next, then the default
    // folder.
    if (location && !trim(*location).empty()) return std::string(trim(*location));
  }
  // This default is not tested here; the caller accepts it only if EscapeFromTarkov.exe is in it.
  return "C:\\Battlestate Games\\EFT";
}

std::optional<std::string> battlefield_folder(platform::Machine& machine) {
  for (const char* key : {"SOFTWARE\\EA Games\\Battlefield 6", "SOFTWARE\\WOW6432Node\\EA Games\\Battlefield 6"}) {
    if (auto dir = registry_text(machine.registry(), RegistryHive::HKEY_LOCAL_MACHINE, key, "Install Dir")) return dir;
  }
  // Used when neither key holds a text value. The caller then looks for bf6.exe in whichever
  // folder comes back.
  return env_folder(machine.env(), "ProgramFiles", "EA Games\\Battlefield 6");
}

std::optional<Candidate> bluestacks_candidate(platform::Machine& machine) {
  platform::Files& files = machine.files();
  const std::string data = machine.env().var("PROGRAMDATA").value_or("C:\\ProgramData");
  std::string_view folder_name;
  std::string_view emulator;
  // The configuration file tells which edition is present. BlueStacks is tested first, so when
  // both have one, only BlueStacks is listed.
  if (path_exists(files, join(data, "BlueStacks_nxt\\bluestacks.conf"))) {
    folder_name = "BlueStacks_nxt";
    emulator = "BlueStacks";
  } else if (path_exists(files, join(data, "BlueStacks_msi5\\bluestacks.conf"))) {
    folder_name = "BlueStacks_msi5";
    emulator = "MSI App Player";
  } else {
    return std::nullopt;
  }
  // The registry key carries the same name as the data folder. Without InstallDir the path is
  // built from that name, for example "C:\Program Files\BlueStacks_nxt".
  auto install = registry_text(machine.registry(), RegistryHive::HKEY_LOCAL_MACHINE,
                               "SOFTWARE\\" + std::string(folder_name), "InstallDir");
  if (!install) install = join(machine.env().var("ProgramFiles").value_or("C:\\Program Files"), folder_name);
  return Candidate{"freefire_bs", "Free Fire (" + std::string(emulator) + ")", "emulator", std::move(*install)};
}

std::optional<std::string> ldplayer_folder(platform::Files& files) {
  std::string folder = "C:\\LDPlayer\\LDPlayer9";
  // LDPlayer9 wins when both are installed. Otherwise the second folder is tried, and with_marker
  // gives none if dnplayer.exe is missing there as well.
  if (!path_exists(files, join(folder, "dnplayer.exe"))) folder = "C:\\LDPlayer\\LDPlayer14";
  return with_marker(files, folder, "dnplayer.exe");
}

std::vector<Candidate> fixed_rule_candidates(platform::Machine& machine) {
  platform::Files& files = machine.files();
  platform::Registry& registry = machine.registry();
  platform::Env& env = machine.env();
  std::vector<Candidate> out;
  // A rule whose folder was not found adds nothing, so each rule below can pass its lookup on
  // without a test of its own.
  const auto add = [&out](std::string_view key, std::string_view name, std::string_view launcher,
                          std::optional<std::string> folder) {
    if (folder) out.push_back({key, std::string(name), launcher, std::move(*folder)});
  };

  // The default folder stands in only when Riot's settings file gives no path. Whichever is used
  // must exist, as the empty marker tests the folder itself.
  add("valorant", "VALORANT", "riot",
      with_marker(files, riot_install_path(machine, "valorant.live").value_or("C:\\Riot Games\\VALORANT\\live"), ""));
  add("league", "League of Legends", "riot",
      with_marker(files, riot_install_path(machine, "league_of_legends.live").value_or("C:\\Riot Games\\League of Legends"),
                  ""));
  // The code is what find_uninstall_entry looks for after "--uid=" in the uninstall commands.
  add("cod", "Call of Duty", "battlenet", with_marker(files, find_uninstall_entry(registry, "auks"), ""));
  add("overwatch", "Overwatch", "battlenet", with_marker(files, find_uninstall_entry(registry, "prometheus"), ""));
  add("r6", "Rainbow Six Siege X", "ubisoft",
      with_marker(files,
                  registry_path_value(registry, RegistryHive::HKEY_LOCAL_MACHINE,
                                      "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\635", "InstallDir"),
                  ""));
  // The marker asks for options.txt, so a .minecraft folder without it is not listed.
  add("minecraft", "Minecraft: Java Edition", "other",
      with_marker(files, env_folder(env, "APPDATA", ".minecraft"), "options.txt"));
  add("roblox", "Roblox", "other", with_marker(files, env_folder(env, "LOCALAPPDATA", "Roblox\\Versions"), ""));
  add("fivem", "FiveM", "other", with_marker(files, env_folder(env, "LOCALAPPDATA", "FiveM"), "FiveM.exe"));
  add("bf6", "Battlefield 6", "ea", with_marker(files, battlefield_folder(machine), "bf6.exe"));
  add("tarkov", "Escape from Tarkov", "other", with_marker(files, tarkov_folder(registry), "EscapeFromTarkov.exe"));
  add("warframe", "Warframe", "other",
      with_marker(files, env_folder(env, "LOCALAPPDATA", "Warframe\\Downloaded\\Public"), ""));
  // Added without the helper because this candidate is already complete, with a name that depends
  // on the edition found.
  if (auto bluestacks = bluestacks_candidate(machine)) out.push_back(std::move(*bluestacks));
  add("freefire_ld", "Free Fire (LDPlayer)", "emulator", ldplayer_folder(files));
  return out;
}

// A candidate is dropped when a game already listed has its name (ignoring ASCII case) or
// resolves to its profile.
void merge_candidates(std::vector<Candidate> candidates, std::vector<GameInfo>& games) {
  for (Candidate& candidate : candidates) {
    // Built before the duplicate test because find_game_profile needs the finished id and name.
    GameInfo game = builtin_game_entry(candidate.key, candidate.name, candidate.launcher, candidate.folder);
    const gamecfg::GameProfile* profile = find_game_profile(game);
    // The list grows inside this loop, so a candidate is also compared with the candidates added
    // before it. The entry already listed stays, and a store's entry thereby keeps its size and
    // launch target.
    const bool duplicate = std::any_of(games.begin(), games.end(), [&](const GameInfo& listed) {
      return equals_ignore_ascii_case(listed.name, game.name) ||
             (profile != nullptr && find_game_profile(listed) == profile);
    });
    if (!duplicate) games.push_back(std::move(game));
  }
}

}  // namespace

bool is_steam_app_id(std::string_view text) {
  // all_of is true for an empty text, hence the separate test.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_single_folder_name(std::string_view text) {
  // A separator would name a nested path and a colon a drive, so "a\b" and "D:" are both refused.
  if (text.find_first_of("\\/:") != std::string_view::npos) return false;
  // Windows drops trailing dots and blanks from a name; one made only of them names the folder
  // above ("." and "..") or nothing.
  const std::size_t kept = text.find_last_not_of(". ");
  // ".." and ". ." have no other character and fail, while "Game." passes.
  return kept != std::string_view::npos;
}

std::optional<std::uint64_t> parse_size_on_disk(std::string_view text) {
  // One leading plus is accepted. "+" alone is then empty and gives none, and "++5" fails at its
  // second plus.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With 1844674407370955161 read so far, a next digit of
    // 5 gives exactly UINT64_MAX and passes; with 6 the limit drops to 1844674407370955160 and the
    // text is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string> riot_install_path(platform::Machine& machine, std::string_view product) {
  const auto program_data = machine.env().var("PROGRAMDATA");
  if (!program_data) return std::nullopt;
  const std::string p(product);
  // The product name appears twice in the path, as the folder and as the start of the file name.
  const auto text =
      read_text(machine.files(), join(*program_data, "Riot Games\\Metadata\\" + p + "\\" + p + ".product_settings.yaml"));
  if (!text) return std::nullopt;
  for (std::string_view line : split_lines(*text)) {
    // Only the first colon splits the line, since the path has one of its own:
    // product_install_full_path: "C:/Riot Games/VALORANT/live" gives C:\Riot Games\VALORANT\live
    // once the quotes are off and the slashes turned.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "product_install_full_path") continue;
    std::string_view value = trim(line.substr(colon + 1));
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    std::string path(value);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  return std::nullopt;
}

std::optional<std::string> find_uninstall_entry(platform::Registry& registry, std::string_view code) {
  // Searched in this order, so an entry for the whole machine wins over one of the current user.
  // The 64-bit and 32-bit views are separate keys.
  static constexpr std::pair<RegistryHive, std::string_view> kRoots[] = {
      {RegistryHive::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
      {RegistryHive::HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
      {RegistryHive::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
  };
  const std::string marker = "--uid=" + std::string(code);
  for (const auto& [hive, root] : kRoots) {
    auto key = registry.open_key(hive, root, platform::reg::KEY_READ);
    // A root that cannot be opened or listed is passed over, and the search goes on with the next.
    if (!key) continue;
    const auto names = (*key)->subkey_names();
    if (!names) continue;
    for (const std::string& name : *names) {
      const std::string subkey = std::string(root) + "\\" + name;
      const auto uninstall = registry_text(registry, hive, subkey, "UninstallString");
      if (!uninstall || uninstall->find(marker) == std::string::npos) continue;
      // A matching entry without an InstallLocation does not end the search; a later one may still
      // supply the folder.
      if (auto location = registry_text(registry, hive, subkey, "InstallLocation")) return location;
    }
  }
  return std::nullopt;
}

GameInfo builtin_game_entry(std::string_view key, std::string_view name, std::string_view launcher,
                            std::string_view folder) {
  GameInfo game;
  game.id = "quorvel:" + std::string(key);
  game.name = std::string(name);
  game.launcher = std::string(launcher);
  // The folder can come from the registry or the environment, so it is made valid UTF-8 before it
  // enters the game's record. Size, image and launch target stay empty, which is why launch_game
  // tells the user to open such a game from its own launcher.
  game.installDir = utf8_lossy(folder);
  return game;
}

std::vector<GameInfo> scan_games(platform::Machine& machine, std::string_view image_origin) {
  std::vector<GameInfo> games;
  add_steam_entries(machine, image_origin, games);
  add_epic_entries(machine, games);
  merge_candidates(fixed_rule_candidates(machine), games);
  // Set here for games of all sources, so the functions above leave both flags at false.
  for (GameInfo& game : games) {
    game.hasProfile = find_game_profile(game) != nullptr;
    game.canLaunch = !game.launchTarget.empty();
  }
  // game_order calls games equal when they share the profile flag and the lower-cased name; a
  // stable sort keeps those in the order the sources added them.
  std::stable_sort(games.begin(), games.end(), game_order);
  return games;
}

}  // namespace quorvel::gameopt
