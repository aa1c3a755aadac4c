/*
 * Takes an update from the manifest check to the installer's start, and answers the page's own
 * lighter check. An install runs check, download, verify and install strictly in that order, each
 * stage working on what the one before it returned, and stops at the first error. The two entry
 * points hand these flows to the blocking pool and pass the answer back through the reply they
 * were given. Each call builds its own updater.
 */
#include "app/update_install.hpp"

#include <algorithm>

#include "app/app_run.hpp"
#include "app/app_state.hpp"
#include "lib/command_frame.hpp"
#include "shell/bridge.hpp"
#include "shell/updater.hpp"

namespace quorvel {
namespace {

// The callers differ only in the time-out and the exit action; an empty `before_exit` leaves the
// setup's own value in place.
Result<std::unique_ptr<shell::Updater>> app_updater(const shell::AppHandle& app, std::chrono::milliseconds timeout,
                                                    std::function<void()> before_exit) {
  shell::UpdaterSetup setup = shell::app_updater_setup(app, app_state(app).machine().shell());
  setup.check_timeout = timeout;
  if (before_exit) setup.before_exit = std::move(before_exit);
  return shell::build_updater(std::move(setup));
}

}  // namespace

// With 1000 bytes announced, pieces of 400, 400 and 300 answer 0.4, 0.8 and 1.0, the last capped
// from 1.1. Bytes are added even when the answer is -1.0, so the sum stays right if a later call
// brings a size.
double DownloadProgress::add(std::size_t chunk, std::optional<std::uint64_t> announced) {
  received_ += chunk;
  if (!announced || *announced == 0) return -1.0;
  return std::min(static_cast<double>(received_) / static_cast<double>(*announced), 1.0);
}

// Captures the handle by value, so the returned function does not depend on the caller's
// reference.
std::function<void()> before_exit_finish_session(const shell::AppHandle& app) {
  return [app] { finish_session_before_update(app); };
}

Result<UpdateOutcome> install_update(const shell::AppHandle& app, shell::Channel progress) {
  auto updater = app_updater(app, kInstallCheckTimeout, before_exit_finish_session(app));
  if (!updater) return tl::unexpected(updater.error());
  auto release = (*updater)->check();
  if (!release) return tl::unexpected(release.error());
  // Two layers: the outer result tells whether the check worked, the inner value whether it found
  // a newer version.
  if (!*release) return UpdateOutcome::no_update;

  DownloadProgress counter;
  // The callback borrows `counter`, `app` and `progress` from this frame, so it must not be called
  // after this function returns.
  auto installer = (*updater)->download(**release, [&](std::size_t chunk, std::optional<std::uint64_t> announced) {
    // A page that went away does not stop the download.
    (void)app.send_to_channel(progress, Json(counter.add(chunk, announced)));
  });
  if (!installer) return fail_with_cause(kInstallFailedText, installer.error().text);
  // The download is moved into the signature check, and `install` gets only what that check hands
  // back, so a download that fails it never reaches the installer.
  auto verified = (*updater)->verify(**release, std::move(*installer));
  if (!verified) return fail_with_cause(kInstallFailedText, verified.error().text);
  if (auto installed = (*updater)->install(std::move(*verified)); !installed) {
    return fail_with_cause(kInstallFailedText, installed.error().text);
  }
  return UpdateOutcome::installing;
}

Result<Json> check_for_update(const shell::AppHandle& app, std::chrono::milliseconds timeout) {
  // No exit action is passed, because this flow ends after the check.
  auto updater = app_updater(app, timeout, {});
  if (!updater) return tl::unexpected(updater.error());
  auto release = (*updater)->check();
  if (!release) return tl::unexpected(release.error());
  if (!*release) return Json(nullptr);
  Json offer = Json::object();
  offer["version"] = (*release)->version;
  offer["notes"] = (*release)->notes;
  return offer;
}

void answer_updater_request(CommandDispatcher& dispatcher, const shell::AppHandle& app, const Json& request,
                            shell::Reply reply) {
  std::string op;
  // Set before the read, so a request without "timeoutMs" runs with the 20000 ms default.
  std::uint32_t timeout_ms = static_cast<std::uint32_t>(kPageCheckTimeout.count());
  try {
    RecordReader reader(request);
    op = reader.required("op", read_string);
    reader.optional("timeoutMs", timeout_ms, read_u32);
  } catch (const JsonInvalid&) {
    reply.reject(std::string(shell::kMalformedRequestText));
    return;
  }
  if (op != "check") {
    reply.reject(shell::operation_refused_text("updater", op));
    return;
  }
  // The task may run after this function has returned, so it holds its own copies of the handle
  // and the time-out.
  dispatcher.answer_on_pool([app, timeout_ms] { return check_for_update(app, std::chrono::milliseconds(timeout_ms)); },
                            std::move(reply));
}

void register_update_commands(CommandTable& table) {
  table.set_task("install_update", [](const shell::InvokeCall& call, TaskRuntime& runtime) {
    shell::Channel progress;
    try {
      // Read before anything is spawned: a bad argument is rejected without starting the update.
      progress = frame_detail::read_argument<shell::Channel>(call.args, call.command, "progress");
    } catch (const ArgumentError& e) {
      call.reply.reject(e.text);
      return;
    }
    runtime.spawn_blocking<Result<UpdateOutcome>>(
        [app = call.app, progress] { return install_update(app, progress); },
        [reply = call.reply](TaskOutcome<Result<UpdateOutcome>> outcome) {
          // A TaskFailure means the task itself broke down, unlike an error the update returned,
          // which is passed on below with its own text.
          if (auto* failure = std::get_if<TaskFailure>(&outcome)) {
            reply.reject(fail_with_cause("Falha interna", failure->describe()).value().text);
            return;
          }
          const auto& result = std::get<Result<UpdateOutcome>>(outcome);
          if (!result) {
            reply.reject(result.error().text);
          } else {
            // Installing: the process is on its way out and the page most likely loses its
            // native side first; an answer that still reaches it says the installer runs.
            reply.resolve(*result == UpdateOutcome::installing);
          }
        });
  });
}

}  // namespace quorvel
