#pragma once

// Unexpected fatal errors, in any thread: one handler receives every report. The process
// entry puts the crash log in that place (lib/crash_log.hpp); until then, and in programs
// without it, the report goes to standard error. Every thread's top catches everything and
// reports it here, so an area's own threads need nothing of the application shell.

#include <source_location>
#include <string>

namespace quorvel {

// One fatal error: where it happened ("file:line" or "file:line:column", empty when unknown),
// what, and the stack it happened on (one frame per line; empty: the stack of the thread that
// reports it, taken at the report).
struct FailureReport {
  std::string location;
  std::string message;
  std::string backtrace{};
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

// Passes a fatal error to the handler of fatal errors now installed.
void report_fatal_error(const FailureReport& report);

// Where the exception being handled was thrown and the stack it was thrown from, when the
// process can tell (the process entry hands in the platform's answer); false when it cannot.
using ExceptionOrigin = bool (*)(std::string& location, std::string& backtrace);
void set_exception_origin(ExceptionOrigin origin);

// Describes the exception being handled (call it inside a catch block) as a report: its type
// and message, located where it was thrown with the stack it was thrown from (where it was
// caught, `where`, when that is unknown). Answers the message alone, for texts such as the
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

}  // namespace quorvel
