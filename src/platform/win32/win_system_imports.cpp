// The functions the program takes from system libraries that are not KnownDLLs (pdh, powrprof,
// dxgi, iphlpapi, winhttp). Imported statically, such a library is looked for first in
// the executable's own folder, and loaded before the first statement of the program runs: a
// copy planted beside a per-user or portable install would run inside the program, with
// administrator rights in its elevated instance. So none is imported: each function is defined
// here as the stub an import library would give (a jump through a slot), and the slot starts at
// a resolver that loads the library from the system folder alone (LoadLibraryExW with
// LOAD_LIBRARY_SEARCH_SYSTEM32) on the first call, stores the real function in the slot and
// calls it. Callers keep the declarations of the system's headers and call as before.
//
// A function the system folder does not offer answers the failure its own documentation gives,
// with GetLastError ERROR_PROC_NOT_FOUND; nothing is looked for anywhere else.

#include <atomic>

// The same order as everywhere on this side: the headers after windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <dxgi.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <pdh.h>
#include <powrprof.h>
#include <winhttp.h>

namespace {

// The library's module, loaded from the system folder once (a module stays loaded: the
// functions taken from it stay valid). Safe from several threads: two first calls at once load
// it twice, which only counts up its reference.
FARPROC system_function(const wchar_t* library, const char* name) {
  const HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return GetProcAddress(module, name);
}

template <typename Fn, typename Row>
struct Resolver;

template <typename R, typename... Args, typename Row>
struct Resolver<R (*)(Args...), Row> {
  using Fn = R (*)(Args...);
  static R call(Args... args) {
    const auto real = reinterpret_cast<Fn>(reinterpret_cast<void*>(system_function(Row::library, Row::name)));
    if (real == nullptr) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return static_cast<R>(Row::failure());
    }
    // Every thread that gets here stores the same value; the stub reads the slot afresh.
    std::atomic_ref<Fn>(Row::slot()).store(real, std::memory_order_release);
    return real(args...);
  }
};

}  // namespace

// Every function taken this way: its library, its name and what it answers when it can't be
// had (the failure its documentation gives).
#define QUORVEL_SYSTEM_IMPORTS(X)                                              \
  /* Performance counters. */                                                  \
  X(L"pdh.dll", PdhOpenQueryW, kMissing)                                       \
  X(L"pdh.dll", PdhAddEnglishCounterW, kMissing)                               \
  X(L"pdh.dll", PdhCollectQueryData, kMissing)                                 \
  X(L"pdh.dll", PdhGetFormattedCounterValue, kMissing)                         \
  X(L"pdh.dll", PdhGetFormattedCounterArrayW, kMissing)                        \
  X(L"pdh.dll", PdhCloseQuery, kMissing)                                       \
  /* Processor power information. */                                          \
  X(L"powrprof.dll", CallNtPowerInformation, kMissingNt)                       \
  /* Graphics adapters. */                                                     \
  X(L"dxgi.dll", CreateDXGIFactory1, kMissingHr)                               \
  /* IP Helper: adapters, routes and echo requests. */                         \
  X(L"iphlpapi.dll", GetAdaptersAddresses, static_cast<ULONG>(kMissing))       \
  X(L"iphlpapi.dll", GetBestInterfaceEx, static_cast<DWORD>(kMissing))         \
  X(L"iphlpapi.dll", IcmpCreateFile, INVALID_HANDLE_VALUE)                     \
  X(L"iphlpapi.dll", IcmpSendEcho, DWORD{0})                                   \
  X(L"iphlpapi.dll", IcmpCloseHandle, FALSE)                                   \
  /* WinHTTP: the update's downloads. */                                       \
  X(L"winhttp.dll", WinHttpOpen, static_cast<HINTERNET>(nullptr))              \
  X(L"winhttp.dll", WinHttpConnect, static_cast<HINTERNET>(nullptr))           \
  X(L"winhttp.dll", WinHttpOpenRequest, static_cast<HINTERNET>(nullptr))       \
  X(L"winhttp.dll", WinHttpCloseHandle, FALSE)                                 \
  X(L"winhttp.dll", WinHttpCrackUrl, FALSE)                                    \
  X(L"winhttp.dll", WinHttpQueryHeaders, FALSE)                                \
  X(L"winhttp.dll", WinHttpReadData, FALSE)                                    \
  X(L"winhttp.dll", WinHttpReceiveResponse, FALSE)                             \
  X(L"winhttp.dll", WinHttpSendRequest, FALSE)                                 \
  X(L"winhttp.dll", WinHttpSetOption, FALSE)                                   \
  X(L"winhttp.dll", WinHttpSetTimeouts, FALSE)

namespace {
constexpr LONG kMissing = ERROR_PROC_NOT_FOUND;
constexpr NTSTATUS kMissingNt = static_cast<NTSTATUS>(0xC000007A);  // STATUS_PROCEDURE_NOT_FOUND
constexpr HRESULT kMissingHr = static_cast<HRESULT>(0x8007007F);    // HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)
}  // namespace

// Each function's slot, named as an import library names it (__imp_ and the function's name),
// starting at its resolver.
#define QUORVEL_IMPORT_SLOT(library_name, function, failure_value)                                  \
  extern "C" decltype(&::function) __imp_##function;                                                \
  namespace {                                                                                        \
  struct function##_row {                                                                            \
    static constexpr const wchar_t* library = library_name;                                          \
    static constexpr const char* name = #function;                                                   \
    static decltype(&::function)& slot() { return __imp_##function; }                                \
    static auto failure() { return failure_value; }                                                  \
  };                                                                                                 \
  }                                                                                                  \
  decltype(&::function) __imp_##function = &Resolver<decltype(&::function), function##_row>::call;
QUORVEL_SYSTEM_IMPORTS(QUORVEL_IMPORT_SLOT)

// The stubs the callers link against, as an import library's: a jump through the slot. They sit
// in the body of a function of their own so that they land in its code section.
#define QUORVEL_IMPORT_STUB(library_name, function, failure_value) \
  ".globl " #function "\n" #function ":\n\tjmp *__imp_" #function "(%rip)\n"
extern "C" __attribute__((naked, used)) void quorvel_system_import_stubs() {
  asm(QUORVEL_SYSTEM_IMPORTS(QUORVEL_IMPORT_STUB));
}
