/*
 * Turns questions about Windows power plans into powercfg command lines and picks the answers out
 * of the printed text. run_powercfg makes a failed start or a nonzero exit code an error;
 * first_guid and powercfg_hex_values then look only for GUIDs and 0x numbers, so no translated
 * label has to be matched. Creating a plan and making it active are separate steps:
 * create_performance_plan leaves activation to its caller.
 */
#include "power/powercfg.hpp"

#include "common/text.hpp"
#include "common/utf.hpp"
#include "lib/system_tool.hpp"

namespace quorvel {
namespace {

// Plain ASCII ranges: unlike isxdigit, this depends on no locale and takes a negative char, such
// as a byte of an accented plan name.
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character is_hex_digit accepted: anything else falls through to the last line and
// gives a meaningless number.
std::uint32_t hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  return static_cast<std::uint32_t>(c - 'A' + 10);
}

// pos must not exceed text.size(), or the unsigned subtraction wraps and the length check passes.
// What follows the 36 characters is not looked at.
bool is_guid_at(std::string_view text, std::size_t pos) {
  if (text.size() - pos < 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = text[pos + i];
    // Groups of 8, 4, 4, 4 and 12 digits put the first dash at 8 and the next at 8 + 1 + 4 = 13,
    // then 18 and 23.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !is_hex_digit(c)) return false;
  }
  return true;
}


}  // namespace

Result<std::string> run_powercfg(platform::Machine& machine, const std::vector<std::string>& args) {
  platform::Command command = system_tool_command(machine.env(), "powercfg.exe");
  for (const std::string& a : args) command.arg(a);
  auto ran = machine.tools().run(command);
  if (!ran) return fail_with_cause("Não foi possível executar o powercfg", ran.error().text());
  std::string out = utf8_lossy(ran->out);
  if (ran->exit_code != 0) {
    const std::string err = utf8_lossy(ran->err);
    // A view into err or out, so both strings must live until the error is built.
    const std::string_view reason = trim(err).empty() ? trim(out) : trim(err);
    return fail_with_cause("powercfg falhou", reason);
  }
  return out;
}

std::vector<std::uint32_t> powercfg_hex_values(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::string_view piece : split_words(text)) {
    // Under three characters there is no digit after the prefix.
    if (piece.size() < 3 || !piece.starts_with("0x")) continue;
    const std::string_view digits = piece.substr(2);
    // Eight digits fill the 32 bits; a ninth would push the first one out of v.
    if (digits.size() > 8) continue;
    bool valid = true;
    std::uint32_t v = 0;
    for (char c : digits) {
      if (!is_hex_digit(c)) {
        valid = false;
        break;
      }
      // Earlier digits move up four bits: "0x64" gives 6, then 6 * 16 + 4 = 100.
      v = (v << 4) | hex_digit_value(c);
    }
    if (valid) out.push_back(v);
  }
  return out;
}

std::optional<std::string> first_guid(std::string_view text) {
  // Written as a sum: for a text shorter than 36 characters, size() - 36 would wrap instead of
  // ending the loop.
  for (std::size_t pos = 0; pos + 36 <= text.size(); ++pos) {
    // Lower case lets callers compare with == against the plan constants, which are written that
    // way.
    if (is_guid_at(text, pos)) return ascii_lower(text.substr(pos, 36));
  }
  return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> read_power_setting(platform::Machine& machine,
                                                                        std::string_view subgroup,
                                                                        std::string_view setting) {
  // /qh also shows settings Windows hides, which /q leaves out.
  auto out = run_powercfg(machine, {"/qh", std::string(kSchemeCurrent), std::string(subgroup), std::string(setting)});
  if (!out) return std::nullopt;
  const std::vector<std::uint32_t> values = powercfg_hex_values(*out);
  // powercfg ends its answer with the current AC and then the current DC index.
  if (values.size() < 2) return std::nullopt;
  // Counted from the end because the limits and increment printed earlier are 0x numbers too: 0x0,
  // 0x64, 0x1, 0x32, 0x5 gives (50, 5).
  return std::pair{values[values.size() - 2], values[values.size() - 1]};
}

Result<std::string> active_power_plan(platform::Machine& machine) {
  auto out = run_powercfg(machine, {"/getactivescheme"});
  if (!out) return tl::unexpected(out.error());
  auto guid = first_guid(*out);
  if (!guid) return fail("Plano de energia ativo não encontrado.");
  return *guid;
}

Result<std::vector<PowerPlan>> list_power_plans(platform::Machine& machine) {
  auto out = run_powercfg(machine, {"/list"});
  if (!out) return tl::unexpected(out.error());
  std::vector<PowerPlan> plans;
  for (std::string_view line : split_lines(*out)) {
    auto guid = first_guid(line);
    // Headings and blank lines carry no GUID and drop out here.
    if (!guid) continue;
    std::string name;
    if (const std::size_t open = line.find('('); open != std::string_view::npos) {
      // Without a closing bracket the name stays empty and the plan is still listed. The star that
      // marks the active plan stands after the bracket, so it never gets into the name.
      if (const std::size_t close = line.find(')', open + 1); close != std::string_view::npos) {
        name = std::string(trim(line.substr(open + 1, close - open - 1)));
      }
    }
    plans.push_back(PowerPlan{std::move(*guid), std::move(name)});
  }
  return plans;
}

Result<bool> performance_plan_active(platform::Machine& machine) {
  auto active = active_power_plan(machine);
  if (!active) return tl::unexpected(active.error());
  // Fixed GUIDs settle it with one powercfg run. The program's own plan has no fixed GUID, so
  // finding it takes the listing.
  if (*active == kHighPerformancePlan || *active == kUltimatePerformancePlan) return true;
  auto plans = list_power_plans(machine);
  if (!plans) return tl::unexpected(plans.error());
  for (const PowerPlan& p : *plans) {
    // Both must match: the program's plan may exist without being the active one.
    if (p.guid == *active && p.name == kQuorvelPlanName) return true;
  }
  return false;
}

Result<PerformancePlan> create_performance_plan(platform::Machine& machine) {
  auto plans = list_power_plans(machine);
  if (!plans) return tl::unexpected(plans.error());
  for (const PowerPlan& p : *plans) {
    if (p.name == kQuorvelPlanName) return PerformancePlan{p.guid, false};
  }
  // No target GUID is given, so Windows chooses one and it has to be read from the answer.
  auto duplicated = run_powercfg(machine, {"/duplicatescheme", std::string(kHighPerformancePlan)});
  if (!duplicated) return tl::unexpected(duplicated.error());
  auto guid = first_guid(*duplicated);
  if (!guid) return fail("Não foi possível criar o plano de alto desempenho.");
  auto renamed = run_powercfg(
      machine, {"/changename", *guid, std::string(kQuorvelPlanName), std::string(kQuorvelPlanDescription)});
  if (!renamed) {
    // Left under the template's name, the copy would be found by nobody: every retry would add
    // one more "High performance" plan to the user's list.
    (void)delete_power_plan(machine, *guid);
    // The rename's error is what the caller gets, whether or not the deletion worked.
    return tl::unexpected(renamed.error());
  }
  return PerformancePlan{std::move(*guid), true};
}

Status activate_power_plan(platform::Machine& machine, std::string_view guid) {
  auto out = run_powercfg(machine, {"/setactive", std::string(guid)});
  if (!out) return tl::unexpected(out.error());
  return {};
}

// powercfg refuses to delete the active plan, so another must be activated first.
Status delete_power_plan(platform::Machine& machine, std::string_view guid) {
  auto out = run_powercfg(machine, {"/delete", std::string(guid)});
  if (!out) return tl::unexpected(out.error());
  return {};
}

Status set_wifi_power_saving(platform::Machine& machine, std::uint32_t ac, std::uint32_t dc) {
  for (const auto& [option, index] : {std::pair{"/setacvalueindex", ac}, std::pair{"/setdcvalueindex", dc}}) {
    auto out = run_powercfg(machine, {option, std::string(kSchemeCurrent), std::string(kWifiSubgroup),
                                      std::string(kWifiPowerSavingMode), std::to_string(index)});
    if (!out) return tl::unexpected(out.error());
  }
  // Applies the changed indexes at once.
  auto applied = run_powercfg(machine, {"/setactive", std::string(kSchemeCurrent)});
  if (!applied) return tl::unexpected(applied.error());
  return {};
}

}  // namespace quorvel
