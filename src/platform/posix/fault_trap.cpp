#include "platform/fault_trap.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace quorvel::platform {
namespace {

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<FaultCallback> g_callback{nullptr};
std::array<struct sigaction, kFatalSignals.size()> g_previous{};
std::once_flag g_installed;

// "module(mangled+0x1f) [0x...]" with the mangled name readable.
std::string demangle_frame(const char* frame) {
  const char* open = std::strchr(frame, '(');
  const char* plus = open != nullptr ? std::strchr(open, '+') : nullptr;
  if (open == nullptr || plus == nullptr || plus == open + 1) return frame;
  const std::string mangled(open + 1, plus);
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || readable == nullptr) {
    std::free(readable);
    return frame;
  }
  std::string out(frame, open + 1);
  out += readable;
  out += plus;
  std::free(readable);
  return out;
}

const char* signal_text(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "fatal signal";
  }
}

void on_signal(int sig, siginfo_t* info, void*) {
  // Whatever happens below, a second fault of this kind ends the process the old way.
  std::size_t index = 0;
  while (index < kFatalSignals.size() && kFatalSignals[index] != sig) ++index;
  if (index < kFatalSignals.size()) sigaction(sig, &g_previous[index], nullptr);

  if (const FaultCallback callback = g_callback.load()) {
    char description[128];
    if (sig == SIGABRT || info == nullptr) {
      std::snprintf(description, sizeof description, "%s", signal_text(sig));
    } else {
      std::snprintf(description, sizeof description, "%s at address %p", signal_text(sig), info->si_addr);
    }
    callback(description);
  }
  // Raised again, the signal is delivered once this handler returns (it is blocked until
  // then), now to the earlier handler.
  raise(sig);
}

}  // namespace

std::string capture_backtrace(int skip) {
  std::array<void*, 128> frames{};
  const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
  char** symbols = backtrace_symbols(frames.data(), count);
  std::string out;
  int number = 0;
  for (int i = skip + 1; i < count; ++i) {  // frame 0 is this function
    char line[32];
    std::snprintf(line, sizeof line, "%4d: ", number++);
    out += line;
    if (symbols != nullptr) {
      out += demangle_frame(symbols[i]);
    } else {
      char address[32];
      std::snprintf(address, sizeof address, "%p", frames[static_cast<std::size_t>(i)]);
      out += address;
    }
    out += '\n';
  }
  std::free(symbols);
  if (!out.empty()) out.pop_back();
  return out;
}

void trap_fatal_faults(FaultCallback callback) {
  g_callback.store(callback);
  std::call_once(g_installed, [] {
    // A stack of its own for the installing (main) thread, so that a stack overflow there is
    // still reported.
    static std::array<char, 64 * 1024> alternate_stack;
    stack_t ss{};
    ss.ss_sp = alternate_stack.data();
    ss.ss_size = alternate_stack.size();
    sigaltstack(&ss, nullptr);

    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &action, &g_previous[i]);
    // The first call resolves the unwinder; doing it now keeps a fault handler from loading it.
    (void)capture_backtrace();
  });
}

}  // namespace quorvel::platform
