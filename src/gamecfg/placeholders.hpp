#pragma once

// Hardware-dependent values inside profile texts: "{ff_cpus}", "{ff_ram}" and the others are
// turned into numbers and words that suit this PC's processors and memory (the emulator
// profiles size their virtual machine with them).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system_info.hpp"

namespace quorvel::gamecfg {

struct HardwareFacts {
  std::uint32_t cpu_count = 4;  // logical processors; 4 when the system reports none
  double ram_gib = 0;           // total physical memory in GiB; 0 when it cannot be read
};

// The facts as the system reports them now.
[[nodiscard]] HardwareFacts read_hardware_facts(platform::SystemInfo& system);

// The facts of this process: read once, on the first call (concurrent first callers wait for
// that one reading), and the same for the rest of the process's life.
[[nodiscard]] const HardwareFacts& hardware_facts(platform::SystemInfo& system);

// Every placeholder of the text replaced; other text in braces, and a text without "{", stay
// as they are.
[[nodiscard]] std::string fill_placeholders(std::string_view text, const HardwareFacts& facts);

}  // namespace quorvel::gamecfg
