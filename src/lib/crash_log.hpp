#pragma once

// The program's only log: every unexpected fatal error, in any thread of either mode, appends
// one entry to "quorvel-crash.log" in LOCALAPPDATA's "com.quorvel.desktop" folder, with a
// backtrace of the failing thread. The interface reads it back through `read_crash_log`.
//
// Fatal errors come three ways, all ending in the one handler of fatal errors:
// - an exception caught at a thread's top or by the command frame, reported with
//   `report_current_exception` (the process goes on);
// - std::terminate (an exception nobody caught, a noexcept violated), after which the earlier
//   terminate handler ends the process;
// - a fatal fault (invalid memory access, illegal instruction, abort), after which the earlier
//   signal disposition ends the process.
// `install_crash_hook` puts `crash_log_hook` in place of the handler of fatal errors and keeps
// the earlier one, which the hook calls after writing its entry (by default it prints the
// report to standard error). An exception's entry says where it was thrown, with the stack it
// was thrown from. A fault's entry is written by the platform's fault handler itself, with
// async-signal-safe calls only (platform/fault_trap.hpp), to the log of the PC set here; it
// then prints the report to standard error as the earlier handler would.
//
// Entries are UTF-8 whatever bytes a message holds (others become U+FFFD), so that one bad
// message never makes the log unreadable.

#include <optional>
#include <string>
#include <string_view>

#include "common/fatal_error.hpp"

namespace quorvel {

namespace platform {
class Machine;
class Env;
class Files;
}  // namespace platform

inline constexpr std::string_view kAppVersion = "0.9.1";
inline constexpr std::string_view kAppIdentifier = "com.quorvel.desktop";
inline constexpr std::string_view kCrashLogName = "quorvel-crash.log";

// Installs the hook: the handler of fatal errors (the handler in place becomes the earlier
// one), std::terminate's handler and the fatal faults (those two once per process). The
// first step of the process entry.
void install_crash_hook();

// The PC whose LOCALAPPDATA and files the hook writes to: set by the process entry as soon as
// it has one (before that, a fatal error writes no entry). The machine must outlive the
// process's last fatal error, so it is never unset.
void set_crash_log_machine(platform::Machine* machine);

// The hook: appends the entry for `report` (with a backtrace of the calling thread), ignoring
// every error, then calls the handler that was installed before it.
void crash_log_hook(const FailureReport& report);

// The crash log's path on this PC, none when LOCALAPPDATA is not set.
[[nodiscard]] std::optional<std::string> crash_log_path(platform::Env& env);

// Appends one line that is no failure ("[SECONDS] v0.9.1 NOTE\n\n"), such as a state file set
// aside; errors are ignored.
void append_crash_log_note(platform::Machine& machine, std::string_view note);

// The last 6,000 characters (code points) of the crash log, read from its last 24,000 bytes
// only; the empty text when LOCALAPPDATA is not set or that tail is missing, unreadable or not
// UTF-8.
[[nodiscard]] std::string read_crash_log_tail(platform::Env& env, platform::Files& files);

}  // namespace quorvel
