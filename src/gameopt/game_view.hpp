#pragma once

// Everything the game panel shows about one game: its profile, the configuration files found
// and each setting's current and recommended value, whether the optimization is applied or has
// drifted, the advice, the executables and their GPU pin, whether it runs, and its latency
// hints. Reads only.

#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "gamecfg/game_profile.hpp"
#include "gameopt/game_info.hpp"
#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "platform/machine.hpp"

namespace quorvel::gameopt {

// One profile setting against the game's file.
struct ConfigEdit {
  std::string label;
  std::string key;
  std::optional<std::string> current;  // none when the key is absent
  std::string recommended;             // placeholders filled
  bool matches = false;

  bool operator==(const ConfigEdit&) const = default;
};

// Where the game limits its frame rate and which latency features it offers.
struct GameLatencyHints {
  bool reflex = false;
  bool antiLag2 = false;
  std::optional<std::string> capMenu;
  bool capFixedValues = false;
  std::optional<std::string> capLaunch;  // with "{}" where the cap goes
  bool capAuto = false;                  // an apply can write the cap into an Ini file
  std::optional<std::string> capCurrent;

  bool operator==(const GameLatencyHints&) const = default;
};

struct GameOptimization {
  std::string gameId;
  std::optional<std::string> profile;
  bool readOnly = false;
  std::uint32_t filesFound = 0;
  std::vector<ConfigEdit> edits;
  bool applied = false;
  std::vector<std::string> tips;
  std::optional<std::string> launchOptions;
  std::vector<std::string> exes;
  bool gpuDedicated = false;
  bool running = false;
  std::optional<GameLatencyHints> latency;
  std::uint32_t drift = 0;
  bool driftDismissed = false;
  std::vector<gamecfg::MenuSetting> menu;  // values with placeholders filled

  bool operator==(const GameOptimization&) const = default;
};

[[nodiscard]] Json to_json(const ConfigEdit& edit);
[[nodiscard]] Json to_json(const GameLatencyHints& hints);
// {"gameId", "profile", "readOnly", "filesFound", "edits", "applied", "tips", "launchOptions",
//  "exes", "gpuDedicated", "running", "latency", "drift", "driftDismissed", "menu"}.
[[nodiscard]] Json to_json(const GameOptimization& view);

// The view of one game, read afresh (folder walk, files, registry, a process snapshot); the
// defaults for a game without profile. The caller holds the Store's lock. Never fails.
[[nodiscard]] GameOptimization build_game_optimization_view(platform::Machine& machine,
                                                            const Guarded<Store>::Lock& store, const GameInfo& game);

}  // namespace quorvel::gameopt
