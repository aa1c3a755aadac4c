/*
 * Fills the simulated PC's tool runner with functions that answer in place of command-line
 * programs. The paths are built here, once, from the tool folder the machine's environment names
 * at that moment. The capture tool and nvidia-smi are added by registration functions of their
 * own.
 */
#include "platform/sim/emulated_programs.hpp"

#include "common/winpath.hpp"
#include "platform/sim/presentmon_emulator.hpp"
#include "platform/sim/sim_dns.hpp"
#include "platform/sim/sim_hardware.hpp"
#include "platform/sim/sim_local_groups.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/sim_nvidia_smi.hpp"
#include "platform/sim/sim_net.hpp"
#include "platform/sim/sim_power.hpp"
#include "platform/sim/sim_powershell.hpp"
#include "platform/sim/sim_restore.hpp"
#include "platform/sim/sim_taskkill.hpp"

namespace quorvel::platform::sim {

void register_emulated_programs(SimMachine& machine) {
  const std::string sys = machine.sim_env().tool_folder();
  register_presentmon(machine);
  SimTools& tools = machine.sim_tools();
  tools.add_program(winpath::join(sys, "powercfg.exe"), run_powercfg_emulator);
  tools.add_program(winpath::join(sys, "taskkill.exe"), run_taskkill_emulator);
  tools.add_program(winpath::join(sys, "whoami.exe"), run_whoami_emulator);
  // PowerShell is one program at one path, so its script handlers are handed over together; a new
  // script joins this list.
  tools.add_program(winpath::join(sys, "WindowsPowerShell\\v1.0\\powershell.exe"),
                    powershell_program({restore_point_script, dns_script, local_group_script, group_member_script,
                                        delivery_optimization_script,
                                        hardware_script}));
  register_nvidia_smi(machine);
}

}  // namespace quorvel::platform::sim
