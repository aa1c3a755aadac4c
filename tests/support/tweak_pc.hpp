#pragma once

// A simulated PC with the program's Store, for the tweak engines' tests: one call applies or
// reverts as the commands do, and `snapshot` is everything a tweak can change on the PC, so
// "the PC is as it was" is one comparison.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json.hpp"
#include "lib/guarded.hpp"
#include "lib/registry_reader.hpp"
#include "lib/state_store.hpp"
#include "platform/sim/sim_power.hpp"
#include "support/test_pc.hpp"
#include "tweaks/tweak_apply.hpp"
#include "tweaks/tweak_revert.hpp"
#include "tweaks/tweak_settings.hpp"

namespace quorvel::testing {

inline constexpr const char* kDataDir = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop";
inline constexpr const char* kStateFile = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop\\quorvel-state.json";
inline constexpr const char* kStateTemp = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop\\quorvel-state.tmp";
inline constexpr const char* kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
inline constexpr const char* kHighPerformance = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr const char* kWifiSetting = "12bbebe6-58d6-4636-95bb-3217ef867c1a";

// A Windows 11 desktop where the user has set a few of the tweaks' values by hand, none of
// them to the tweak's value: Game Mode off, scheduling explicitly off, background Store apps
// explicitly allowed, VRR optimization turned off, a mouse with its own thresholds, the
// filter keys on, Wi-Fi power saving low on mains and maximum on battery. It is on Wi-Fi.
inline nlohmann::json tweak_test_machine() {
  return nlohmann::json::parse(R"({
    "user": { "name": "Jogador", "admin": false, "elevation": "accept" },
    "power": {
      "plans": [
        { "guid": "381b4222-f694-41f0-9685-ff5bb260df2e", "name": "Equilibrado",
          "values": { "12bbebe6-58d6-4636-95bb-3217ef867c1a": { "ac": 1, "dc": 3 } } },
        { "guid": "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", "name": "Alto desempenho" }
      ],
      "active": "381b4222-f694-41f0-9685-ff5bb260df2e"
    },
    "registry": {
      "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": { "CurrentBuildNumber": "22631" },
      "HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0": { "ProcessorNameString": "AMD Ryzen 7 5800X 8-Core Processor" },
      "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers": { "HwSchMode": { "dword": 1 } },
      "HKCU\\Software\\Microsoft\\GameBar": { "AutoGameModeEnabled": { "dword": 0 } },
      "HKCU\\System\\GameConfigStore": { "GameDVR_Enabled": { "dword": 1 } },
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize": { "EnableTransparency": { "dword": 1 } },
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications": { "GlobalUserDisabled": { "dword": 0 } },
      "HKCU\\Software\\Microsoft\\DirectX\\UserGpuPreferences": { "DirectXUserGlobalSettings": "VRROptimizeEnable=0;" }
    },
    "input": { "mouse": [4, 12, 1], "sticky_keys": 478, "filter_keys": { "flags": 127 }, "toggle_keys": 62 },
    "processors": { "logical": 16, "cores": 8 },
    "gpus": [ { "name": "NVIDIA GeForce RTX 3070", "vendor_id": "0x10DE", "dedicated": "8 GiB",
                "hags": { "supported": true, "enabled": false } } ],
    "net": { "adapters": [ { "guid": "{6F2C9A41-0B7D-4E35-A8C6-D13E5F7B9A20}", "name": "Wi-Fi", "if_index": 9,
                             "if_type": 71, "up": true, "link_speed": 866700000,
                             "gateways": ["192.168.0.1"], "dns": ["192.168.0.1"] } ] }
  })");
}

inline nlohmann::json to_plain(const Json& value) { return nlohmann::json::parse(dump_compact(value)); }

inline std::string hive_name(platform::RegistryHive hive) {
  return hive == platform::RegistryHive::HKEY_CURRENT_USER ? "HKCU" : "HKLM";
}

// Everything a tweak changes: the registry values of the registry rows and the DirectX text
// (absent values are left out), the power plans by name with each one's Wi-Fi indexes and the
// active one, and the input settings.
inline nlohmann::json tweak_snapshot(platform::sim::SimMachine& pc) {
  nlohmann::json registry = nlohmann::json::object();
  const auto add = [&](platform::RegistryHive hive, std::string_view key, std::string_view name) {
    if (const auto value = read_registry_value(pc.registry(), hive, key, name)) {
      registry[hive_name(hive) + "\\" + std::string(key) + "\\" + std::string(name)] = to_plain(to_json(*value));
    }
  };
  for (const TweakDef& row : tweak_catalogue()) {
    std::span<const RegValueRule> rules;
    if (const auto* r = std::get_if<tweak_kind::Registry>(&row.kind)) rules = r->rules;
    if (const auto* g = std::get_if<tweak_kind::GpuScheduling>(&row.kind)) rules = g->rules;
    for (const RegValueRule& rule : rules) add(rule.hive, rule.key, rule.value_name);
  }
  add(platform::RegistryHive::HKEY_CURRENT_USER, kDxSettingsKey, kDxSettingsValue);

  platform::sim::SimPower power(pc);
  const auto state = power.state();
  nlohmann::json plans = nlohmann::json::object();
  std::string active;
  for (const auto& plan : state.plans) {
    const auto wifi = power.value(plan.guid, kWifiSetting);
    plans[plan.name] = wifi ? nlohmann::json::array({wifi->first, wifi->second}) : nlohmann::json();
    if (plan.guid == state.active) active = plan.name;
  }
  const auto input = pc.sim_input().state();
  return {{"registry", registry},
          {"power", {{"active", active}, {"plans", plans}}},
          {"mouse", input.mouse},
          {"sticky", input.sticky},
          {"filter",
           {input.filter.flags, input.filter.wait_msec, input.filter.delay_msec, input.filter.repeat_msec,
            input.filter.bounce_msec}},
          {"toggle", input.toggle}};
}

// A power plan backup with its GUIDs replaced by the plans' names, so rows can name them.
inline nlohmann::json plan_names_in(platform::sim::SimMachine& pc, nlohmann::json data) {
  if (!data.is_object()) return data;
  for (const auto& plan : platform::sim::SimPower(pc).state().plans) {
    for (const char* key : {"created", "prior"}) {
      if (data.contains(key) && data[key] == plan.guid) data[key] = plan.name;
    }
  }
  return data;
}

struct TweakPc {
  TestPc pc;
  Guarded<Store> store;

  explicit TweakPc(const nlohmann::json& machine = tweak_test_machine(), bool admin = false)
      : pc(machine, admin), store(open_store(*pc)) {}

  static Store open_store(platform::Machine& machine) {
    EXPECT_TRUE(machine.files().create_dir_all(kDataDir));
    return load_store(machine, kDataDir);
  }

  Result<TweakStatus> apply(std::string_view id, const ApplyStepHook& hook = {}) {
    auto held = store.lock();
    return apply_one_tweak(*pc, held, id, hook);
  }
  Result<TweakStatus> revert(std::string_view id) {
    auto held = store.lock();
    return revert_one_tweak(*pc, held, id);
  }
  RevertAllResult revert_all() {
    auto held = store.lock();
    return revert_all_tweaks(*pc, held);
  }

  nlohmann::json snapshot() const { return tweak_snapshot(*pc); }
  std::size_t prompts() const { return pc->sim_shell().elevation_requests().size(); }

  // The backups of the state file as {key: data}; null when there is no state file.
  nlohmann::json saved_backups() const {
    const auto text = pc->files().read(kStateFile);
    if (!text) return nullptr;
    const auto saved = parse_store(*text);
    EXPECT_TRUE(saved) << *text;
    nlohmann::json out = nlohmann::json::object();
    if (saved) {
      for (const auto& [key, backup] : saved->backups) out[key] = backup.data;
    }
    return out;
  }
  // Stores a backup as if an earlier apply had left it, saved.
  void put_backup(const std::string& id, const nlohmann::json& data) {
    auto held = store.lock();
    held->backups[id] = Backup{1700000000, data};
    EXPECT_TRUE(save_store(pc->files(), *held));
  }
};

}  // namespace quorvel::testing
