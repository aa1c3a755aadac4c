/*
 * Fills one command table by handing the same reference to nine registrars in turn, one for each
 * area. A new area needs both its header and its call here, or its bodies never reach the table.
 */
#include "app/register_commands.hpp"

#include "app/cleanup_commands.hpp"
#include "app/gameopt_commands.hpp"
#include "app/hardware_commands.hpp"
#include "app/latency_commands.hpp"
#include "app/net_commands.hpp"
#include "app/session_commands.hpp"
#include "app/shell_commands.hpp"
#include "app/tweaks_commands.hpp"
#include "app/update_install.hpp"

namespace quorvel {

void register_all_commands(CommandTable& table) {
  register_shell_commands(table);
  register_hardware_commands(table);
  register_gameopt_commands(table);
  register_latency_commands(table);
  register_net_commands(table);
  register_session_commands(table);
  register_cleanup_commands(table);
  register_tweaks_commands(table);
  register_update_commands(table);
}

}  // namespace quorvel
