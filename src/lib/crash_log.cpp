#include "lib/crash_log.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "platform/fault_trap.hpp"
#include "platform/machine.hpp"

namespace quorvel {
namespace {

// The last 6,000 code points of the log lie within its last 24,000 bytes (4 bytes at most each).
constexpr std::size_t kTailCodePoints = 6000;
constexpr std::uint64_t kTailBytes = 4 * kTailCodePoints;

std::atomic<FatalErrorHandler> g_previous{print_failure_report};
std::atomic<platform::Machine*> g_machine{nullptr};
std::atomic<bool> g_installed{false};
std::terminate_handler g_previous_terminate = nullptr;

std::string entry_head() { return "v" + std::string(kAppVersion) + " "; }

void on_terminate() {
  platform::note_terminating();  // the abort that follows is this same failure
  FailureReport report;
  if (std::current_exception()) {
    const CaughtFailure caught = describe_current_exception();
    report = caught.report;
    // Without the throw site, the location would be this handler: not where it failed.
    if (report.backtrace.empty()) report.location.clear();
    report.message = "exceção não tratada: " + report.message;
  } else {
    report.message = "std::terminate chamado sem exceção";
  }
  report_fatal_error(report);
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

bool exception_origin(std::string& location, std::string& backtrace) {
  auto origin = platform::current_exception_origin();
  if (!origin) return false;
  location = std::move(origin->site);
  backtrace = std::move(origin->backtrace);
  return true;
}

// "[SECONDS] v0.9.1 TEXT\n\n", written as UTF-8 whatever bytes TEXT holds: one message with
// other bytes must not leave a log that can no longer be read.
std::string entry(platform::Machine& machine, std::string_view text) {
  const std::uint64_t seconds = platform::unix_seconds(machine.clock().now());
  return utf8_lossy("[" + std::to_string(seconds) + "] " + entry_head() + std::string(text) + "\n\n");
}

// Appends one entry to the crash log of this PC; errors are ignored.
void append_crash_entry(platform::Env& env, platform::Files& files, std::string_view text) {
  const auto path = crash_log_path(env);
  if (!path) return;
  if (const auto folder = winpath::parent(*path)) (void)files.create_dir_all(*folder);
  (void)files.write(*path, text, platform::WriteMode::append);
}

// Tells the fault handler where this PC's crash log lies, as the host's file calls name it.
void point_faults_at(platform::Machine* machine) {
  platform::FaultLog log;
  if (machine != nullptr) {
    if (const auto path = crash_log_path(machine->env())) {
      const auto folder = winpath::parent(*path);
      const auto file = machine->files().native_path(*path);
      const auto native_folder = folder ? machine->files().native_path(*folder) : std::nullopt;
      if (file && native_folder) {
        log.file = *file;
        log.folder = *native_folder;
        log.entry_prefix = entry_head();
      }
    }
  }
  platform::set_fault_log(log);
}

}  // namespace

void install_crash_hook() {
  // Whatever handler is in place now becomes the earlier one (unless it is the hook itself).
  if (const FatalErrorHandler current = set_fatal_error_handler(crash_log_hook); current != crash_log_hook) {
    g_previous.store(current);
  }
  set_exception_origin(exception_origin);
  if (g_installed.exchange(true)) return;
  g_previous_terminate = std::set_terminate(on_terminate);
  // A fault's report reads as any other: "falha fatal:\nfalha fatal do processo: SIGSEGV ...".
  platform::trap_fatal_faults(format_failure_report(FailureReport{"", "falha fatal do processo: ", ""}));
}

void set_crash_log_machine(platform::Machine* machine) {
  g_machine.store(machine);
  point_faults_at(machine);
}

std::optional<std::string> crash_log_path(platform::Env& env) {
  const auto local = env.var("LOCALAPPDATA");
  if (!local) return std::nullopt;
  return winpath::join(winpath::join(*local, kAppIdentifier), kCrashLogName);
}

void crash_log_hook(const FailureReport& report) {
  if (platform::Machine* machine = g_machine.load()) {
    try {
      // Two frames of the hook's own (this function and report_fatal_error) are left out.
      const std::string backtrace = report.backtrace.empty() ? platform::capture_backtrace(2) : report.backtrace;
      const std::string text = format_failure_report(report) + "\n" + backtrace;
      append_crash_entry(machine->env(), machine->files(), entry(*machine, text));
    } catch (...) {
      // Writing the log must never turn one failure into two.
    }
  }
  if (const FatalErrorHandler previous = g_previous.load(); previous != nullptr && previous != crash_log_hook) {
    previous(report);
  }
}

void append_crash_log_note(platform::Machine& machine, std::string_view note) {
  try {
    append_crash_entry(machine.env(), machine.files(), entry(machine, note));
  } catch (...) {
    // A note that cannot be written is lost; the caller goes on.
  }
}

std::string read_crash_log_tail(platform::Env& env, platform::Files& files) {
  const auto path = crash_log_path(env);
  if (!path) return "";
  const auto tail = files.read_tail(*path, kTailBytes);
  if (!tail) return "";
  std::string_view text = *tail;
  // A tail cut from a longer log may begin inside a character: its continuation bytes go.
  if (tail->size() == kTailBytes) {
    for (int i = 0; i < 3 && !text.empty() && (static_cast<unsigned char>(text.front()) & 0xC0) == 0x80; ++i) {
      text.remove_prefix(1);
    }
  }
  if (!is_valid_utf8(text)) return "";
  return last_code_points(text, kTailCodePoints);
}

}  // namespace quorvel
