/*
 * Makes every area once, through its make function, in the order the header declares the members;
 * the areas live exactly as long as the machine does.
 */
#include "platform/win32/win32_machine.hpp"

namespace quorvel::platform::win32 {

Win32Machine::Win32Machine()
    : registry_(make_registry()),
      files_(make_files()),
      env_(make_env()),
      processes_(make_processes()),
      tools_(make_tools()),
      shell_(make_shell()),
      counters_(make_counters()),
      graphics_(make_graphics()),
      displays_(make_displays()),
      system_info_(make_system_info()),
      net_(make_net()),
      clock_(make_clock()) {}

Win32Machine::~Win32Machine() = default;

}  // namespace quorvel::platform::win32
