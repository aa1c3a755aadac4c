#pragma once

// Applying a game's built-in profile to its own configuration files, and undoing it. Before a
// file is edited for the first time its text is copied into the data folder
// ("game-backups\<game>\<n>-<name>.bak") and the list of copies is kept in the Store under
// "game:" + the game's id, so that revert works across restarts and crashes.
//
// Every function that takes the Store's lock guard runs with `AppState.store` held by its
// caller, through every file read, copy, edit and write and every save.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "gameopt/game_info.hpp"
#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "platform/machine.hpp"

namespace quorvel::gameopt {

// One configuration file of an optimized game and its copy from before the optimization.
struct FileBackup {
  std::string path;    // the game's configuration file
  std::string backup;  // its copy under the backup folder

  bool operator==(const FileBackup&) const = default;
};

// {"backup", "path"}: the order the state file keeps an entry's objects in.
[[nodiscard]] SortedJson to_json(const FileBackup& file);

// A "game:" entry's data: a list of {"backup", "path"} objects (either key order). None when it
// is anything else, so that a damaged entry is never taken for an empty one.
[[nodiscard]] std::optional<std::vector<FileBackup>> read_file_backups(const SortedJson& data);

// "game:" + the game's id: its entry in the Store's backups.
[[nodiscard]] std::string game_backup_key(std::string_view game_id);

// The game's folder under the backup root: its id with every character that is not an ASCII
// letter, digit or "-" turned into one "_".
[[nodiscard]] std::string game_backup_folder(std::string_view backup_root, std::string_view game_id);

// The lowest and highest FPS cap an apply writes and remembers.
inline constexpr std::uint32_t kMinFpsCap = 30;
inline constexpr std::uint32_t kMaxFpsCap = 1000;

// Whether one of the executable names runs now (a fresh snapshot; names compared after Unicode
// lower-casing). An empty list never runs.
[[nodiscard]] bool game_running(platform::Processes& processes, std::span<const std::string> exe_names);

// Replaces a configuration file's content with `text`, also when the file is read-only (the
// flag is taken off for the write and put back afterwards). A file that does not exist is never
// made: a game that finds no file writes its own defaults, and a made one would stand where the
// game no longer looks. Errors: the system's message alone when the attributes cannot be read
// (a missing file included) or changed, "Não consegui salvar PATH: " and the system's message
// when the write fails.
[[nodiscard]] Status write_config_file(platform::Files& files, std::string_view path, std::string_view text);

// Writes the profile's wanted values into every configuration file found for the game, with
// the FPS cap when it is within 30..1000 and the profile keeps its cap in an Ini key; answers
// how many files changed. Every file about to be edited is read and, when no entry of the
// Store already holds a copy of it (this game's or another id's that resolves to the same
// file), copied, and the entry is saved before the first edit, after the folders the
// profile's path macros stand for now are added to "folders.json" in the game's backup folder
// (so that a revert still knows the files where they were found after Documents, Saved Games
// or Steam moved). The cap is remembered in
// `game_caps` (or forgotten when it does not count) and a dismissed drift is forgotten once
// every file went through.
[[nodiscard]] Result<std::uint32_t> apply_game_configs(platform::Machine& machine, const Guarded<Store>::Lock& store,
                                                       std::string_view backup_root, const GameInfo& game,
                                                       std::optional<std::uint32_t> cap);

// Puts every file of the game's entry back from its copy, and removes the entry, its cap and
// its dismissed drift. A copy goes to the file the record names, or, when that file is gone, to
// the same file under the folders the game's paths stand for today (Documents moved along with
// its files); when neither exists, the system's message for the recorded file is the answer and
// the entry stays (files restored before it stay restored). Nothing is written when the entry
// names a file that is not one of the game's configuration files (with the folders of now or
// of an apply that took copies) or a copy outside the backup root: such an entry is removed
// only when none of the program's copies it names exists. A copy that no longer exists ends
// the entry after the other files are restored. A game without an entry succeeds at once.
[[nodiscard]] Status revert_game_configs(platform::Machine& machine, const Guarded<Store>::Lock& store,
                                         std::string_view backup_root, const GameInfo& game);

}  // namespace quorvel::gameopt
