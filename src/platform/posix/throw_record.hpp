#pragma once

// Between the interposed __cxa_throw (throw_site.cpp) and the records it fills
// (fault_trap.cpp). The type is passed as void*, as the compiler's own declaration of
// __cxa_throw has it.

namespace quorvel::platform::detail {

using ThrowFunction = void (*)(void*, void*, void (*)(void*));

// The C++ runtime's __cxa_throw, the one this program's stands in front of.
ThrowFunction real_throw();

// Keeps the stack of this throw for current_exception_origin, from the thrower's frame on (the
// one `thrower_return` returns into).
void record_throw(const void* object, const void* type_info, const void* thrower_return);

// Defined beside the interposed __cxa_throw; whoever reads it links that file in.
extern const bool kThrowSitesRecorded;

}  // namespace quorvel::platform::detail
