/*
 * Decides whether this account may capture frame rates and, on request, has the elevated batch add
 * it to the required group. fps_access_state checks the tool's file, then administrator rights,
 * then the groups of this logon through whoami, and last the group's stored members through
 * PowerShell. The last two can differ because a logon keeps the groups it had at sign-in.
 */
#include "session/fps_access.hpp"

#include "common/text.hpp"
#include "common/utf.hpp"
#include "lib/system_tool.hpp"
#include "tweaks/elevated_batch.hpp"
#include "tweaks/elevated_executor.hpp"
#include "tweaks/elevated_runner.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kPowerShell = "WindowsPowerShell\\v1.0\\powershell.exe";

// The logon's own group list names the group: capture works without signing in again.
bool logon_carries_group(platform::Machine& machine) {
  // Searched by SID because Windows translates group names. When whoami cannot run, the text is
  // empty and the answer is false.
  return run_whoami(machine, {"/groups", "/fo", "csv", "/nh"}).find(kPerformanceLogUsersSid) != std::string::npos;
}

// The account is listed in the group (PowerShell printed True); false on every failure.
bool account_in_group(platform::Machine& machine, std::string_view sid) {
  platform::Command command = system_tool_command(machine.env(), kPowerShell);
  command.arg("-NoProfile").arg("-NonInteractive").arg("-Command");
  // -contains compares whole SIDs, so an account ending in -100 does not match a member ending in
  // -1001.
  command.arg("try { (Get-LocalGroupMember -SID '" + std::string(kPerformanceLogUsersSid) +
              "' -ErrorAction Stop | ForEach-Object { $_.SID.Value }) -contains '" + std::string(sid) +
              "' } catch { $false }");
  const auto ran = machine.tools().run(command);
  if (!ran) return false;
  return equals_ignore_ascii_case(trim(utf8_lossy(ran->out)), "true");
}

}  // namespace

std::string_view fps_access_text(FpsAccess access) {
  switch (access) {
    case FpsAccess::unavailable:
      return "unavailable";
    case FpsAccess::ready:
      return "ready";
    case FpsAccess::relogon:
      return "relogon";
    case FpsAccess::setup:
      // Leaves the switch for the return below, which also answers for a value outside the
      // enumerators.
      break;
  }
  return "setup";
}

std::string run_whoami(platform::Machine& machine, const std::vector<std::string>& args) {
  platform::Command command = system_tool_command(machine.env(), "whoami.exe");
  for (const std::string& a : args) command.arg(a);
  const auto ran = machine.tools().run(command);
  // Callers search the text for a SID, so an empty one simply means "not found" to them.
  if (!ran) return {};
  return utf8_lossy(ran->out);
}

std::optional<std::string> current_user_sid(platform::Machine& machine) {
  const std::string out = run_whoami(machine, {"/user", "/fo", "csv", "/nh"});
  std::string_view rest = out;
  while (true) {
    const std::size_t comma = rest.find(',');
    // After the last comma, comma is npos and substr takes the whole rest.
    std::string_view field = trim(rest.substr(0, comma));
    while (!field.empty() && field.front() == '"') field.remove_prefix(1);
    while (!field.empty() && field.back() == '"') field.remove_suffix(1);
    if (field.starts_with("S-1-")) return std::string(field);
    if (comma == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(comma + 1);
  }
}

FpsAccess fps_access_state(platform::Machine& machine, const std::optional<std::string>& tool_path) {
  // A missing tool comes before any right: even an administrator gets unavailable.
  if (!tool_path || !machine.files().metadata(*tool_path)) return FpsAccess::unavailable;
  if (machine.shell().is_admin()) return FpsAccess::ready;
  if (logon_carries_group(machine)) return FpsAccess::ready;
  const auto sid = current_user_sid(machine);
  // The SID goes between quotes in a script: only one the elevated batch would take.
  if (!sid || !user_sid_allowed(*sid)) return FpsAccess::setup;
  // Listed in the group but absent from this logon: signing in again is enough, with no elevation.
  return account_in_group(machine, *sid) ? FpsAccess::relogon : FpsAccess::setup;
}

Result<std::string> enable_fps_capture(platform::Machine& machine) {
  const auto sid = current_user_sid(machine);
  if (!sid) return fail("Não foi possível identificar seu usuário do Windows.");
  if (!user_sid_allowed(*sid)) return fail("Usuário inválido.");
  return run_elevated(machine, {JoinPerfLogUsers{*sid}});
}

}  // namespace quorvel
