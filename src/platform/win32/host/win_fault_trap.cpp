// The running program's own fatal failures on Windows. A C++ throw is an SEH exception raised
// by GCC's unwinder: a vectored handler sees it first, on the throwing thread, and keeps the
// stack it came from. A fault nothing handled reaches the unhandled-exception filter; abort()
// (std::terminate's end) never does, so SIGABRT is caught as well. Stacks are walked with
// CaptureStackBackTrace and named through DbgHelp where the modules carry symbols it can read.

#include "platform/fault_trap.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <cxxabi.h>
#include <unwind.h>

#include "platform/fault_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <dbghelp.h>

namespace quorvel::platform {
namespace {

constexpr int kMaxFrames = 62;  // what CaptureStackBackTrace takes on every Windows
// The exception code GCC's SEH unwinder raises a C++ throw with ("GCC" after a 0x20 byte); its
// first parameter is the exception's _Unwind_Exception, which the thrown object follows.
constexpr DWORD kGccThrow = 0x20474343;

// ---- Symbols (normal context only: these allocate and take DbgHelp's lock) ---------------------

struct DbgHelp {
  using SymInitializeW_t = BOOL(WINAPI*)(HANDLE, PCWSTR, BOOL);
  using SymSetOptions_t = DWORD(WINAPI*)(DWORD);
  using SymFromAddrW_t = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFOW);
  using SymGetLineFromAddrW64_t = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINEW64);
  SymFromAddrW_t from_addr = nullptr;
  SymGetLineFromAddrW64_t line_from_addr = nullptr;
  std::mutex mutex;  // DbgHelp's calls are not safe from several threads

  DbgHelp() {
    // From the system folder only, as every library this program loads.
    HMODULE module = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return;
    const auto initialize = reinterpret_cast<SymInitializeW_t>(reinterpret_cast<void*>(GetProcAddress(module, "SymInitializeW")));
    const auto set_options = reinterpret_cast<SymSetOptions_t>(reinterpret_cast<void*>(GetProcAddress(module, "SymSetOptions")));
    from_addr = reinterpret_cast<SymFromAddrW_t>(reinterpret_cast<void*>(GetProcAddress(module, "SymFromAddrW")));
    line_from_addr =
        reinterpret_cast<SymGetLineFromAddrW64_t>(reinterpret_cast<void*>(GetProcAddress(module, "SymGetLineFromAddrW64")));
    if (initialize == nullptr || set_options == nullptr) {
      from_addr = nullptr;
      line_from_addr = nullptr;
      return;
    }
    set_options(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_NO_PROMPTS);
    if (!initialize(GetCurrentProcess(), nullptr, TRUE)) {
      from_addr = nullptr;
      line_from_addr = nullptr;
    }
  }
};

DbgHelp& dbghelp() {
  static DbgHelp instance;
  return instance;
}

std::string utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string out(static_cast<std::size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return out;
}

FrameInfo frame_info(std::uintptr_t pc) {
  FrameInfo info;
  DbgHelp& help = dbghelp();
  if (help.from_addr == nullptr) return info;
  std::lock_guard lock(help.mutex);
  alignas(SYMBOL_INFOW) std::array<std::uint8_t, sizeof(SYMBOL_INFOW) + 512 * sizeof(wchar_t)> buffer{};
  auto* symbol = reinterpret_cast<SYMBOL_INFOW*>(buffer.data());
  symbol->SizeOfStruct = sizeof(SYMBOL_INFOW);
  symbol->MaxNameLen = 512;
  DWORD64 displacement = 0;
  if (help.from_addr(GetCurrentProcess(), pc, &displacement, symbol)) info.function = utf8(symbol->Name);
  IMAGEHLP_LINEW64 line{};
  line.SizeOfStruct = sizeof line;
  DWORD column = 0;
  if (help.line_from_addr != nullptr && help.line_from_addr(GetCurrentProcess(), pc, &column, &line) &&
      line.FileName != nullptr) {
    info.file = utf8(line.FileName);
    info.line = static_cast<int>(line.LineNumber);
  }
  return info;
}

// The module's file name and the offset into it: enough to find the function afterwards
// (addr2line -e MODULE with the module's image base added), learnt without allocating.
struct ModuleOffset {
  std::array<wchar_t, MAX_PATH> name{};
  std::uintptr_t offset = 0;
  bool found = false;
};

ModuleOffset module_offset(std::uintptr_t pc) {
  ModuleOffset out;
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(pc), &module) &&
      GetModuleFileNameW(module, out.name.data(), static_cast<DWORD>(out.name.size())) != 0) {
    out.offset = pc - reinterpret_cast<std::uintptr_t>(module);
    out.found = true;
  }
  return out;
}

std::string module_offset_text(std::uintptr_t pc) {
  const ModuleOffset m = module_offset(pc);
  char text[64];
  if (!m.found) {
    std::snprintf(text, sizeof text, "0x%zx", static_cast<std::size_t>(pc));
    return text;
  }
  std::snprintf(text, sizeof text, "+0x%zx", static_cast<std::size_t>(m.offset));
  return utf8(m.name.data()) + text;
}

// Whether the address lies in the program's own image: a throw site is named from there, not
// from a system library whose symbols DbgHelp happens to have.
bool in_program(std::uintptr_t pc) {
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(pc), &module) &&
         module == GetModuleHandleW(nullptr);
}

const FrameNamer& namer() {
  static const FrameNamer instance{frame_info, module_offset_text, in_program};
  return instance;
}

// ---- Throw sites ------------------------------------------------------------------------------

// The last few throws of this thread, each with the stack it was thrown from.
struct ThrowRecord {
  const void* object = nullptr;
  int count = 0;
  std::array<void*, kMaxFrames> frames{};
};
constexpr std::size_t kThrowRecords = 4;
thread_local std::array<ThrowRecord, kThrowRecords> t_throws;
thread_local std::size_t t_next_throw = 0;

// How a C++ exception was raised, told by the runtime function the stack passes through: a
// throw expression (__cxa_throw), "throw;" in a handler (__cxa_rethrow), or neither
// (std::rethrow_exception, another thread's exception raised again).
enum class Raise { thrown, rethrown, other };

struct RaiseSite {
  Raise how = Raise::other;
  int first = 0;  // the first frame of the code that raised it
};

RaiseSite raise_site(void* const* frames, int count) {
  const auto cxa_throw = reinterpret_cast<DWORD64>(&abi::__cxa_throw);
  const auto cxa_rethrow = reinterpret_cast<DWORD64>(&abi::__cxa_rethrow);
  for (int i = 0; i < count; ++i) {
    DWORD64 base = 0;
    const PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(reinterpret_cast<DWORD64>(frames[i]) - 1, &base, nullptr);
    if (entry == nullptr) continue;
    if (base + entry->BeginAddress == cxa_throw) return {Raise::thrown, i + 1};
    if (base + entry->BeginAddress == cxa_rethrow) return {Raise::rethrown, i + 1};
  }
  // The frames after the system's exception dispatch.
  const HMODULE self = GetModuleHandleW(nullptr);
  int last_outside = -1;
  for (int i = 0; i < count; ++i) {
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(frames[i]), &module) &&
        module != self) {
      last_outside = i;
    }
  }
  return {Raise::other, std::min(count, last_outside + 1)};
}

void record_throw(const EXCEPTION_RECORD& exception) {
  if (exception.NumberParameters < 1 || exception.ExceptionInformation[0] == 0) return;
  const auto* header = reinterpret_cast<const _Unwind_Exception*>(exception.ExceptionInformation[0]);
  const void* object = header + 1;
  std::array<void*, kMaxFrames> frames{};
  const int count = static_cast<int>(CaptureStackBackTrace(0, kMaxFrames, frames.data(), nullptr));
  const RaiseSite site = raise_site(frames.data(), count);
  // The stack of the throw expression is the one worth keeping: raising the same object again
  // leaves it alone. A new throw may reuse a freed exception's address, and replaces its record.
  ThrowRecord* known = nullptr;
  for (ThrowRecord& r : t_throws) {
    if (r.object == object) known = &r;
  }
  if (known != nullptr && site.how != Raise::thrown) return;
  ThrowRecord& r = known != nullptr ? *known : t_throws[t_next_throw++ % kThrowRecords];
  r.object = object;
  r.count = count - site.first;
  std::copy_n(frames.begin() + site.first, r.count, r.frames.begin());
}

LONG CALLBACK on_first_chance(EXCEPTION_POINTERS* pointers) {
  if (pointers != nullptr && pointers->ExceptionRecord != nullptr &&
      pointers->ExceptionRecord->ExceptionCode == kGccThrow) {
    record_throw(*pointers->ExceptionRecord);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// ---- Fatal faults (the handler's side: no allocation, no lock of ours) -------------------------

struct FaultTarget {
  std::array<wchar_t, 4096> folder{};
  std::array<wchar_t, 4096> file{};
  std::array<char, 256> entry_head{};
};
std::atomic<const FaultTarget*> g_target{nullptr};
std::array<char, 256> g_report_prefix{};
std::once_flag g_installed;
std::atomic<bool> g_reported{false};
thread_local bool t_terminating = false;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

class Line : public FixedLine<2048> {
 public:
  using FixedLine::add;
  void add_wide(const wchar_t* text) {
    char bytes[1024];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    if (n > 0) add(bytes);
  }
};

void write_all(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

const char* exception_text(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION (invalid memory access)";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION (illegal instruction)";
    case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION (privileged instruction)";
    case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW (stack overflow)";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO (arithmetic fault)";
    case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR (memory could not be read in)";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "EXCEPTION_DATATYPE_MISALIGNMENT (misaligned access)";
    case kGccThrow: return "unhandled C++ exception";
    default: return "fatal exception";
  }
}

// "   3: C:\Program Files\Quorvel\quorvel.exe+0x3c8e0 [0x7ff6...]".
void write_frame(HANDLE file, int number, void* frame) {
  Line line;
  line.add_frame_number(number);
  const auto pc = reinterpret_cast<std::uintptr_t>(frame);
  const ModuleOffset m = module_offset(pc - 1);
  if (m.found) {
    line.add_wide(m.name.data());
    line.add('+');
    line.add_hex(m.offset + 1);
    line.add(' ');
  }
  line.add('[');
  line.add_hex(pc);
  line.add("]\n");
  write_all(file, line.data(), line.size());
}

void write_fault_entry(const char* description, void* const* frames, int count) {
  const FaultTarget* target = g_target.load();
  if (target == nullptr || target->file[0] == L'\0') return;
  HANDLE file = CreateFileW(target->file.data(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
    CreateDirectoryW(target->folder.data(), nullptr);
    file = CreateFileW(target->file.data(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t units = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;
  Line head;
  head.add('[');
  head.add_decimal(units > kUnixEpoch ? (units - kUnixEpoch) / 10000000 : 0);
  head.add("] ");
  head.add(target->entry_head.data());
  head.add(g_report_prefix.data());
  head.add(description);
  head.add('\n');
  write_all(file, head.data(), head.size());
  for (int i = 0; i < count; ++i) write_frame(file, i, frames[i]);
  write_all(file, "\n", 1);
  CloseHandle(file);
}

void report_fault(const char* description, int skip) {
  if (t_terminating || g_reported.exchange(true)) return;
  std::array<void*, kMaxFrames> frames{};
  const int count = static_cast<int>(CaptureStackBackTrace(static_cast<DWORD>(skip + 1), kMaxFrames, frames.data(), nullptr));
  write_fault_entry(description, frames.data(), count);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE) {
    write_all(err, g_report_prefix.data(), std::strlen(g_report_prefix.data()));
    write_all(err, description, std::strlen(description));
    write_all(err, "\n", 1);
  }
}

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* pointers) {
  Line description;
  const DWORD code = pointers != nullptr && pointers->ExceptionRecord != nullptr ? pointers->ExceptionRecord->ExceptionCode : 0;
  description.add(exception_text(code));
  if (code == EXCEPTION_ACCESS_VIOLATION && pointers->ExceptionRecord->NumberParameters >= 2) {
    description.add(" at address ");
    description.add_hex(pointers->ExceptionRecord->ExceptionInformation[1]);
  }
  description.add('\0');
  // The stack walked from here holds the system's dispatch frames above the faulting one.
  report_fault(description.data(), 0);
  // A filter that was there before (the C runtime's, which hands faults to signal handlers) has
  // its say. Where it would pass the fault on, the process ends here with the fault's code as its
  // exit status, as it would have, without the system's debugger being started on it (Wine
  // starts winedbg, whose end leaves the exit status to chance).
  const LONG previous = g_previous_filter != nullptr ? g_previous_filter(pointers) : EXCEPTION_CONTINUE_SEARCH;
  return previous == EXCEPTION_CONTINUE_SEARCH ? EXCEPTION_EXECUTE_HANDLER : previous;
}

// A stack overflow leaves too little stack for the filter on some systems: reported at first
// sight, from the guard page the system gives the handler.
LONG CALLBACK on_stack_overflow(EXCEPTION_POINTERS* pointers) {
  if (pointers != nullptr && pointers->ExceptionRecord != nullptr &&
      pointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
    report_fault(exception_text(EXCEPTION_STACK_OVERFLOW), 0);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int) {
  report_fault("SIGABRT (abort)", 0);
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

template <std::size_t N>
bool copy_wide(std::array<wchar_t, N>& to, const std::string& text) {
  if (text.empty()) {
    to[0] = L'\0';
    return true;
  }
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, to.data(), static_cast<int>(N));
  return n > 0;
}

template <std::size_t N>
bool copy_text(std::array<char, N>& to, const std::string& text) {
  if (text.size() >= N) return false;
  std::memcpy(to.data(), text.c_str(), text.size() + 1);
  return true;
}

// The throw-site handler is in place before main: a throw during start-up is kept too.
struct ThrowWatch {
  ThrowWatch() { AddVectoredExceptionHandler(1, on_first_chance); }
} const g_throw_watch;

}  // namespace

std::string capture_backtrace(int skip) {
  std::array<void*, kMaxFrames> frames{};
  const int count = static_cast<int>(CaptureStackBackTrace(static_cast<DWORD>(skip + 1), kMaxFrames, frames.data(), nullptr));
  return format_frames(frames.data(), count, namer(), nullptr);
}

std::optional<ThrowOrigin> current_exception_origin() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return std::nullopt;
  // libstdc++'s exception_ptr is the thrown object's address.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  const void* object = nullptr;
  std::memcpy(&object, static_cast<const void*>(&current), sizeof object);
  for (std::size_t i = 0; i < kThrowRecords; ++i) {
    const ThrowRecord& r = t_throws[(t_next_throw + kThrowRecords - 1 - i) % kThrowRecords];
    if (r.object != object || r.count == 0) continue;
    ThrowOrigin origin;
    origin.backtrace = format_frames(r.frames.data(), r.count, namer(), &origin.site);
    return origin;
  }
  return std::nullopt;
}

void set_fault_log(const FaultLog& log) {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<FaultTarget>> targets;
  auto target = std::make_unique<FaultTarget>();
  if (!copy_wide(target->folder, log.folder) || !copy_wide(target->file, log.file) ||
      !copy_text(target->entry_head, log.entry_prefix)) {
    target->file[0] = L'\0';
  }
  std::lock_guard lock(mutex);
  g_target.store(target.get());
  targets.push_back(std::move(target));
}

void note_terminating() { t_terminating = true; }

void trap_fatal_faults(const std::string& report_prefix) {
  std::call_once(g_installed, [&] {
    (void)copy_text(g_report_prefix, report_prefix);
    // Room for the handlers when the stack has overflowed.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    g_previous_filter = SetUnhandledExceptionFilter(on_unhandled);
    AddVectoredExceptionHandler(0, on_stack_overflow);
    std::signal(SIGABRT, on_abort);
    // The module list and DbgHelp are ready before any fault.
    (void)module_offset(reinterpret_cast<std::uintptr_t>(&trap_fatal_faults));
  });
}

}  // namespace quorvel::platform
