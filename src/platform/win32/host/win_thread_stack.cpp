/*
 * Runs a callable on a new thread with a stack size of the caller's choosing and blocks until it
 * has finished.
 */
#include "platform/thread_stack.hpp"

#include <process.h>
#include <windows.h>

namespace quorvel::platform {
namespace {

unsigned __stdcall run_body(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
  return 0;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  // With this flag stack_bytes is address space reserved, not memory committed up front. Only
  // body's address crosses over; the wait below keeps it valid.
  const auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), run_body,
                                                              const_cast<std::function<void()>*>(&body),
                                                              STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (thread == nullptr) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

}  // namespace quorvel::platform
