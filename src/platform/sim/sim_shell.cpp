#include "platform/sim/sim_shell.hpp"

#include "common/winpath.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/win_messages.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

SimShell::SimShell(SimMachine& machine, json config) : machine_(machine), config_(std::move(config)) {}

OsStatus SimShell::open(std::string_view target) {
  for (const json& prefix : list_section(config_, "fail_open")) {
    if (target.starts_with(prefix.get<std::string>())) return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  }
  const auto prefix = winpath::parse_prefix(target);
  if (prefix.kind == winpath::PrefixKind::disk || prefix.kind == winpath::PrefixKind::verbatim_disk) {
    if (!machine_.files().metadata(target)) return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  }
  auto guard = machine_.state().lock();
  json log = json::parse(machine_.state().read("shell-log.json").value_or("[]"));
  log.push_back(std::string(target));
  machine_.state().write("shell-log.json", log.dump(1));
  return {};
}

bool SimShell::is_admin() { return machine_.is_admin(); }

OsResult<std::uint32_t> SimShell::run_as_admin(std::string_view) {
  return os_fail(win_error(win::ERROR_NOT_SUPPORTED));
}

std::vector<std::string> SimShell::opened() {
  auto guard = machine_.state().lock();
  return json::parse(machine_.state().read("shell-log.json").value_or("[]")).get<std::vector<std::string>>();
}

}  // namespace quorvel::platform::sim
