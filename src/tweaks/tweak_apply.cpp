#include "tweaks/tweak_apply.hpp"

#include <optional>
#include <vector>

#include "common/overloaded.hpp"
#include "platform/clock.hpp"
#include "power/powercfg.hpp"
#include "tweaks/tweak_probe.hpp"
#include "tweaks/tweak_settings.hpp"
#include "tweaks/wifi_power.hpp"

namespace quorvel {
namespace {

constexpr const char* kNotAvailable = "Esta otimização não está disponível neste PC.";
constexpr const char* kWifiUnreadable = "Não foi possível ler o ajuste de energia do Wi-Fi.";

std::vector<RegistryWrite> wanted_writes(std::span<const RegValueRule> rules) {
  std::vector<RegistryWrite> writes;
  for (const RegValueRule& rule : rules) {
    RegistryWrite& w = writes.emplace_back();
    w.rule = &rule;
    w.value = RegData::dword(rule.wanted);
  }
  return writes;
}

// The setting as it is now, as the kind's backup data; reads only.
Result<SortedJson> read_backup_data(platform::Machine& machine, const TweakDef& row) {
  return std::visit(
      Overloaded{
          [&](const tweak_kind::Registry& kind) -> Result<SortedJson> {
            return read_registry_backup(machine.registry(), kind.rules);
          },
          [&](const tweak_kind::GpuScheduling& kind) -> Result<SortedJson> {
            return read_registry_backup(machine.registry(), kind.rules);
          },
          [&](const tweak_kind::PerformancePlan&) -> Result<SortedJson> {
            auto prior = active_power_plan(machine);
            if (!prior) return tl::unexpected(prior.error());
            // "created" is filled in once this apply has made the program's plan.
            return SortedJson{{"created", nullptr}, {"prior", *prior}};
          },
          [&](const tweak_kind::MouseAcceleration&) -> Result<SortedJson> {
            auto params = read_mouse_params(machine.displays());
            if (!params) return tl::unexpected(params.error());
            return SortedJson::array({(*params)[0], (*params)[1], (*params)[2]});
          },
          [&](const tweak_kind::AccessibilityHotkeys&) -> Result<SortedJson> {
            auto flags = read_accessibility_hotkeys(machine.displays());
            if (!flags) return tl::unexpected(flags.error());
            return to_backup_json(*flags);
          },
          [&](const tweak_kind::DirectXUserSetting& kind) -> Result<SortedJson> {
            const auto old = read_dx_user_setting_to_restore(machine.registry(), kind.dx_key);
            if (!old) return tl::unexpected(old.error());
            return *old ? SortedJson(**old) : SortedJson(nullptr);
          },
          [&](const tweak_kind::WifiPowerSaving&) -> Result<SortedJson> {
            const auto mode = read_power_setting(machine, kWifiSubgroup, kWifiPowerSavingMode);
            if (!mode) return fail(kWifiUnreadable);
            return SortedJson::array({mode->first, mode->second});
          },
      },
      row.kind);
}

// The tweak's entry of `backups` while an apply runs: the record it stores, and the one it
// replaced, which comes back when the apply fails.
class BackupEntry {
 public:
  BackupEntry(platform::Machine& machine, Store& store, std::string id)
      : machine_(machine), store_(store), id_(std::move(id)) {
    if (const auto it = store_.backups.find(id_); it != store_.backups.end()) earlier_ = it->second;
  }

  // Stores the record and saves the Store; when the save fails, the entry is put back as it was.
  Status store(Backup backup) {
    store_.backups[id_] = std::move(backup);
    if (auto saved = save_store(machine_.files(), store_); !saved) {
      restore();
      return saved;
    }
    return {};
  }

  // Adds what the change made to the stored record and saves it again.
  Status amend(const char* key, SortedJson value) {
    store_.backups[id_].data[key] = std::move(value);
    return save_store(machine_.files(), store_);
  }

  // The apply failed: the earlier entry (or none) returns, saved when possible. A failed save
  // here leaves the new record in the file, whose revert puts back what was read before the
  // change, so it is not reported over the apply's own error.
  void abandon() {
    restore();
    (void)save_store(machine_.files(), store_);
  }

 private:
  platform::Machine& machine_;
  Store& store_;
  std::string id_;
  std::optional<Backup> earlier_;

  void restore() {
    if (earlier_) {
      store_.backups[id_] = *earlier_;
    } else {
      store_.backups.erase(id_);
    }
  }
};

Status change_power_plan(platform::Machine& machine, BackupEntry& entry) {
  auto plan = create_performance_plan(machine);
  if (!plan) return tl::unexpected(plan.error());
  if (plan->created) {
    // The plan made here is recorded before it becomes active, so a revert removes it; when
    // that cannot be saved, the plan goes again and nothing is changed.
    if (auto saved = entry.amend("created", plan->guid); !saved) {
      (void)delete_power_plan(machine, plan->guid);
      return saved;
    }
  }
  return activate_power_plan(machine, plan->guid);
}

Status make_change(platform::Machine& machine, const TweakDef& row, const SortedJson& old, BackupEntry& entry) {
  return std::visit(
      Overloaded{
          [&](const tweak_kind::Registry& kind) -> Status {
            const auto writes = wanted_writes(kind.rules);
            if (auto written = write_registry_values(machine, writes); !written) return written;
            if (kind.setting_area) broadcast_setting_change(machine.displays(), *kind.setting_area);
            return {};
          },
          [&](const tweak_kind::GpuScheduling& kind) -> Status {
            const auto writes = wanted_writes(kind.rules);
            return write_registry_values(machine, writes);
          },
          [&](const tweak_kind::PerformancePlan&) -> Status { return change_power_plan(machine, entry); },
          [&](const tweak_kind::MouseAcceleration&) -> Status {
            return set_mouse_params(machine.displays(), {0, 0, 0});
          },
          [&](const tweak_kind::AccessibilityHotkeys&) -> Status {
            HotkeyFlags flags = *hotkey_flags_from_backup(old);
            constexpr std::uint32_t keep = ~platform::spi::HOTKEYACTIVE;
            flags.sticky &= keep;
            flags.filter &= keep;
            flags.toggle &= keep;
            return set_accessibility_hotkeys(machine.displays(), flags);
          },
          [&](const tweak_kind::DirectXUserSetting& kind) -> Status {
            return write_dx_user_setting(machine.registry(), kind.dx_key, std::string(kind.dx_value));
          },
          [&](const tweak_kind::WifiPowerSaving&) -> Status { return set_wifi_power_or_elevate(machine, 0, 0); },
      },
      row.kind);
}

}  // namespace

std::uint64_t backup_time(platform::Machine& machine) { return platform::unix_seconds(machine.clock().now()); }

Result<TweakStatus> apply_one_tweak(platform::Machine& machine, const Guarded<Store>::Lock& store, std::string_view id,
                                    const ApplyStepHook& at_step) {
  const auto step = [&](ApplyStep s) {
    if (at_step) at_step(s);
  };
  auto row = find_tweak_def(id);
  if (!row) return tl::unexpected(row.error());
  const TweakDef& def = **row;

  TweakStatus status = probe_tweak(machine, def, *store);
  if (!status.available) return fail(status.note.value_or(kNotAvailable));
  if (status.applied) return status;

  auto data = read_backup_data(machine, def);
  if (!data) return tl::unexpected(data.error());
  step(ApplyStep::backup_taken);

  BackupEntry entry(machine, *store, std::string(def.id));
  if (auto saved = entry.store(Backup{backup_time(machine), *data}); !saved) return tl::unexpected(saved.error());
  step(ApplyStep::backup_saved);

  if (auto changed = make_change(machine, def, *data, entry); !changed) {
    entry.abandon();
    return tl::unexpected(changed.error());
  }
  step(ApplyStep::changed);
  return probe_tweak(machine, def, *store);
}

}  // namespace quorvel
