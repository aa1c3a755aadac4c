/*
 * Gathers what the panel shows about one game and writes it as JSON. The builder looks up the
 * game's profile, collects its configuration files once, and feeds those same matches and the
 * checks made from them to the edits, the frame-cap reading and the drift comparison. The Store is
 * only read, under the lock the caller already holds. The overload for the whole view calls the
 * ones for edits and latency, and absent optionals become null, so the set of keys stays the same
 * for every game.
 */
#include "gameopt/game_view.hpp"

#include "gamecfg/config_files.hpp"
#include "gamecfg/placeholders.hpp"
#include "gameopt/game_configs.hpp"
#include "gameopt/game_drift.hpp"
#include "gameopt/game_gpu.hpp"
#include "gameopt/game_index.hpp"

namespace quorvel::gameopt {
namespace {

// Null means "no value", while an empty string stays an empty string, so a reader can tell an
// absent key from a blank one.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json text_list(const std::vector<std::string>& texts) {
  Json out = Json::array();
  for (const std::string& text : texts) out.push_back(text);
  return out;
}

}  // namespace

Json to_json(const ConfigEdit& edit) {
  Json out = Json::object();
  out["label"] = edit.label;
  out["key"] = edit.key;
  out["current"] = optional_text(edit.current);
  out["recommended"] = edit.recommended;
  out["matches"] = edit.matches;
  return out;
}

Json to_json(const GameLatencyHints& hints) {
  Json out = Json::object();
  out["reflex"] = hints.reflex;
  out["antiLag2"] = hints.antiLag2;
  out["capMenu"] = optional_text(hints.capMenu);
  out["capFixedValues"] = hints.capFixedValues;
  out["capLaunch"] = optional_text(hints.capLaunch);
  out["capAuto"] = hints.capAuto;
  out["capCurrent"] = optional_text(hints.capCurrent);
  return out;
}

Json to_json(const GameOptimization& view) {
  // Starting from an explicit array makes a game without edits give an empty list instead of null.
  Json edits = Json::array();
  for (const ConfigEdit& edit : view.edits) edits.push_back(to_json(edit));
  Json menu = Json::array();
  for (const gamecfg::MenuSetting& step : view.menu) {
    Json item = Json::object();
    item["label"] = step.label;
    item["value"] = step.value;
    menu.push_back(std::move(item));
  }
  Json out = Json::object();
  out["gameId"] = view.gameId;
  out["profile"] = optional_text(view.profile);
  out["readOnly"] = view.readOnly;
  out["filesFound"] = view.filesFound;
  out["edits"] = std::move(edits);
  out["applied"] = view.applied;
  out["tips"] = text_list(view.tips);
  out["launchOptions"] = optional_text(view.launchOptions);
  out["exes"] = text_list(view.exes);
  out["gpuDedicated"] = view.gpuDedicated;
  out["running"] = view.running;
  out["latency"] = view.latency ? to_json(*view.latency) : Json(nullptr);
  out["drift"] = view.drift;
  out["driftDismissed"] = view.driftDismissed;
  out["menu"] = std::move(menu);
  return out;
}

GameOptimization build_game_optimization_view(platform::Machine& machine, const Guarded<Store>::Lock& store,
                                              const GameInfo& game) {
  GameOptimization view;
  view.gameId = game.id;
  const gamecfg::GameProfile* profile = find_game_profile(game);
  // Without a profile only gameId is filled; the files, the registry and the Store are not
  // consulted.
  if (profile == nullptr) return view;

  const gamecfg::HardwareFacts& facts = gamecfg::hardware_facts(machine.system_info());
  platform::Files& files = machine.files();
  const auto matches = gamecfg::collect_profile_files(machine, profile->files, game.installDir);
  const auto checks = gamecfg::compare_profile_files(files, matches, facts);
  for (const gamecfg::SettingCheck& check : checks) {
    // The initialiser is positional, in ConfigEdit's order (label, key, current, recommended,
    // matches); swapping two of the strings would still compile.
    view.edits.push_back({check.label, check.key, check.current, check.wanted, check.equal});
  }
  for (const gamecfg::MenuSetting& step : profile->menu) {
    view.menu.push_back({step.label, gamecfg::fill_placeholders(step.value, facts)});
  }
  view.exes = find_game_exes(files, profile->exe_names, game.installDir);
  view.profile = profile->id;
  view.readOnly = profile->read_only;
  view.filesFound = static_cast<std::uint32_t>(matches.size());
  // Applied means that a backup is stored under this game's key, whatever the files hold now;
  // later changes show up as drift instead.
  view.applied = store->backups.contains(game_backup_key(game.id));
  view.tips = profile->tips;
  view.launchOptions = profile->launch_options;
  // Needs view.exes, so it must come after the executable search; the running test goes by the
  // profile's names and does not depend on that search.
  view.gpuDedicated = gpu_pinned(machine.registry(), view.exes);
  view.running = game_running(machine.processes(), profile->exe_names);

  const gamecfg::FpsLimitHint hint = gamecfg::fps_limit_hint(profile->id);
  std::optional<gamecfg::FpsCapReading> reading;
  // A read-only profile skips this block, so drift stays 0, driftDismissed stays false and capAuto
  // below comes out false.
  if (!profile->read_only) {
    reading = gamecfg::read_fps_cap(files, profile->id, matches);
    const auto entries = diff_applied_values(*store, game.id, checks, reading);
    view.drift = static_cast<std::uint32_t>(entries.size());
    const auto kept = store->drift_ok.find(game.id);
    // A dismissal counts only while the stored signature equals the current one, so drift with
    // another signature shows again. With no entries it is false even if an old signature is still
    // stored.
    view.driftDismissed =
        !entries.empty() && kept != store->drift_ok.end() && kept->second == join_drift_signature(entries);
  }
  if (!profile->id.starts_with("freefire")) {
    // Also positional. capAuto needs only a reading, while capCurrent can still be empty when that
    // reading holds no current value.
    view.latency = GameLatencyHints{hint.reflex,          hint.anti_lag2, hint.cap_menu,
                                    hint.cap_fixed_values, hint.launch_template, reading.has_value(),
                                    reading ? reading->current : std::nullopt};
  }
  return view;
}

}  // namespace quorvel::gameopt
