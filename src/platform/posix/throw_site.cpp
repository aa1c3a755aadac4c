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

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  quorvel::platform::detail::record_throw(object, type);
#ifdef QUORVEL_ASAN
  __asan_handle_no_return();
#endif
  const auto real = quorvel::platform::detail::real_throw();
  if (real == nullptr) std::abort();
  real(object, type, destroy);
  __builtin_unreachable();
}
