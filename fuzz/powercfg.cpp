// powercfg's answers to /qh, /getactivescheme, /list (and /duplicatescheme, /changename) on the
// default PC, each the fuzzer's: any text gives a setting, a plan and a plan list or the
// failure's text; what is read is well formed (GUIDs of hexadecimal digits in lower case, names
// trimmed, the setting the last two numbers); "performance plan active" agrees with the plan
// and the list it read; and a plan duplicated before a failed rename is deleted again.

#include <string>

#include "common/text.hpp"
#include "fuzz_input.hpp"
#include "power/powercfg.hpp"
#include "scripted_pc.hpp"

namespace {

quorvel::fuzz::ScriptedPc& pc() {
  static quorvel::fuzz::ScriptedPc machine;
  return machine;
}

bool is_guid(std::string_view g) {
  if (g.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = g[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput in(data, size);
  const std::uint8_t codes = in.byte();
  const auto code = [&](int bit) { return static_cast<std::uint32_t>((codes >> bit) & 1); };
  const std::string query(in.text());
  const std::string active(in.text());
  const std::string list(in.text());
  const std::string duplicated(in.rest());
  pc().script({
      {"powercfg.exe", fuzz::option("/qh"), {fuzz::printed(query, code(0))}},
      {"powercfg.exe", fuzz::option("/getactivescheme"), {fuzz::printed(active, code(1))}},
      {"powercfg.exe", fuzz::option("/list"), {fuzz::printed(list, code(2))}},
      {"powercfg.exe", fuzz::option("/duplicatescheme"), {fuzz::printed(duplicated, code(3))}},
      {"powercfg.exe", fuzz::option("/changename"), {fuzz::printed("", code(4))}},
      {"powercfg.exe", fuzz::option("/delete"), {fuzz::printed("")}},
  });

  const auto values = powercfg_hex_values(query);
  const auto setting = read_power_setting(pc(), kProcessorSubgroup, kProcessorMaxState);
  if (code(0) != 0 || values.size() < 2) {
    require(!setting, "no setting from a failed or short answer");
  } else {
    require(setting && setting->first == values[values.size() - 2] && setting->second == values.back(),
            "the setting is the answer's last two numbers");
  }

  const auto plan = active_power_plan(pc());
  if (plan) require(is_guid(*plan), "the active plan is a GUID");
  const auto plans = list_power_plans(pc());
  if (plans) {
    for (const PowerPlan& p : *plans) {
      require(is_guid(p.guid), "a listed plan is a GUID");
      require(trim(p.name) == p.name, "a plan's name is trimmed");
    }
  }
  if (const auto performance = performance_plan_active(pc())) {
    require(plan.has_value(), "the answer comes from the active plan");
    bool ours = false;
    for (const PowerPlan& p : plans.value_or(std::vector<PowerPlan>{})) ours = ours || (p.guid == *plan && p.name == kQuorvelPlanName);
    const bool expected = *plan == kHighPerformancePlan || *plan == kUltimatePerformancePlan || (plans && ours);
    require(*performance == expected, "a performance plan is active exactly when the plan and list say so");
  }

  const auto before = pc().answered();
  const auto made = create_performance_plan(pc());
  const auto after = pc().answered();
  const std::size_t renames = after[4].answered.size() - before[4].answered.size();
  const std::size_t deletes = after[5].answered.size() - before[5].answered.size();
  if (renames == 1) {
    const std::string& guid = after[4].answered.back().args.at(1);
    require(is_guid(guid), "only a GUID is renamed");
    if (code(4) != 0) {
      require(!made && deletes == 1 && after[5].answered.back().args.at(1) == guid, "a plan that was not renamed is deleted");
    }
  }
  if (made) require(is_guid(made->guid), "the program's plan is a GUID");
  return 0;
}
