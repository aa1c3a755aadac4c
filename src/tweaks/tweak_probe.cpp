/*
 * Asks the PC for the live state of each catalogue row and fills a TweakStatus from the answer.
 * `tweak_statuses` walks the catalogue and calls `probe_tweak`, which copies the row's fixed texts
 * and flags, then picks a probe by the kind held in the row's variant. The probes read through the
 * Machine and set `available`, `applied` and the note; a later note replaces an earlier one, so
 * their order decides what the user reads. The Store is consulted just for `appliedByQuorvel`,
 * never for `applied`.
 */
#include "tweaks/tweak_probe.hpp"

#include <algorithm>

#include "common/overloaded.hpp"
#include "common/text.hpp"
#include "hardware/gpu_probe.hpp"
#include "hardware/system_snapshot.hpp"
#include "lib/registry_reader.hpp"
#include "net/adapters.hpp"
#include "power/powercfg.hpp"
#include "tweaks/tweak_settings.hpp"

namespace quorvel {
namespace {

// True when every rule holds; the first mismatch ends the search, and an empty rule list counts as
// applied. An absent value is judged by `value_if_absent`: with 0 there and 0 wanted, the tweak
// shows as applied though nothing was ever written.
bool registry_check(platform::Registry& registry, std::span<const RegValueRule> rules) {
  for (const RegValueRule& rule : rules) {
    const auto value = read_registry_value(registry, rule.hive, rule.key, rule.value_name);
    std::optional<std::uint32_t> current;
    if (!value) {
      current = rule.value_if_absent;
    } else if (value->is_dword()) {
      // A value of another type leaves `current` empty, so the text "1" does not satisfy a wanted
      // DWORD of 1, nor does it fall back to `value_if_absent`.
      current = std::get<std::uint32_t>(value->value);
    }
    if (!current || *current != rule.wanted) return false;
  }
  return true;
}

// One adapter that supports the feature is enough. Without one, an empty list or an adapter with
// unknown support still leaves the tweak available, with a warning; it is refused only when all
// adapters are known not to support it. So one "no" plus one unknown gives available.
void probe_gpu_scheduling(platform::Machine& machine, const tweak_kind::GpuScheduling& kind, TweakStatus& s) {
  const std::vector<GpuInfo> gpus = list_gpu_adapters(machine.graphics());
  const auto some = [&](auto&& test) { return std::any_of(gpus.begin(), gpus.end(), test); };
  // Comparing the optional with `true` keeps unknown apart from false: an empty optional equals
  // neither.
  if (some([](const GpuInfo& g) { return g.hagsSupported == true; })) {
    s.available = true;
    s.note = some([](const GpuInfo& g) { return g.hagsEnabled == true; })
                 ? "Ativo agora na sua placa de vídeo."
                 : "Sua placa suporta. Depois de aplicar, reinicie o PC.";
  } else if (gpus.empty() || some([](const GpuInfo& g) { return !g.hagsSupported.has_value(); })) {
    s.available = true;
    s.note =
        "Não foi possível confirmar se sua placa suporta. Precisa de GeForce GTX 1000+, Radeon RX 5000+ ou Intel "
        "Arc.";
  } else {
    s.available = false;
    s.note =
        "Sua placa de vídeo ou driver não suporta este recurso (precisa de GeForce GTX 1000+, Radeon RX 5000+ ou "
        "Intel Arc).";
  }
  if (s.available) {
    const std::uint32_t threads = machine.system_info().number_of_processors();
    // The processor note replaces the graphics note and withdraws the catalogue's recommendation,
    // for this status alone. A count of 0 is left out, since it tells nothing about the processor.
    if (threads >= 1 && threads <= 4) {
      s.note =
          "Seu processador tem 4 threads: nesses, o agendamento pela placa de vídeo pode até tirar um pouco de FPS. "
          "Só ligue se for usar o DLSS Frame Generation.";
      s.recommended = false;
    }
  }
  // `applied` follows the registry values, while the "active now" note follows what the adapter
  // reports. The two can differ between the write and the restart.
  s.applied = registry_check(machine.registry(), kind.rules);
}

// Availability and `applied` are worked out separately: on a processor where the plan is not
// offered, a plan that is already active still shows as applied.
void probe_performance_plan(platform::Machine& machine, TweakStatus& s) {
  if (is_dual_ccd_x3d(machine)) {
    s.available = false;
    s.note =
        "Nos Ryzen X3D com dois chiplets, a AMD recomenda manter o plano Equilibrado: o driver dela escolhe "
        "sozinho os núcleos certos para o jogo.";
  } else {
    s.available = true;
    const auto power = machine.system_info().get_system_power_status();
    // The battery notes are meant for notebooks, so a PC that reports no battery, or an unknown
    // battery state, gets none; neither does one whose power status cannot be read.
    if (power && power->battery_flag != platform::power::BATTERY_FLAG_NO_BATTERY &&
        power->battery_flag != platform::power::BATTERY_FLAG_UNKNOWN) {
      s.note = power->ac_line_status == platform::power::AC_LINE_ONLINE
                   ? "Em notebook, prefira ativar \"Plano de desempenho só durante o jogo\" na Sessão de Jogo: assim "
                     "ele não esquenta o tempo todo."
                   : "Seu notebook está na bateria: este plano vai consumir a carga mais rápido.";
    }
  }
  auto active = performance_plan_active(machine);
  if (active) {
    s.applied = *active;
  } else {
    // The error text takes the place of any battery or processor note, because without this
    // reading `applied` cannot be known.
    s.note = active.error().text;
    s.applied = false;
  }
}

// Whether an IEEE 802.11 adapter is up.
bool wifi_in_use(platform::Machine& machine) {
  const std::vector<NetAdapter> adapters = list_ipv4_adapters(machine.net());
  return std::any_of(adapters.begin(), adapters.end(),
                     [](const NetAdapter& a) { return a.if_type == kIfTypeWifi && a.up; });
}

void probe_wifi(platform::Machine& machine, TweakStatus& s) {
  s.available = wifi_in_use(machine);
  if (!s.available) s.note = "Seu PC não está usando Wi-Fi agora (ou não tem Wi-Fi).";
  if (const auto mode = read_power_setting(machine, kWifiSubgroup, kWifiPowerSavingMode)) {
    // Both indexes of the pair must be 0. The defaults that a revert writes, 0 and 2, therefore
    // read as not applied.
    s.applied = mode->first == 0 && mode->second == 0;
  } else {
    // Replaces the "no Wi-Fi in use" note when both conditions are met; `available` keeps the
    // answer of the adapter list.
    s.note = "Não foi possível ler o ajuste de energia do Wi-Fi.";
    s.applied = false;
  }
}

}  // namespace

// Both parts are needed: "Ryzen 9 7950X3D" matches, while "Ryzen 7 7800X3D" lacks a listed number
// and "Ryzen 9 7950X" lacks "X3D". Upper-casing first lets "x3d" match too.
bool is_dual_ccd_x3d_brand(std::string_view brand) {
  const std::string upper = to_upper(brand);
  const auto has = [&](std::string_view part) { return upper.find(part) != std::string::npos; };
  return has("X3D") && (has("7900") || has("7950") || has("9900") || has("9950"));
}

bool is_dual_ccd_x3d(platform::Machine& machine) {
  const SystemSnapshot snapshot = SystemSnapshot::create(machine);
  // The first processor stands for the machine. An empty list gives an empty brand, which matches
  // nothing, so the answer is false.
  return is_dual_ccd_x3d_brand(snapshot.cpus().empty() ? std::string_view() : snapshot.cpus().front().brand);
}

// The catalogue fields are copied before the visit because a probe may override them, as the
// graphics one does with `recommended`. The visit has one lambda per kind and no catch-all, so a
// new kind in TweakKind does not compile until it is handled here.
TweakStatus probe_tweak(platform::Machine& machine, const TweakDef& row, const Store& store) {
  TweakStatus s;
  s.id = row.id;
  s.name = row.name;
  s.description = row.description;
  s.category = row.category;
  s.impact = row.impact;
  s.requiresAdmin = row.requiresAdmin;
  s.requiresRestart = row.requiresRestart;
  s.recommended = row.recommended;
  std::visit(Overloaded{
                 [&](const tweak_kind::Registry& kind) {
                   s.available = true;
                   s.applied = registry_check(machine.registry(), kind.rules);
                 },
                 [&](const tweak_kind::GpuScheduling& kind) { probe_gpu_scheduling(machine, kind, s); },
                 [&](const tweak_kind::PerformancePlan&) { probe_performance_plan(machine, s); },
                 [&](const tweak_kind::MouseAcceleration&) {
                   s.available = true;
                   if (auto params = read_mouse_params(machine.displays())) {
                     // The third number is the acceleration switch, the first two are its
                     // thresholds. On a failed read `applied` stays false from its default.
                     s.applied = (*params)[2] == 0;
                   } else {
                     s.note = params.error().text;
                   }
                 },
                 [&](const tweak_kind::AccessibilityHotkeys&) {
                   s.available = true;
                   if (auto flags = read_accessibility_hotkeys(machine.displays())) {
                     constexpr std::uint32_t hotkey = platform::spi::HOTKEYACTIVE;
                     // The three flag words are merged with OR, so a single shortcut still active
                     // makes the tweak not applied.
                     s.applied = ((flags->sticky | flags->filter | flags->toggle) & hotkey) == 0;
                   } else {
                     s.note = flags.error().text;
                   }
                 },
                 [&](const tweak_kind::DirectXUserSetting& kind) {
                   // An unreadable build number comes back as 0, which makes the row unavailable
                   // for any `min_build` above 0.
                   s.available = windows_build_number(machine.registry()) >= kind.min_build;
                   if (!s.available) s.note = "Disponível só no Windows 11.";
                   const auto current = read_dx_user_setting(machine.registry(), kind.dx_key);
                   // The comparison is exact, including case, and a missing key counts as not
                   // applied.
                   s.applied = current && *current == kind.dx_value;
                 },
                 [&](const tweak_kind::WifiPowerSaving&) { probe_wifi(machine, s); },
             },
             row.kind);
  s.appliedByQuorvel = store.backups.contains(std::string(row.id));
  return s;
}

std::vector<TweakStatus> tweak_statuses(platform::Machine& machine, const Store& store) {
  std::vector<TweakStatus> out;
  for (const TweakDef& row : tweak_catalogue()) out.push_back(probe_tweak(machine, row, store));
  return out;
}

}  // namespace quorvel
