/*
 * Re-reads a game's configuration files, compares them with its profile and turns the differences
 * into labels for the user and a signature for the Store. Checking and dismissing share the same
 * reading and comparison, so the signature that dismissing puts in drift_ok is the one a later
 * check computes while the files stay as they are. Both work on the Store through a lock the
 * caller already holds, and the game's backup entry decides whether differences count as drift at
 * all.
 */
#include "gameopt/game_drift.hpp"

#include <algorithm>

#include "gamecfg/placeholders.hpp"
#include "gameopt/game_configs.hpp"
#include "gameopt/game_index.hpp"

namespace quorvel::gameopt {
namespace {

struct ProfileReading {
  std::vector<gamecfg::SettingCheck> checks;
  std::optional<gamecfg::FpsCapReading> cap;
};

ProfileReading read_profile_files(platform::Machine& machine, const gamecfg::GameProfile& profile,
                                  const GameInfo& game) {
  // The files are collected once and serve both readings, so the checks and the cap describe the
  // same set of files.
  const auto matches = gamecfg::collect_profile_files(machine, profile.files, game.installDir);
  ProfileReading reading;
  reading.checks =
      gamecfg::compare_profile_files(machine.files(), matches, gamecfg::hardware_facts(machine.system_info()));
  reading.cap = gamecfg::read_fps_cap(machine.files(), profile.id, matches);
  return reading;
}

}  // namespace

Json to_json(const GameDrift& drift) {
  Json labels = Json::array();
  for (const std::string& label : drift.labels) labels.push_back(label);
  Json out = Json::object();
  out["gameId"] = drift.gameId;
  out["game"] = drift.game;
  out["labels"] = std::move(labels);
  out["dismissed"] = drift.dismissed;
  return out;
}

std::vector<DriftEntry> diff_applied_values(const Store& store, std::string_view game_id,
                                            std::span<const gamecfg::SettingCheck> checks,
                                            const std::optional<gamecfg::FpsCapReading>& cap) {
  std::vector<DriftEntry> entries;
  // Without a backup entry no optimization is in force, so values that differ from the profile are
  // not drift.
  if (!store.backups.contains(game_backup_key(game_id))) return entries;
  for (const gamecfg::SettingCheck& check : checks) {
    if (!check.equal) entries.push_back({check.label, check.key + "=" + check.current.value_or("")});
  }
  const auto stored = store.game_caps.find(std::string(game_id));
  // The cap takes part only when the Store remembers one and the files gave a reading. The
  // remembered number is turned into text first, so 144 is compared as "144".
  if (stored != store.game_caps.end() && cap &&
      !gamecfg::config_values_equal(cap->current, std::to_string(stored->second))) {
    entries.push_back({"Limite de FPS", cap->qualified_key + "=" + cap->current.value_or("")});
  }
  return entries;
}

std::string join_drift_signature(std::span<const DriftEntry> entries) {
  std::vector<std::string> texts;
  for (const DriftEntry& entry : entries) texts.push_back(entry.text);
  // Sorting makes the text independent of the order of the entries: "b=2" and "a=1" give "a=1;b=2"
  // either way round.
  std::sort(texts.begin(), texts.end());
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back(';');
    out += texts[i];
  }
  return out;
}

std::optional<GameDrift> check_game_drift(platform::Machine& machine, const Guarded<Store>::Lock& store,
                                          const GameInfo& game) {
  // Tested before the files are read, so a game without an applied optimization costs no disk
  // access.
  if (!store->backups.contains(game_backup_key(game.id))) return std::nullopt;
  const gamecfg::GameProfile* profile = find_game_profile(game);
  if (profile == nullptr || profile->read_only) return std::nullopt;
  const ProfileReading reading = read_profile_files(machine, *profile, game);
  const auto entries = diff_applied_values(*store, game.id, reading.checks, reading.cap);
  if (entries.empty()) return std::nullopt;
  GameDrift drift{game.id, game.name, {}, false};
  for (const DriftEntry& entry : entries) drift.labels.push_back(entry.label);
  const auto kept = store->drift_ok.find(game.id);
  // The whole text must match. If "a=1" was kept and b has since drifted too, the signature is now
  // "a=1;b=2" and the drift counts as new.
  drift.dismissed = kept != store->drift_ok.end() && kept->second == join_drift_signature(entries);
  return drift;
}

Status dismiss_game_drift_state(platform::Machine& machine, const Guarded<Store>::Lock& store, const GameInfo& game) {
  const gamecfg::GameProfile* profile = find_game_profile(game);
  if (profile == nullptr) return fail("Este jogo ainda não tem perfil no Quorvel.");
  const ProfileReading reading = read_profile_files(machine, *profile, game);
  const auto entries = diff_applied_values(*store, game.id, reading.checks, reading.cap);
  // Replaces the signature kept earlier, so one accepted state is remembered per game.
  store->drift_ok[game.id] = join_drift_signature(entries);
  return save_store(machine.files(), *store);
}

}  // namespace quorvel::gameopt
