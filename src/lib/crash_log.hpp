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
// report to standard error).

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace quorvel {

namespace platform {
class Machine;
class Env;
}  // namespace platform

inline constexpr std::string_view kAppVersion = "0.9.1";
inline constexpr std::string_view kAppIdentifier = "com.quorvel.desktop";
inline constexpr std::string_view kCrashLogName = "quorvel-crash.log";

// One fatal error: where it happened ("file:line:column", empty when unknown) and what.
struct FailureReport {
  std::string location;
  std::string message;
};

using FatalErrorHandler = void (*)(const FailureReport& report);

// A report's location: "file:line:column".
[[nodiscard]] std::string location_text(const std::source_location& where);

// The failure report as the runtime prints it: "falha fatal em LOCATION:\nMESSAGE".
[[nodiscard]] std::string format_failure_report(const FailureReport& report);

// Replaces the handler of fatal errors (answers the earlier one).
FatalErrorHandler set_fatal_error_handler(FatalErrorHandler handler);

// The default handler: prints the report to standard error.
void print_failure_report(const FailureReport& report);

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

// Passes a fatal error to the handler of fatal errors now installed.
void report_fatal_error(const FailureReport& report);

// Describes the exception being handled (call it inside a catch block) as a report: its type
// and message, located where it was caught. Answers the message alone, for texts such as the
// command frame's.
struct CaughtFailure {
  FailureReport report;
  std::string message;  // what() of a std::exception, else empty
  bool has_message = false;
};
[[nodiscard]] CaughtFailure describe_current_exception(std::source_location where = std::source_location::current());

// Inside a catch block: reports the exception being handled as a fatal error. The top of every
// thread uses it; the thread then ends, the process goes on.
CaughtFailure report_current_exception(std::source_location where = std::source_location::current());

// The crash log's path on this PC, none when LOCALAPPDATA is not set.
[[nodiscard]] std::optional<std::string> crash_log_path(platform::Env& env);

}  // namespace quorvel
