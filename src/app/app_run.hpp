#pragma once

// The desktop mode of the executable: the application assembled on the desktop shell, built
// (which creates the hidden main window and runs start-up) and run until an orderly exit.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "lib/commands.hpp"
#include "platform/machine.hpp"
#include "shell/shell.hpp"

namespace quorvel {

inline constexpr std::string_view kStartFailedText = "erro ao iniciar o Quorvel";
// The exit code of a start that failed (the context or the application could not be built).
inline constexpr int kStartFailedExitCode = 101;

// Assembles the application on `backend` in this order: the single-instance guard's callback,
// the updater, the start-up hook, the main window's event hook, the context (built by
// `build_context` on a thread with an 8 MiB stack, waited for), the command dispatcher; builds
// it and runs the loop with `on_run_event`. Answers the loop's exit code (0 for every orderly
// exit), or 101 when the start failed: the context's error is printed on standard error, the
// application's ("erro ao iniciar o Quorvel: " and the cause) goes to the crash hook. `args`
// are the process's arguments, argument 0 included. The dispatcher outlives the application.
[[nodiscard]] int run(platform::Machine& machine, const std::vector<std::string>& args,
                      std::shared_ptr<shell::Backend> backend, CommandDispatcher& dispatcher,
                      const std::function<Result<shell::AppContext>()>& build_context);

// The run loop's callback: on the exit event, a running game session is finished before the
// process leaves. Every other event is ignored; no exit is ever refused.
void on_run_event(const shell::AppHandle& app, const shell::RunEvent& event);

// Ends a running game session as on exit (frozen programs resumed, efficiency mode, power plan
// and Wi-Fi restored, frame capture stopped, the summary stored); nothing when none runs. From
// then on no session starts, and an end the session thread has in progress is waited for.
void finish_session_on_exit(const shell::AppHandle& app);

// The same before an update's installer takes over, without keeping later sessions from
// starting: the installer's start can still fail, and the application then goes on (an exit
// that follows passes through `finish_session_on_exit`).
void finish_session_before_update(const shell::AppHandle& app);

}  // namespace quorvel
