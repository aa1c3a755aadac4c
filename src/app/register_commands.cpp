#include "app/register_commands.hpp"

#include "app/hardware_commands.hpp"
#include "app/net_commands.hpp"
#include "app/session_commands.hpp"
#include "app/shell_commands.hpp"

namespace quorvel {

void register_all_commands(CommandTable& table) {
  register_shell_commands(table);
  register_hardware_commands(table);
  register_net_commands(table);
  register_session_commands(table);
}

}  // namespace quorvel
