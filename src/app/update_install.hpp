#pragma once

// Update installation: `install_update` checks the release manifest once more, downloads the
// newer version while it reports progress on the page's channel, checks the download's
// signature, ends a running game session as an orderly exit does and hands over to the
// installer while the process ends. Also the page's own update check, which the shell's
// updater answers from the same manifest.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"
#include "lib/commands.hpp"
#include "shell/shell.hpp"

namespace quorvel {

inline constexpr std::string_view kInstallFailedText = "Não foi possível instalar a atualização";
// How long install_update's own look at the manifest may take, every endpoint together.
inline constexpr std::chrono::milliseconds kInstallCheckTimeout{30000};
// The page's check when its request names no time-out.
inline constexpr std::chrono::milliseconds kPageCheckTimeout{20000};

// The progress numbers of one download, one per piece received: the bytes so far divided by
// the size the server announced, capped at 1.0; -1.0 when it announced none, or 0.
class DownloadProgress {
 public:
  double add(std::size_t chunk, std::optional<std::uint64_t> announced);

 private:
  std::uint64_t received_ = 0;
};

// The update's before-exit action: a running game session is ended as at an orderly exit.
[[nodiscard]] std::function<void()> before_exit_finish_session(const shell::AppHandle& app);

enum class UpdateOutcome {
  no_update,   // the manifest offers no newer version: nothing else happened
  installing,  // the installer was started and the process asked to end
};

// install_update once its argument was read: the updater built from the context with
// `before_exit_finish_session`, the check, the download with one progress message per piece
// (a message that cannot be delivered is dropped), the signature check and the install.
// Errors: the updater's own text when it cannot be built or the check fails;
// kInstallFailedText, ": " and the updater's text when the download, the signature or the
// installer's start fails.
[[nodiscard]] Result<UpdateOutcome> install_update(const shell::AppHandle& app, shell::Channel progress);

// The page's update check: null, or {"version", "notes"} when the manifest offers a newer
// version. Error: the updater's text.
[[nodiscard]] Result<Json> check_for_update(const shell::AppHandle& app, std::chrono::milliseconds timeout);

// The shell's updater hook: the page's {"op": "check", "timeoutMs": N} answered on the
// blocking pool by check_for_update; any other operation is refused.
void answer_updater_request(CommandDispatcher& dispatcher, const shell::AppHandle& app, const Json& request,
                            shell::Reply reply);

// install_update: its argument read on the runtime, the flow on the blocking pool. Answered
// false when there is no update, and true once the installer was started and the process asked
// to end (an answer the page rarely sees: the process usually ends first).
void register_update_commands(CommandTable& table);

}  // namespace quorvel
