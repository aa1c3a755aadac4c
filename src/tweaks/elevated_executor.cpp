#include "tweaks/elevated_executor.hpp"

#include <array>

#include "common/overloaded.hpp"
#include "common/text.hpp"
#include "common/utf.hpp"
#include "lib/registry_writer.hpp"
#include "lib/system_tool.hpp"
#include "net/dns_switch.hpp"
#include "power/powercfg.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kPowerShell = "WindowsPowerShell\\v1.0\\powershell.exe";
constexpr std::string_view kRestorePointDescription = "Quorvel - antes das otimizações";
// The well-known identifier of the local Performance Log Users group.
constexpr std::string_view kPerformanceLogUsers = "S-1-5-32-559";

// ---- registry allow-list ------------------------------------------------------------------

// The longest text or byte string a value may be put back with: a revert's batch then still
// fits the command line that carries it to the elevated instance.
constexpr std::size_t kMaxRestoredValueBytes = 256;

enum class ValueRule {
  delete_only,       // null only
  dword_3,           // dword 3 only
  restorable,        // null, any dword, a text or bytes of at most kMaxRestoredValueBytes
  startup_approval,  // binary of 12 bytes whose first byte is 2 or 3
};

struct RegistryRow {
  std::string_view path;
  std::array<std::string_view, 2> names;  // both empty: any name of 1 to 259 bytes
  ValueRule rule;
};

constexpr RegistryRow kRegistryAllowList[] = {
    {"SOFTWARE\\Microsoft\\Windows\\Dwm", {"OverlayTestMode", ""}, ValueRule::delete_only},
    {"SYSTEM\\CurrentControlSet\\Services\\wuauserv", {"Start", ""}, ValueRule::dword_3},
    // The GPU scheduling tweak writes 2 and its default is 1, but a revert puts back whatever the
    // apply found there, and that can be any value the registry holds.
    {"SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", {"HwSchMode", ""}, ValueRule::restorable},
    {"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel", {"GlobalTimerResolutionRequests", ""},
     ValueRule::delete_only},
    {"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management",
     {"FeatureSettingsOverride", "FeatureSettingsOverrideMask"},
     ValueRule::delete_only},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run", {"", ""},
     ValueRule::startup_approval},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32", {"", ""},
     ValueRule::startup_approval},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder", {"", ""},
     ValueRule::startup_approval},
};

bool same_ascii_text(std::string_view a, std::string_view b) { return a.size() == b.size() && equals_ignore_ascii_case(a, b); }

bool name_allowed(const RegistryRow& row, std::string_view name) {
  if (row.names[0].empty()) return !name.empty() && name.size() <= 259;
  for (std::string_view allowed : row.names) {
    if (!allowed.empty() && same_ascii_text(allowed, name)) return true;
  }
  return false;
}

bool is_dword(const std::optional<RegData>& value, std::uint32_t expected) {
  return value && value->is_dword() && std::get<std::uint32_t>(value->value) == expected;
}

bool value_allowed(ValueRule rule, const std::optional<RegData>& value) {
  switch (rule) {
    case ValueRule::delete_only: return !value;
    case ValueRule::dword_3: return is_dword(value, 3);
    case ValueRule::restorable: {
      if (!value || value->is_dword()) return true;
      if (value->is_sz()) return std::get<std::string>(value->value).size() <= kMaxRestoredValueBytes;
      return std::get<std::vector<std::uint8_t>>(value->value).size() <= kMaxRestoredValueBytes;
    }
    case ValueRule::startup_approval: {
      if (!value || !value->is_binary()) return false;
      const auto& bytes = std::get<std::vector<std::uint8_t>>(value->value);
      return bytes.size() == 12 && (bytes[0] == 2 || bytes[0] == 3);
    }
  }
  return false;
}

// ---- power, DNS and user allow-lists ------------------------------------------------------

constexpr std::string_view kPowerSettingAllowList[] = {
    kProcessorMaxState,
    kProcessorBoostMode,
    kProcessorIdleDisable,
};

bool power_setting_allowed(std::string_view setting) {
  for (std::string_view allowed : kPowerSettingAllowList) {
    if (setting == allowed) return true;
  }
  return false;
}


// ---- the operations -----------------------------------------------------------------------

platform::Command powershell(platform::Machine& machine) { return system_tool_command(machine.env(), kPowerShell); }

// Judged by exit code 0 alone; the output is not read.
bool runs_cleanly(platform::Machine& machine, const platform::Command& command) {
  auto ran = machine.tools().run(command, platform::OutputMode::discard);
  return ran && ran->exit_code == 0;
}

Status reg_write(platform::Machine& machine, const RegWrite& w) {
  if (!registry_write_allowed(w)) return fail_with_cause("Mudança de registro não permitida", w.path + "\\" + w.name);
  return write_registry_value(machine.registry(), RegistryHive::HKEY_LOCAL_MACHINE, w.path, w.name, w.value);
}

Result<std::string> restore_point(platform::Machine& machine) {
  platform::Command command = powershell(machine);
  command.arg("-NoProfile").arg("-NonInteractive").arg("-ExecutionPolicy").arg("Bypass").arg("-Command");
  command.arg("[Console]::OutputEncoding=[Text.Encoding]::UTF8; $ErrorActionPreference='Stop'; "
              "Checkpoint-Computer -Description '" +
              std::string(kRestorePointDescription) + "' -RestorePointType 'MODIFY_SETTINGS' -WarningAction Stop");
  auto ran = machine.tools().run(command);
  if (!ran) return fail_with_cause("Não foi possível executar o PowerShell", ran.error().text());
  if (ran->exit_code == 0) return std::string("Ponto de restauração criado.");
  const std::string said = utf8_lossy(ran->err) + utf8_lossy(ran->out);
  if (said.find("1440") != std::string::npos) {
    return fail("O Windows só permite criar um ponto de restauração a cada 24 horas, e já existe um recente.");
  }
  // The service's own error id (ERROR_SERVICE_DISABLED as an HRESULT): PowerShell's words around it
  // are in the language of the Windows installed, and words alike come with other failures.
  if (to_lower(said).find("0x80070422") != std::string::npos) {
    return fail(
        "A Restauração do Sistema está desativada. Ative em: Painel de Controle > Sistema > Proteção do Sistema.");
  }
  for (std::string_view line : split_lines(said)) {
    if (!trim(line).empty()) return fail_with_cause("Não foi possível criar o ponto de restauração", trim(line));
  }
  return fail_with_cause("Não foi possível criar o ponto de restauração", "erro desconhecido");
}

Status power_setting(platform::Machine& machine, const PowerSetting& p) {
  if (!power_setting_allowed(p.setting)) return fail_with_cause("Ajuste de energia não permitido", p.setting);
  // powercfg's own text is not worth showing here: any failure gets the one sentence.
  for (const char* option : {"/setacvalueindex", "/setdcvalueindex"}) {
    if (!run_powercfg(machine, {option, std::string(kSchemeCurrent), std::string(kProcessorSubgroup), p.setting,
                                std::to_string(p.value)})) {
      return fail("O Windows não aceitou o ajuste de energia.");
    }
  }
  // Applies the new indexes at once; whether it does is not looked at.
  (void)run_powercfg(machine, {"/setactive", std::string(kSchemeCurrent)});
  return {};
}

Status wifi_power(platform::Machine& machine, const WifiPower& w) {
  if (w.ac > 3 || w.dc > 3) return fail("Valor de energia do Wi-Fi inválido.");
  if (!set_wifi_power_saving(machine, w.ac, w.dc)) return fail("O Windows não aceitou o ajuste de energia do Wi-Fi.");
  return {};
}

Status set_dns(platform::Machine& machine, const SetDns& d) {
  // The one allow-list of DNS changes, which the network tools' restore holds a backup to too.
  if (!dns_servers_allowed(d.servers)) return fail("Endereço de DNS inválido.");
  // Only checked addresses and a number reach the script.
  std::string script = "Set-DnsClientServerAddress -InterfaceIndex " + std::to_string(d.interface_index);
  if (d.servers.empty()) {
    script += " -ResetServerAddresses";
  } else {
    script += " -ServerAddresses ";
    for (std::size_t i = 0; i < d.servers.size(); ++i) {
      if (i > 0) script += ",";
      script += "'" + d.servers[i] + "'";
    }
  }
  script += " -ErrorAction Stop; Clear-DnsClientCache";
  platform::Command command = powershell(machine);
  command.arg("-NoProfile").arg("-NonInteractive").arg("-Command").arg(std::move(script));
  if (!runs_cleanly(machine, command)) return fail("O Windows não aceitou a troca de DNS.");
  return {};
}

Result<std::string> join_perf_log_users(platform::Machine& machine, const JoinPerfLogUsers& u) {
  if (!user_sid_allowed(u.user_sid)) return fail("Usuário inválido.");
  // A user who is already a member counts as success.
  const std::string script = "try { Add-LocalGroupMember -SID '" + std::string(kPerformanceLogUsers) + "' -Member '" +
                             u.user_sid +
                             "' -ErrorAction Stop } catch { if ($_.FullyQualifiedErrorId -notlike '*MemberExists*') "
                             "{ exit 1 } }";
  platform::Command command = powershell(machine);
  command.arg("-NoProfile").arg("-NonInteractive").arg("-Command").arg(script);
  if (!runs_cleanly(machine, command)) return fail("O Windows não liberou a medição de FPS.");
  return std::string(
      "Medição de FPS liberada. Saia e entre de novo na sua conta do Windows (ou reinicie o PC) para concluir.");
}

// One operation: its message (none for most), or its error.
Result<std::optional<std::string>> execute_op(platform::Machine& machine, const Op& op) {
  const auto no_message = [](Status s) -> Result<std::optional<std::string>> {
    if (!s) return tl::unexpected(s.error());
    return std::nullopt;
  };
  const auto message = [](Result<std::string> r) -> Result<std::optional<std::string>> {
    if (!r) return tl::unexpected(r.error());
    return std::optional<std::string>(std::move(*r));
  };
  return std::visit(Overloaded{
                        [&](const RegWrite& w) { return no_message(reg_write(machine, w)); },
                        [&](const RestorePoint&) { return message(restore_point(machine)); },
                        [&](const PowerSetting& p) { return no_message(power_setting(machine, p)); },
                        [&](const WifiPower& w) { return no_message(wifi_power(machine, w)); },
                        [&](const SetDns& d) { return no_message(set_dns(machine, d)); },
                        [&](const JoinPerfLogUsers& u) { return message(join_perf_log_users(machine, u)); },
                    },
                    op);
}

}  // namespace

bool registry_write_allowed(const RegWrite& w) {
  for (const RegistryRow& row : kRegistryAllowList) {
    if (!same_ascii_text(row.path, w.path)) continue;
    return name_allowed(row, w.name) && value_allowed(row.rule, w.value);
  }
  return false;
}

bool user_sid_allowed(std::string_view sid) {
  if (sid.size() < 9 || sid.size() > 99) return false;
  if (!sid.starts_with("S-1-5-21-") && !sid.starts_with("S-1-12-1-")) return false;
  // Every part after the leading "S" is one or more ASCII digits.
  std::string_view rest = sid.substr(2);
  while (true) {
    const std::size_t dash = rest.find('-');
    const std::string_view part = rest.substr(0, dash);
    if (part.empty()) return false;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    if (dash == std::string_view::npos) return true;
    rest.remove_prefix(dash + 1);
  }
}

Result<std::string> execute_ops(platform::Machine& machine, const std::vector<Op>& ops) {
  std::string messages;
  bool first = true;
  for (const Op& op : ops) {
    auto done = execute_op(machine, op);
    if (!done) return tl::unexpected(done.error());
    if (!*done) continue;
    if (!first) messages.push_back('\n');
    messages += **done;
    first = false;
  }
  return messages;
}

}  // namespace quorvel
