#include "app/shell_commands.hpp"

#include "app/app_state.hpp"
#include "lib/commands.hpp"
#include "lib/crash_log.hpp"

namespace quorvel {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A character a URL may hold as it is after its scheme and host: letters, digits, the unreserved
// marks and the delimiters, but never the single quote, which a handler's command template can
// take for its own quoting.
bool plain_url_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&()*+,;=:@/?").find(c) != std::string_view::npos;
}

// The rest of an address after an allowed prefix: the path, query and fragment of a URL, every
// escape two hexadecimal digits, at most one fragment mark. An escape of a blank, a quote or a
// control character is refused as the character itself is: a handler may decode before it quotes.
bool well_formed_rest(std::string_view rest) {
  bool fragment = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '%') {
      if (rest.size() - i < 3) return false;
      const int high = hex_digit(rest[i + 1]);
      const int low = hex_digit(rest[i + 2]);
      if (high < 0 || low < 0) return false;
      const int value = high * 16 + low;
      if (value <= 0x20 || value == 0x7f || value == '"' || value == '\'') return false;
      i += 2;
    } else if (c == '#') {
      if (fragment) return false;
      fragment = true;
    } else if (!plain_url_char(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool external_target_allowed(std::string_view target) {
  for (const std::string_view prefix : kExternalPrefixes) {
    if (target.starts_with(prefix)) return well_formed_rest(target.substr(prefix.size()));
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
