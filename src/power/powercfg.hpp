#pragma once

// Windows power plans, read and changed only through powercfg.exe (no console window). The
// helpers keep no state: every question runs powercfg again, so two may run at once. The
// Wi-Fi switch with its fallback to the elevated batch is `set_wifi_power_or_elevate`
// (tweaks/wifi_power.hpp), beside the elevated runner it needs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "platform/machine.hpp"

namespace quorvel {

// The built-in High performance plan, template of the program's own plan.
inline constexpr std::string_view kHighPerformancePlan = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr std::string_view kUltimatePerformancePlan = "e9a42b02-d5df-448d-aa00-03f14749eb61";
inline constexpr std::string_view kQuorvelPlanName = "Quorvel Desempenho";
inline constexpr std::string_view kQuorvelPlanDescription = "Criado pelo Quorvel para jogos";
// powercfg's alias for the active plan.
inline constexpr std::string_view kSchemeCurrent = "SCHEME_CURRENT";

// The wireless adapter's power saving mode: 0 maximum performance, 1 low, 2 medium,
// 3 maximum power saving.
inline constexpr std::string_view kWifiSubgroup = "19cbb8fa-5279-450e-9fac-8a3d5fedd0c1";
inline constexpr std::string_view kWifiPowerSavingMode = "12bbebe6-58d6-4636-95bb-3217ef867c1a";

// Processor power management and the three settings the program changes in it.
inline constexpr std::string_view kProcessorSubgroup = "54533251-82be-4824-96c1-47b60b740d00";
inline constexpr std::string_view kProcessorMaxState = "bc5038f7-23e0-4960-96da-33abaf5935ec";
inline constexpr std::string_view kProcessorBoostMode = "be337238-0d82-4146-a960-4f3749d470c7";
inline constexpr std::string_view kProcessorIdleDisable = "5d76a2ca-e8c0-402f-a133-2158492d58ad";

// One plan as powercfg lists it.
struct PowerPlan {
  std::string guid;  // lower case, 8-4-4-4-12 hexadecimal digits
  std::string name;  // as listed, trimmed; empty when the listing shows none

  bool operator==(const PowerPlan&) const = default;
};

// The program's own plan and whether this call made it.
struct PerformancePlan {
  std::string guid;
  bool created = false;

  bool operator==(const PerformancePlan&) const = default;
};

// Runs powercfg with the arguments (each its own argument) and answers its standard output,
// untrimmed. Errors: "Não foi possível executar o powercfg: " and the system's message when
// it cannot start; "powercfg falhou: " and its trimmed standard error (else standard output)
// when it ends with another exit code than 0.
[[nodiscard]] Result<std::string> run_powercfg(platform::Machine& machine, const std::vector<std::string>& args);

// The numbers written in the text as tokens "0x" + up to eight hexadecimal digits, in order.
[[nodiscard]] std::vector<std::uint32_t> powercfg_hex_values(std::string_view text);

// The first GUID (8-4-4-4-12 ASCII hexadecimal digits) anywhere in the text, lower-cased.
[[nodiscard]] std::optional<std::string> first_guid(std::string_view text);

// The active plan's current (AC, DC) index of one setting; none on any failure.
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> read_power_setting(platform::Machine& machine,
                                                                                      std::string_view subgroup,
                                                                                      std::string_view setting);

// The active plan's GUID. "Plano de energia ativo não encontrado." when powercfg names none.
[[nodiscard]] Result<std::string> active_power_plan(platform::Machine& machine);

// The plans in powercfg's order.
[[nodiscard]] Result<std::vector<PowerPlan>> list_power_plans(platform::Machine& machine);

// Whether High performance, Ultimate Performance or the program's own plan (by its exact
// name) is active.
[[nodiscard]] Result<bool> performance_plan_active(platform::Machine& machine);

// The first plan named exactly "Quorvel Desempenho", or a new one duplicated from High
// performance and renamed (not activated). "Não foi possível criar o plano de alto
// desempenho." when powercfg names no new plan; a plan duplicated before a failed rename is
// deleted again, so a retry never leaves copies of the template behind.
[[nodiscard]] Result<PerformancePlan> create_performance_plan(platform::Machine& machine);

[[nodiscard]] Status activate_power_plan(platform::Machine& machine, std::string_view guid);
[[nodiscard]] Status delete_power_plan(platform::Machine& machine, std::string_view guid);

// Sets the active plan's Wi-Fi power saving mode (indexes 0 to 3) for AC and DC and applies
// it at once. Nothing is rolled back: an AC index written before a failed DC step stays.
[[nodiscard]] Status set_wifi_power_saving(platform::Machine& machine, std::uint32_t ac, std::uint32_t dc);

}  // namespace quorvel
