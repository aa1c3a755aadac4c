#include <cstdio>
#include <memory>
#include <string>

#include "common/json.hpp"
#include "dev_command.hpp"
#include "hardware/metrics.hpp"
#include "app/app_context.hpp"
#include "app/app_state.hpp"
#include "app/register_commands.hpp"
#include "app/startup.hpp"
#include "lib/commands.hpp"
#include "lib/crash_log.hpp"
#include "shell/headless/headless.hpp"

namespace quorvel::dev {
namespace {

const DevCommand kSelf{"invoke", "invoke COMMAND [ARGS_JSON]", nullptr};

}  // namespace

// One command through the real dispatcher and command frame, on the tool's PC, with the
// application state that start-up would give it (data folder, state file, game index); the
// shell is the headless one.
int run_invoke(DevContext& context, Args args) {
  if (args.empty() || args.size() > 2) return usage_error(kSelf);
  Json call_args = Json::object();
  if (args.size() == 2) {
    // Read as the page's bridge reads a call's arguments, so a repeated key reaches the command
    // as it would from the page.
    auto parsed = parse_strict(args[1]);
    if (!parsed || !parsed->is_object()) {
      std::fprintf(stderr, "quorvel-dev invoke: ARGS_JSON is not a JSON object\n");
      return 2;
    }
    call_args = std::move(*parsed);
  }

  platform::Machine& machine = context.machine();
  install_crash_hook();
  set_crash_log_machine(&machine);

  CommandTable table;
  register_all_commands(table);
  auto dispatcher = std::make_shared<CommandDispatcher>(std::move(table));
  auto backend = std::make_shared<shell::headless::HeadlessBackend>(machine.env());
  // The updater's settings of the deployment this tool was built with (install_update).
  shell::AppContext app_context = bare_app_context();
  if (auto deploy = read_deploy_config(embedded_deploy_config())) app_context.updater = updater_config(*deploy);
  auto app = shell::Builder()
                 .setup([&machine](const shell::AppHandle& handle) -> Status {
                   // As start-up does: the sampler first, then the Store; then what the warm-up
                   // thread would have ready by the time the page asks (the game index, the
                   // first check-up report), built here before the command runs.
                   auto state = open_app_state(machine, handle, [&machine] { return open_metrics_sampler(machine); });
                   if (!state) return tl::unexpected(state.error());
                   build_first_caches(**state);
                   return {};
                 })
                 .invoke_handler([d = dispatcher.get()](const shell::InvokeCall& call) { return d->invoke_handler(call); })
                 .build(backend, app_context);
  if (!app) {
    std::fprintf(stderr, "erro ao iniciar o Quorvel: %s\n", app.error().text.c_str());
    return 1;
  }

  const shell::Answer answer = backend->call(args[0], std::move(call_args));
  // What the command sent on the page's channels (install_update's progress), as it came.
  for (const auto& [channel, message] : backend->channel_messages()) {
    std::fprintf(stderr, "canal %u: %s\n", channel, dump_compact(message).c_str());
  }
  if (const auto code = backend->exit_requested(); code && !answer.resolved) {
    // The command ended the application (install_update handing over to the installer).
    std::fprintf(stderr, "quorvel-dev invoke: o aplicativo encerrou (código %d) sem responder\n", *code);
    return *code;
  }
  if (answer.resolved) {
    std::printf("%s\n", dump_compact(answer.value).c_str());
    return 0;
  }
  const std::string text = answer.value.is_string() ? answer.value.get<std::string>() : dump_compact(answer.value);
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

}  // namespace quorvel::dev
