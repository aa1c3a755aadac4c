#pragma once

#include <cstdint>

#include "platform/os_error.hpp"

namespace quorvel::platform::sim {

// The error as a Windows PC in Brazilian Portuguese reports it: the code with the system's
// message for it, line break included, as FormatMessage gives it.
[[nodiscard]] OsError win_error(std::uint32_t code);

}  // namespace quorvel::platform::sim
