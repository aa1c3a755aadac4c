/*
 * Turns the exception being handled into a report and passes it to one process-wide handler. The
 * handler and the optional source of throw locations are atomic globals, so threads can report
 * while another replaces them. Describing an exception has no effect beyond the returned value;
 * only the report functions call the handler.
 */
#include "common/fatal_error.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>

namespace quorvel {
namespace {

std::atomic<FatalErrorHandler> g_handler{print_failure_report};
std::atomic<ExceptionOrigin> g_origin{nullptr};

std::string type_name(const std::type_info* type) {
  if (type == nullptr) return "unknown exception";
  int status = 0;
  // The readable name is allocated with malloc, so it is copied into `out` before being freed; on
  // failure the raw name is used.
  char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string out = status == 0 && readable != nullptr ? readable : type->name();
  std::free(readable);
  return out;
}

}  // namespace

std::string location_text(const std::source_location& where) {
  return std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
}

std::string format_failure_report(const FailureReport& report) {
  if (report.location.empty()) return "falha fatal:\n" + report.message;
  return "falha fatal em " + report.location + ":\n" + report.message;
}

FatalErrorHandler set_fatal_error_handler(FatalErrorHandler handler) { return g_handler.exchange(handler); }

void print_failure_report(const FailureReport& report) {
  const std::string text = format_failure_report(report) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void set_exception_origin(ExceptionOrigin origin) { g_origin.store(origin); }

void report_fatal_error(const FailureReport& report) {
  // With a null handler installed the report is dropped.
  if (const FatalErrorHandler handler = g_handler.load()) handler(report);
}

CaughtFailure describe_current_exception(std::source_location where) {
  CaughtFailure out;
  out.report.location = location_text(where);
  // Must come before the bare `throw` below, which ends the process when no exception is being
  // handled.
  if (!std::current_exception()) {
    out.report.message = "unknown exception";
    return out;
  }
  if (const ExceptionOrigin origin = g_origin.load()) {
    std::string location;
    std::string backtrace;
    // Written to locals first, so an origin that answers false leaves the catch location
    // untouched.
    if (origin(location, backtrace)) {
      out.report.location = std::move(location);
      out.report.backtrace = std::move(backtrace);
    }
  }
  const std::string type = type_name(abi::__cxa_current_exception_type());
  try {
    // Rethrown only to reach `what()`. Anything not derived from std::exception is swallowed here
    // and reported by type alone: `throw 42` gives "int".
    throw;
  } catch (const std::exception& e) {
    out.message = e.what();
    out.has_message = true;
  } catch (...) {
  }
  out.report.message = out.has_message ? type + ": " + out.message : type;
  return out;
}

CaughtFailure report_current_exception(std::source_location where) {
  CaughtFailure failure = describe_current_exception(where);
  report_fatal_error(failure.report);
  return failure;
}

}  // namespace quorvel
