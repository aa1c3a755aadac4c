#include "app/shell_commands.hpp"

#include "app/app_state.hpp"
#include "lib/commands.hpp"
#include "lib/crash_log.hpp"

namespace quorvel {

bool external_target_allowed(std::string_view target) {
  for (const std::string_view prefix : kExternalPrefixes) {
    if (target.starts_with(prefix)) return true;
  }
  return false;
}

Status shell_open(platform::Shell& shell, std::string_view target) {
  if (!shell.open(target)) return fail_with_cause("Não foi possível abrir", target);
  return {};
}

Settings get_settings_command(const CommandContext& context) {
  AppState& state = app_state(context);
  return get_settings(state.machine(), state.store);
}

Result<Settings> update_settings_command(const CommandContext& context, Settings settings) {
  AppState& state = app_state(context);
  auto updated = update_settings(state.machine(), state.store, std::move(settings));
  // The session thread sleeps while auto boost is off: it looks at the new settings now.
  if (updated) state.session_gate.nudge();
  return updated;
}

Status open_external_command(const CommandContext& context, std::string target) {
  if (!external_target_allowed(target)) return fail("Endereço não permitido.");
  return shell_open(app_state(context).machine().shell(), target);
}

Status open_data_dir_command(const CommandContext& context) {
  AppState& state = app_state(context);
  return shell_open(state.machine().shell(), state.data_dir);
}

Settings read_arg(const Json& value, ArgTag<Settings>) { return read_settings(value); }

void register_shell_commands(CommandTable& table) {
  table.set_frame<&get_settings_command>("get_settings");
  table.set_frame<&update_settings_command>("update_settings");
  table.set_frame<&open_external_command>("open_external");
  table.set_frame<&open_data_dir_command>("open_data_dir");
  table.set_inline("read_crash_log", [](const shell::InvokeCall& call) {
    const auto state = call.app.try_state<AppState>();
    call.reply.resolve(state ? read_crash_log_tail(state->machine().env(), state->machine().files()) : std::string());
  });
  table.set_inline("exit_app", [](const shell::InvokeCall& call) {
    call.app.exit(0);
    call.reply.resolve(nullptr);
  });
}

}  // namespace quorvel
