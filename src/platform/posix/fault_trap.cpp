#include "platform/fault_trap.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include <backtrace.h>

#include "platform/fault_text.hpp"
#include "platform/posix/throw_record.hpp"

namespace quorvel::platform {
namespace {

constexpr int kMaxFrames = 64;

// ---- Symbols and source positions (normal context only: these allocate) ----------------------

backtrace_state* symbol_state() {
  static backtrace_state* const state =
      backtrace_create_state(nullptr, /*threaded=*/1, [](void*, const char*, int) {}, nullptr);
  return state;
}

std::string demangled(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && readable != nullptr ? readable : name;
  std::free(readable);
  return out;
}

// The innermost function at `pc` (an inlined one first) with its source position when the
// debug information has one; else the symbol the module exports.
FrameInfo frame_info(std::uintptr_t pc) {
  FrameInfo info;
  if (backtrace_state* state = symbol_state()) {
    backtrace_pcinfo(
        state, pc,
        [](void* data, std::uintptr_t, const char* file, int line, const char* function) {
          auto* out = static_cast<FrameInfo*>(data);
          if (file == nullptr && function == nullptr) return 0;
          out->function = demangled(function);
          out->file = file != nullptr ? file : "";
          out->line = line;
          return 1;
        },
        [](void*, const char*, int) {}, &info);
    if (info.function.empty()) {
      backtrace_syminfo(
          state, pc,
          [](void* data, std::uintptr_t, const char* name, std::uintptr_t, std::uintptr_t) {
            if (name != nullptr) static_cast<FrameInfo*>(data)->function = demangled(name);
          },
          [](void*, const char*, int) {}, &info);
    }
  }
  return info;
}

std::string module_offset(std::uintptr_t pc) {
  Dl_info dl{};
  char text[64];
  if (dladdr(reinterpret_cast<void*>(pc), &dl) != 0 && dl.dli_fname != nullptr) {
    std::snprintf(text, sizeof text, "+0x%zx", static_cast<std::size_t>(pc - reinterpret_cast<std::uintptr_t>(dl.dli_fbase)));
    return std::string(dl.dli_fname) + text;
  }
  std::snprintf(text, sizeof text, "0x%zx", static_cast<std::size_t>(pc));
  return text;
}

const FrameNamer& namer() {
  static const FrameNamer instance{frame_info, module_offset};
  return instance;
}

// ---- Throw sites ------------------------------------------------------------------------------

// The last few throws of this thread, each with the stack it was thrown from. Several, because a
// handler may throw and catch again before it reports the exception it handles.
struct ThrowRecord {
  const void* object = nullptr;
  const std::type_info* type = nullptr;
  int count = 0;
  std::array<void*, kMaxFrames> frames{};
};
constexpr std::size_t kThrowRecords = 4;
thread_local std::array<ThrowRecord, kThrowRecords> t_throws;
thread_local std::size_t t_next_throw = 0;

}  // namespace

namespace detail {

ThrowFunction real_throw() {
  static const auto real = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return real;
}

void record_throw(const void* object, const void* type_info, const void* thrower_return) {
  const auto* type = static_cast<const std::type_info*>(type_info);
  ThrowRecord& r = t_throws[t_next_throw++ % kThrowRecords];
  r.object = object;
  r.type = type;
  std::array<void*, kMaxFrames + 4> frames{};
  const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
  // The frames of this function and of __cxa_throw (how many depends on the compiler and its
  // sanitizers) end where the thrower's begins.
  int first = 0;
  while (first < count && frames[static_cast<std::size_t>(first)] != thrower_return) ++first;
  if (first == count) first = std::min(count, 2);
  r.count = std::min(count - first, kMaxFrames);
  std::copy_n(frames.begin() + first, r.count, r.frames.begin());
}

}  // namespace detail

namespace {

// ---- Fatal faults (the handler's side: async-signal-safe only) ---------------------------------

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::array<struct sigaction, kFatalSignals.size()> g_previous{};
std::once_flag g_installed;
thread_local bool t_terminating = false;

struct FaultTarget {
  std::array<char, 4096> folder{};
  std::array<char, 4096> file{};
  std::array<char, 256> entry_head{};
};
std::atomic<const FaultTarget*> g_target{nullptr};
std::array<char, 256> g_report_prefix{};
std::array<char, 4096> g_executable{};  // the main program, whose link map has no name

using Line = FixedLine<1024>;

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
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

// "   3: /usr/lib/x86_64-linux-gnu/libc.so.6+0x3c8e0 [0x7f...]": enough to find the function
// afterwards (addr2line -e MODULE OFFSET), learnt without the loader's lock.
void write_frame(int fd, int number, void* frame) {
  Line line;
  line.add_frame_number(number);
  const auto pc = reinterpret_cast<std::uintptr_t>(frame);
  dl_find_object found{};
  if (_dl_find_object(reinterpret_cast<void*>(pc - 1), &found) == 0 && found.dlfo_link_map != nullptr) {
    const char* name = found.dlfo_link_map->l_name;
    line.add(name != nullptr && *name != '\0' ? name : g_executable.data());
    line.add('+');
    line.add_hex(pc - reinterpret_cast<std::uintptr_t>(found.dlfo_map_start));
    line.add(' ');
  }
  line.add('[');
  line.add_hex(pc);
  line.add("]\n");
  write_all(fd, line.data(), line.size());
}

void write_fault_entry(const char* description) {
  const FaultTarget* target = g_target.load();
  if (target == nullptr || target->file[0] == '\0') return;
  int fd = ::open(target->file.data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ENOENT) {
    ::mkdir(target->folder.data(), 0755);
    fd = ::open(target->file.data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
  if (fd < 0) return;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  Line head;
  head.add('[');
  head.add_decimal(now.tv_sec > 0 ? static_cast<std::uint64_t>(now.tv_sec) : 0);
  head.add("] ");
  head.add(target->entry_head.data());
  head.add(g_report_prefix.data());
  head.add(description);
  head.add('\n');
  write_all(fd, head.data(), head.size());
  std::array<void*, kMaxFrames> frames{};
  const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
  for (int i = 1; i < count; ++i) write_frame(fd, i - 1, frames[static_cast<std::size_t>(i)]);  // 0 is this function
  write_all(fd, "\n", 1);
  ::close(fd);
}

void on_signal(int sig, siginfo_t* info, void*) {
  // Whatever happens below, a second fault of this kind ends the process the old way.
  std::size_t index = 0;
  while (index < kFatalSignals.size() && kFatalSignals[index] != sig) ++index;
  if (index < kFatalSignals.size()) sigaction(sig, &g_previous[index], nullptr);

  if (!t_terminating) {
    Line description;
    description.add(signal_text(sig));
    if (sig != SIGABRT && info != nullptr) {
      description.add(" at address ");
      description.add_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    description.add('\0');
    write_fault_entry(description.data());
    write_all(STDERR_FILENO, g_report_prefix.data(), std::strlen(g_report_prefix.data()));
    write_all(STDERR_FILENO, description.data(), description.size() - 1);
    write_all(STDERR_FILENO, "\n", 1);
  }
  // Raised again, the signal is delivered once this handler returns (it is blocked until
  // then), now to the earlier handler.
  raise(sig);
}

template <std::size_t N>
bool copy_text(std::array<char, N>& to, const std::string& text) {
  if (text.size() >= N) return false;
  std::memcpy(to.data(), text.c_str(), text.size() + 1);
  return true;
}

// What the handler will need, done while the process is sound: the unwinder loaded, the
// program's own path read, and __cxa_throw's next definition found.
__attribute__((constructor)) void prepare() {
  std::array<void*, 4> frames{};
  (void)backtrace(frames.data(), static_cast<int>(frames.size()));
  const ssize_t n = ::readlink("/proc/self/exe", g_executable.data(), g_executable.size() - 1);
  if (n > 0) g_executable[static_cast<std::size_t>(n)] = '\0';
  (void)detail::real_throw();
}

}  // namespace

std::string capture_backtrace(int skip) {
  std::array<void*, kMaxFrames> frames{};
  const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
  const int first = std::min(count, skip + 1);  // frame 0 is this function
  return format_frames(frames.data() + first, count - first, namer(), nullptr);
}

std::optional<ThrowOrigin> current_exception_origin() {
  const std::exception_ptr current = std::current_exception();
  if (!current || !*static_cast<const volatile bool*>(&detail::kThrowSitesRecorded)) return std::nullopt;
  // libstdc++'s exception_ptr is the thrown object's address, the one __cxa_throw was given.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  const void* object = nullptr;
  std::memcpy(&object, static_cast<const void*>(&current), sizeof object);
  const std::type_info* type = abi::__cxa_current_exception_type();
  for (std::size_t i = 0; i < kThrowRecords; ++i) {
    const ThrowRecord& r = t_throws[(t_next_throw + kThrowRecords - 1 - i) % kThrowRecords];
    if (r.object != object || r.type == nullptr || type == nullptr || *r.type != *type || r.count == 0) continue;
    ThrowOrigin origin;
    origin.backtrace = format_frames(r.frames.data(), r.count, namer(), &origin.site);
    return origin;
  }
  return std::nullopt;
}

void set_fault_log(const FaultLog& log) {
  // Every target stays alive for the process: a handler may be reading an earlier one.
  static std::mutex mutex;
  static std::vector<std::unique_ptr<FaultTarget>> targets;
  auto target = std::make_unique<FaultTarget>();
  if (!copy_text(target->folder, log.folder) || !copy_text(target->file, log.file) ||
      !copy_text(target->entry_head, log.entry_prefix)) {
    target->file[0] = '\0';
  }
  std::lock_guard lock(mutex);
  g_target.store(target.get());
  targets.push_back(std::move(target));
}

void note_terminating() { t_terminating = true; }

void trap_fatal_faults(const std::string& report_prefix) {
  std::call_once(g_installed, [&] {
    (void)copy_text(g_report_prefix, report_prefix);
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
  });
}

}  // namespace quorvel::platform
