/*
 * Starts the program and keeps it running: run registers the handlers on a Builder, makes the
 * context on a thread with a large stack, then builds the app and enters its event loop. A failure
 * before the loop returns kStartFailedExitCode. The loop's exit event goes through on_run_event to
 * finish the game session.
 */
#include "app/app_run.hpp"

#include <cstdio>
#include <optional>

#include "lib/crash_log.hpp"
#include "app/app_state.hpp"
#include "app/game_session.hpp"
#include "app/main_window.hpp"
#include "app/startup.hpp"
#include "app/update_install.hpp"
#include "platform/thread_stack.hpp"

namespace quorvel {
namespace {

// 8 * 1024 * 1024 bytes, the "8MiB" that the message in run states; change both together.
constexpr std::size_t kContextThreadStack = 0x800000;

// The default argument is evaluated at the call, so the report names the caller's place and not
// this function's.
void fatal(std::string message, std::source_location where = std::source_location::current()) {
  report_fatal_error(FailureReport{location_text(where), std::move(message)});
}

}  // namespace

void finish_session_on_exit(const shell::AppHandle& app) {
  // A start that failed before registering the state has no session to end.
  const auto state = app.try_state<AppState>();
  if (!state) return;
  SessionServices services = session_services(app, *state);
  finish_session_for_exit(services);
}

void finish_session_before_update(const shell::AppHandle& app) {
  const auto state = app.try_state<AppState>();
  if (!state) return;
  SessionServices services = session_services(app, *state);
  end_running_session(services);
}

void on_run_event(const shell::AppHandle& app, const shell::RunEvent& event) {
  if (event.kind == shell::RunEventKind::exit) finish_session_on_exit(app);
}

int run(platform::Machine& machine, const std::vector<std::string>& args, std::shared_ptr<shell::Backend> backend,
        CommandDispatcher& dispatcher, const std::function<Result<shell::AppContext>()>& build_context) {
  // The window's flags live as long as anything that can reach the window.
  auto flags = std::make_shared<MainWindowFlags>();
  // The handlers hold machine and dispatcher by reference, so both have to outlive app->run; flags
  // and args are captured by value.
  shell::Builder builder;
  builder.single_instance([flags](const shell::AppHandle& app, std::vector<std::string> second_args, std::string cwd) {
    on_second_instance(app, *flags, second_args, cwd);
  });
  // The page's update check reads the same manifest as install_update, off the UI thread.
  builder.updater([&dispatcher](const shell::AppHandle& app, const Json& request, shell::Reply reply) {
    answer_updater_request(dispatcher, app, request, std::move(reply));
  });
  builder.setup([&machine, flags, args](const shell::AppHandle& app) { return setup_app(app, machine, *flags, args); });
  builder.on_window_event([flags](const shell::AppHandle& app, shell::Window& window, shell::WindowEvent& event) {
    if (window.label() == kMainWindow) on_window_event(app, *flags, window, event);
  });

  // Failure has two layers: an empty optional means build_context threw, and a Result without a
  // value means it returned an error.
  std::optional<Result<shell::AppContext>> context;
  const bool ran = platform::run_on_thread_with_stack(kContextThreadStack, [&] {
    try {
      context = build_context();
    } catch (...) {
      // An exception that leaves a thread's function ends the process, so it is reported here and
      // context stays empty.
      report_current_exception();
    }
  });
  if (!ran) {
    fatal("unable to create thread with 8MiB stack");
    return kStartFailedExitCode;
  }
  if (!context || !*context) {
    std::fprintf(stderr, "quorvel: %s\n", context ? (*context).error().text.c_str() : "the application context failed");
    return kStartFailedExitCode;
  }

  builder.invoke_handler([&dispatcher](const shell::InvokeCall& call) { return dispatcher.invoke_handler(call); });
  // The first * opens the optional and the second the Result, both checked above; the context is
  // moved out and not read again.
  auto app = builder.build(std::move(backend), std::move(**context));
  if (!app) {
    fatal(fail_with_cause(kStartFailedText, app.error().text).value().text);
    return kStartFailedExitCode;
  }
  return app->run(on_run_event);
}

}  // namespace quorvel
