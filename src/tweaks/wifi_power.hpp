#pragma once

// The Wi-Fi power-saving switch with its way past a refusal: tried directly first, then as an
// elevated batch. It lives beside the elevated runner, which the power helpers do not know.

#include <cstdint>

#include "common/error.hpp"
#include "platform/machine.hpp"

namespace quorvel {

// `set_wifi_power_saving` (indexes 0 to 3) in this process; when that fails, its text is
// dropped and one `wifi_power` batch goes to `run_elevated`, whose error text is the answer
// (its success text is dropped).
[[nodiscard]] Status set_wifi_power_or_elevate(platform::Machine& machine, std::uint32_t ac, std::uint32_t dc);

}  // namespace quorvel
