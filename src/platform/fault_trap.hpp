#pragma once

// What the process itself can learn about its own fatal failures: the calling thread's stack,
// where the exception being handled was thrown, and the faults that end a process without an
// exception (an invalid memory access, an illegal instruction, an abort). Unlike the Machine's
// areas this is about the running program, not the PC: it is process-wide, installed once by
// the process entry before any Machine exists. A Windows backend would use a vectored exception
// handler (throw sites), SetUnhandledExceptionFilter and the debug help library's stack walk
// and line lookup in the same shape.

#include <optional>
#include <string>

namespace quorvel::platform {

// The calling thread's stack, one frame per line ("   3: function at file:line", or the
// module and offset where there is no debug information), innermost first, with the `skip`
// innermost frames (the caller's own) left out.
[[nodiscard]] std::string capture_backtrace(int skip = 0);

// Where the exception being handled (call it inside a catch block) was thrown: `site` is the
// first frame that has a source position ("file:line"), else the thrower's symbol; `backtrace`
// is the stack at the throw, formatted as capture_backtrace does. None when the throw was not
// seen: thrown on another thread and rethrown here, or before the trap was installed.
struct ThrowOrigin {
  std::string site;
  std::string backtrace;
};
[[nodiscard]] std::optional<ThrowOrigin> current_exception_origin();

// Where a fatal fault is written, fixed before any fault: the log file and its folder as the
// host's own file calls take them, and the text that follows an entry's "[SECONDS] ". The
// entry is "[SECONDS] " + `entry_prefix` + the report prefix (trap_fatal_faults) + the fault's
// one-line description + "\n" + the stack as module+offset lines + "\n\n". An empty `file`
// writes no entry.
struct FaultLog {
  std::string folder;
  std::string file;
  std::string entry_prefix;
};
void set_fault_log(const FaultLog& log);

// Catches the fatal faults of every thread (once per process). The handler uses only
// async-signal-safe calls: no allocation, no lock, so a fault inside the allocator is still
// written. It appends the entry to the fault log, writes `report_prefix` and the description to
// standard error, and then the disposition that was in place before takes the fault as it
// would have without this one (by default the process ends with the fault's usual exit
// status). A fault that follows `note_terminating` on the same thread (the abort of
// std::terminate, already reported) writes nothing.
void trap_fatal_faults(const std::string& report_prefix);
void note_terminating();

}  // namespace quorvel::platform
