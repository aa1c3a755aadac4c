#pragma once

// The seam's names that Windows' macros take over once <windows.h> is included (the registry
// roots are macros there): answered here, for Win32 code that must look at them afterwards.

#include "platform/registry.hpp"

namespace quorvel::platform::win32 {

[[nodiscard]] inline bool is_local_machine(RegistryHive hive) { return hive == RegistryHive::HKEY_LOCAL_MACHINE; }

}  // namespace quorvel::platform::win32
