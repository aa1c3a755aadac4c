#pragma once

// The check-up's inventory script on the simulated PC. It reads the same facts as the hardware
// script (the machine file's "hardware" section: memory modules, slots, events, failing
// queries, the kind of PC) and, for the inventory alone:
//
//   "hardware": {
//     "disks": [ { "name": "Samsung SSD 980 PRO 1TB", "media": 4, "bus": 17, "size": "931.5 GiB",
//                  "volumes": [ { "letter": "C", "size": "930 GiB", "free": "412 GiB" }, { "size": "100 MiB" } ] } ],
//     "page_files": [ { "name": "C:\\pagefile.sys", "size_mb": 4096 } ],
//     "auto_page_file": true,
//     "device_guard": { "vbs": 2, "running": [2], "available": [1, 2, 3, 5, 7] }
//   }
//
// and, from each adapter of "gpus" (software ones left out), the video controller and the PCIe
// link of its display device: "driver": {"version", "date" | "age_days", "provider"} and
// "pcie": {"width", "max"}.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/clock.hpp"
#include "platform/tools.hpp"

namespace quorvel::platform::sim {

class SimMachine;

// Reads the inventory's sections once, so that a defect stops the PC when it opens. Throws
// MachineFileError naming the key.
void check_inventory_sections(const nlohmann::json& machine, Clock& clock);

// Recognised by the queries it makes; answered with the one object it prints, built from the
// PC's facts (failing queries leave their keys empty). Throws MachineFileError naming the key
// for a section of the wrong form.
[[nodiscard]] std::optional<ToolOutput> inventory_script(SimMachine& machine, std::string_view script);

}  // namespace quorvel::platform::sim
