#pragma once

// Drift: the values of an applied optimization that no longer hold, because the game (its
// menu, a cloud sync, an update) rewrote its own configuration files. The user may keep the
// new values: dismissing remembers the exact drifted state ("drift_ok"), so the same drift is
// not reported again while any further change is.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "gamecfg/config_files.hpp"
#include "gamecfg/config_reader.hpp"
#include "gameopt/game_info.hpp"
#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "platform/machine.hpp"

namespace quorvel::gameopt {

// One value that drifted: the setting's pt-BR label ("Limite de FPS" for the cap) and
// "key=value now in the file" (nothing after "=" when the key is gone).
struct DriftEntry {
  std::string label;
  std::string text;

  bool operator==(const DriftEntry&) const = default;
};

// The drifted settings of one optimized game, as the interface and the "game-drift" event
// carry them.
struct GameDrift {
  std::string gameId;
  std::string game;
  std::vector<std::string> labels;  // in the profile's order
  bool dismissed = false;           // the user already kept exactly this drift

  bool operator==(const GameDrift&) const = default;
};

// {"gameId", "game", "labels", "dismissed"}.
[[nodiscard]] Json to_json(const GameDrift& drift);

// The drifted values of a game with an applied optimization (none without its "game:" entry):
// every check that is not equal, then the FPS cap when one is remembered and the file's cap
// key holds another number.
[[nodiscard]] std::vector<DriftEntry> diff_applied_values(const Store& store, std::string_view game_id,
                                                          std::span<const gamecfg::SettingCheck> checks,
                                                          const std::optional<gamecfg::FpsCapReading>& cap);

// The entries' texts sorted bytewise and joined with ";": one drifted state, whatever the
// order the values were found in.
[[nodiscard]] std::string join_drift_signature(std::span<const DriftEntry> entries);

// The game's drift, or none when it is not optimized, has no editable profile or nothing
// drifted. Reads the game's files; the caller holds the Store's lock.
[[nodiscard]] std::optional<GameDrift> check_game_drift(platform::Machine& machine, const Guarded<Store>::Lock& store,
                                                        const GameInfo& game);

// Keeps the game's current drift: its signature goes into drift_ok (the empty text when nothing
// drifted) and the Store is saved. Error: "Este jogo ainda não tem perfil no Quorvel." for a
// game without profile, or the save's.
[[nodiscard]] Status dismiss_game_drift_state(platform::Machine& machine, const Guarded<Store>::Lock& store,
                                              const GameInfo& game);

}  // namespace quorvel::gameopt
