#include "lib/crash_log.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "common/winpath.hpp"
#include "platform/fault_trap.hpp"
#include "platform/machine.hpp"

namespace quorvel {
namespace {

std::atomic<FatalErrorHandler> g_previous{print_failure_report};
std::atomic<platform::Machine*> g_machine{nullptr};
std::atomic<bool> g_installed{false};
std::terminate_handler g_previous_terminate = nullptr;

// Set while this thread reports a terminate: the abort that follows it is the same failure.
thread_local bool t_terminating = false;

void on_terminate() {
  t_terminating = true;
  FailureReport report;
  if (std::current_exception()) {
    report = describe_current_exception().report;
    report.location.clear();  // the catch site would be this handler: not where it failed
    report.message = "exceção não tratada: " + report.message;
  } else {
    report.message = "std::terminate chamado sem exceção";
  }
  report_fatal_error(report);
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void on_fault(const char* description) {
  if (t_terminating) return;  // the abort of a terminate already reported
  report_fatal_error(FailureReport{"", std::string("falha fatal do processo: ") + description});
}

// One crash-log entry: "[SECONDS] v0.9.1 REPORT\nBACKTRACE\n\n". Seconds before 1970 are 0.
std::string format_crash_entry(std::int64_t unix_seconds, const FailureReport& report, std::string_view backtrace) {
  std::string entry = "[";
  entry += std::to_string(unix_seconds < 0 ? 0 : unix_seconds);
  entry += "] v";
  entry += kAppVersion;
  entry += ' ';
  entry += format_failure_report(report);
  entry += '\n';
  entry += backtrace;
  entry += "\n\n";
  return entry;
}

// Appends one entry to the crash log of this PC; errors are ignored.
void append_crash_entry(platform::Env& env, platform::Files& files, std::string_view entry) {
  const auto path = crash_log_path(env);
  if (!path) return;
  if (const auto folder = winpath::parent(*path)) (void)files.create_dir_all(*folder);
  (void)files.write(*path, entry, platform::WriteMode::append);
}

}  // namespace


void install_crash_hook() {
  // Whatever handler is in place now becomes the earlier one (unless it is the hook itself).
  if (const FatalErrorHandler current = set_fatal_error_handler(crash_log_hook); current != crash_log_hook) {
    g_previous.store(current);
  }
  if (g_installed.exchange(true)) return;
  g_previous_terminate = std::set_terminate(on_terminate);
  platform::trap_fatal_faults(on_fault);
}

void set_crash_log_machine(platform::Machine* machine) { g_machine.store(machine); }

std::optional<std::string> crash_log_path(platform::Env& env) {
  const auto local = env.var("LOCALAPPDATA");
  if (!local) return std::nullopt;
  return winpath::join(winpath::join(*local, kAppIdentifier), kCrashLogName);
}

void crash_log_hook(const FailureReport& report) {
  if (platform::Machine* machine = g_machine.load()) {
    try {
      const auto now = machine->clock().now();
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
      // Two frames of the hook's own (this function and report_fatal_error) are left out.
      const std::string entry = format_crash_entry(seconds, report, platform::capture_backtrace(2));
      append_crash_entry(machine->env(), machine->files(), entry);
    } catch (...) {
      // Writing the log must never turn one failure into two.
    }
  }
  if (const FatalErrorHandler previous = g_previous.load(); previous != nullptr && previous != crash_log_hook) {
    previous(report);
  }
}


}  // namespace quorvel
