#pragma once

// A thread with a stack of a chosen size, for work that needs more than the default. Like
// fault_trap.hpp this is about the running program, not the PC.

#include <cstddef>
#include <functional>

namespace quorvel::platform {

// Runs `body` on a new thread whose stack reserves `stack_bytes`, and waits for it to end.
// False, without running `body`, when such a thread cannot be created. `body` must not throw.
[[nodiscard]] bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

}  // namespace quorvel::platform
