#pragma once

// nvidia-smi.exe on the simulated PC: NVIDIA's command-line tool, installed with the driver
// when the PC has an NVIDIA adapter. The machine file's "nvidia_smi" says where the driver put
// it ("system32", the default with an NVIDIA adapter; "nvsmi", the old drivers' folder under
// Program Files; "none") and can make every run end with an exit code ("exit", for example 9:
// the tool cannot talk to the driver). The adapters it reports are the NVIDIA entries of
// "gpus", with their power limits and BAR1 aperture (see machines/README.md).
//
// It answers --query-gpu=FIELDS --format=csv[,noheader][,nounits] and -q -d MEMORY as the real
// tool does, lines ending in CR LF.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorvel::platform::sim {

class SimMachine;

// Where the tool is installed on this PC (a Windows path), none when it is not.
[[nodiscard]] std::optional<std::string> nvidia_smi_path(SimMachine& machine);

// Registers the tool at its path; nothing when the PC has none.
void register_nvidia_smi(SimMachine& machine);

// Reads what the tool answers from (the NVIDIA "gpus" and "nvidia_smi"): MachineFileError for
// any defect.
void check_nvidia_smi_section(const nlohmann::json& machine);

}  // namespace quorvel::platform::sim
