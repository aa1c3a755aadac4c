#pragma once

// The persisted state, "quorvel-state.json" in the data folder: everything the program changed
// on the PC (so that it can be undone, also after a crash), the user's settings and the game
// sessions. Read once at start-up; from then on the in-memory Store is the truth, and every
// change to it is followed at once by `save_store`, by a caller that still holds
// `AppState.store`.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "lib/settings.hpp"
#include "platform/files.hpp"
#include "lib/session_summary.hpp"
#include "platform/machine.hpp"

namespace quorvel {

inline constexpr std::string_view kStateFileName = "quorvel-state.json";
// A state file that could not be used is kept beside it under this prefix, the UTC time it was
// set aside ("20250131-235959") and ".json"; the newest few are kept.
inline constexpr std::string_view kRejectedStatePrefix = "quorvel-state.rejected-";
inline constexpr std::size_t kKeptRejectedStates = 5;

// One undo record: when the backup was taken, and what its writer needs to undo the change
// (any JSON, null included; objects inside it keep their keys in ascending order).
struct Backup {
  std::uint64_t applied_at = 0;  // Unix seconds
  SortedJson data;
  // The members of an object `data` that the state file gives more than once (`data` holds the
  // later value). A record to which such a repetition makes it unreadable must still see it
  // after a save: the writer gives such a member twice again.
  std::set<std::string> repeated = {};

  bool operator==(const Backup&) const = default;
};

// A process a game session changed (froze, or put in efficiency mode), recorded before the
// change so that the next start can undo it after a crash. The executable is recorded with the
// id because an id is given to another process once the first one ends (after a restart,
// certainly): the next start touches the process only while it still runs that executable.
// Written {"pid": n, "exe": "name.exe"}; a bare number (files of earlier versions) reads with
// no executable, and such an entry is never touched.
struct PendingProcess {
  std::uint32_t pid = 0;
  std::string exe;  // the executable's file name as the snapshot reports it; empty: unknown

  bool operator==(const PendingProcess&) const = default;
};

struct Store {
  // Keyed by tweak id, "net:dns" or "game:" and a game id. A key here means the thing it
  // names was changed by this program and not yet reverted.
  std::map<std::string, Backup> backups;
  Settings settings;
  std::vector<SessionSummary> sessions;       // newest first, at most 100
  std::vector<PendingProcess> pending_resume;  // processes a running session froze
  std::vector<PendingProcess> pending_eco;     // processes a running session put in efficiency mode
  std::map<std::string, std::uint32_t> game_caps;  // game id -> FPS cap
  std::map<std::string, std::string> drift_ok;     // game id -> dismissed drift signature
  std::string path;  // the state file; kept in memory only

  bool operator==(const Store&) const = default;
};

[[nodiscard]] Store default_store();

// The state file of the data folder; `path` is set either way. A missing file gives the default
// Store. So does a file that cannot be read or is invalid in any way, but that file is first
// set aside (renamed, else copied) as kRejectedStatePrefix + time + ".json", so the next save
// cannot overwrite the undo records it may hold, and one crash-log line says so. At most
// kKeptRejectedStates such files are kept; older ones are deleted.
[[nodiscard]] Store load_store(platform::Machine& machine, std::string_view data_dir);

// Writes the whole Store to the ".tmp" twin of its file, flushed to disk, and renames it over
// the file. On failure answers "Não foi possível salvar o estado: " and the system's message,
// and the file on disk is as it was. Does not change the Store.
[[nodiscard]] Status save_store(platform::Files& files, const Store& store);

// The file's text for a Store (seven keys, two-space indent, no final line break), and the
// strict reading of such a text (none for any defect).
[[nodiscard]] std::string render_store(const Store& store);
[[nodiscard]] std::optional<Store> parse_store(std::string_view text);

[[nodiscard]] Json to_json(const Backup& backup);
[[nodiscard]] Json to_json(const PendingProcess& process);
[[nodiscard]] Backup read_backup(const Json& value);

}  // namespace quorvel
