// Every throw of the process passes here first, so that the stack it was thrown from is known
// when the exception is reported: the crash log then says where the failure happened, not where
// it was caught. The C++ runtime's own __cxa_throw does the rest. This file includes no
// standard header that declares __cxa_throw with another parameter type.

#include <cstdlib>

#include "platform/posix/throw_record.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_ASAN 1
#endif
#endif

#ifdef QUORVEL_ASAN
// AddressSanitizer's own hook for a throw, which its interceptor of __cxa_throw calls and this
// definition replaces: the stack a throw leaves behind must be unpoisoned.
extern "C" void __asan_handle_no_return();
#endif

// Read by fault_trap.cpp, so that this file is always linked with it: a sanitizer runtime
// linked before the program's libraries already defines __cxa_throw (weakly), and the linker
// would otherwise never look here for it.
namespace quorvel::platform::detail {
extern const bool kThrowSitesRecorded = true;
}

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  quorvel::platform::detail::record_throw(object, type, __builtin_return_address(0));
#ifdef QUORVEL_ASAN
  __asan_handle_no_return();
#endif
  const auto real = quorvel::platform::detail::real_throw();
  if (real == nullptr) std::abort();
  real(object, type, destroy);
  __builtin_unreachable();
}
