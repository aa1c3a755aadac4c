#pragma once

// A profile's configuration files on this PC: its path templates turned into the files that
// exist, and those files compared with the profile's wanted values. Read-only: nothing here
// creates, changes or caches anything on disk.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamecfg/config_format.hpp"
#include "gamecfg/config_reader.hpp"
#include "gamecfg/game_profile.hpp"
#include "gamecfg/placeholders.hpp"
#include "platform/machine.hpp"

namespace quorvel::gamecfg {

// One existing file of a profile, with the format and settings of the profile file it came from
// (a view into the constant profile table).
struct ProfileFileMatch {
  std::string path;
  ConfigFormat format = ConfigFormat::Ini;
  std::span<const ProfileSetting> settings;
};

// The folder a shell-folder value of the current user names ("Personal" is the Documents
// folder): its text with "%USERPROFILE%" expanded (no other variable), or, when the value is
// absent or not text, the user's profile folder with `fallback` appended.
[[nodiscard]] std::string user_shell_folder(platform::Machine& machine, std::string_view value_name,
                                            std::string_view fallback);

// The existing regular files a path template stands for. The macros %INSTALL% (the game's
// folder), %LOCALAPPDATA%, %APPDATA%, %USERPROFILE%, %PROGRAMDATA%, %DOCUMENTS%, %SAVEDGAMES%
// and %STEAM% are replaced (one that cannot be resolved stays, so the path matches nothing); a
// component that is exactly "*" stands for every sub-folder at that level, in listing order.
[[nodiscard]] std::vector<std::string> expand_path_template(platform::Machine& machine, std::string_view path_template,
                                                            std::string_view install_dir);

// What the path macros of a template stand for: macro name without its percent signs
// ("DOCUMENTS") -> folder. A macro that cannot be resolved has no entry.
using PathMacros = std::map<std::string, std::string>;

// The folders the template's macros stand for on this PC now.
[[nodiscard]] PathMacros path_macros(platform::Machine& machine, std::string_view path_template,
                                     std::string_view install_dir);

// The template with its macros replaced as `expand_path_template` replaces them, before any
// folder is looked at: with the folders of `macros`, or with those of this PC now.
[[nodiscard]] std::string expand_path_macros(const PathMacros& macros, std::string_view path_template);
[[nodiscard]] std::string expand_path_macros(platform::Machine& machine, std::string_view path_template,
                                             std::string_view install_dir);

// Whether `path` is one of the files the template can stand for, whether or not it exists now:
// the same components after the macros are replaced (ignoring case; a "*" component stands for
// any one name), and no "." or ".." component; both absolute, so a macro that cannot be
// resolved matches nothing. Empty components are ignored on both sides, as the template walk
// ignores them.
[[nodiscard]] bool path_matches_template(platform::Machine& machine, std::string_view path_template,
                                         std::string_view install_dir, std::string_view path);
// The same, with the macros standing for the folders of `macros` (as they were at some earlier
// time, say).
[[nodiscard]] bool path_matches_template(const PathMacros& macros, std::string_view path_template,
                                         std::string_view path);

// The file `path` names with the folders of `earlier`, moved to the folders of `now`: the
// template expanded with `now`, each "*" component taking the name it had in `path`. None when
// `path` is not one of the files the template stands for with `earlier`, or when the folders of
// `now` leave the template relative.
[[nodiscard]] std::optional<std::string> path_with_folders(const PathMacros& earlier, const PathMacros& now,
                                                           std::string_view path_template, std::string_view path);

// For each of the profile's files in table order, one match per existing file it stands for.
[[nodiscard]] std::vector<ProfileFileMatch> collect_profile_files(platform::Machine& machine,
                                                                  std::span<const ProfileFile> files,
                                                                  std::string_view install_dir);

// A configuration file's whole text; a file that cannot be read or is not valid UTF-8 reads as
// empty text.
[[nodiscard]] std::string read_config_file(platform::Files& files, std::string_view path);

// Where a game keeps its frame-rate cap among its Ini files, and the value there now.
struct FpsCapReading {
  std::string qualified_key;  // "Section/Key" as the file writes them
  std::optional<std::string> current;
};

// The first Ini match that holds the profile's cap key (its frame-rate hint's config_key) in a
// named section; none for a profile without such a key or when no file holds it.
[[nodiscard]] std::optional<FpsCapReading> read_fps_cap(platform::Files& files, std::string_view profile_id,
                                                        std::span<const ProfileFileMatch> matches);

// Every setting that applies to its file, compared with the file's current value, in match
// order and then table order; a key already compared in an earlier file is not compared again.
[[nodiscard]] std::vector<SettingCheck> compare_profile_files(platform::Files& files,
                                                              std::span<const ProfileFileMatch> matches,
                                                              const HardwareFacts& facts);

}  // namespace quorvel::gamecfg
