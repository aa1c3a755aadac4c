#pragma once

// What the process itself can learn about its own fatal failures: the calling thread's stack,
// and the faults that end a process without an exception (an invalid memory access, an
// illegal instruction, an abort). Unlike the Machine's areas this is about the running
// program, not the PC: it is process-wide, installed once by the process entry before any
// Machine exists. A Windows backend would use SetUnhandledExceptionFilter and the debug help
// library's stack walk in the same shape.

#include <string>

namespace quorvel::platform {

// The calling thread's stack, one frame per line, innermost first, with the `skip` innermost
// frames (the caller's own) left out. Safe from any thread; used inside a fault handler too,
// where it is the best effort a dying process can make.
[[nodiscard]] std::string capture_backtrace(int skip = 0);

// Called on the faulting thread with a one-line description of the fault ("SIGSEGV
// (segmentation fault) at address 0x0").
using FaultCallback = void (*)(const char* description);

// Catches the fatal faults of every thread: the callback runs, then the handler that was
// installed before takes the fault as it would have without this one (by default the process
// ends with the fault's usual exit status). Installing again replaces the callback only.
void trap_fatal_faults(FaultCallback callback);

}  // namespace quorvel::platform
