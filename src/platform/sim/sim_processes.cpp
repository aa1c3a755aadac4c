#include "platform/sim/sim_processes.hpp"

#include <unistd.h>

namespace quorvel::platform::sim {

SimProcesses::SimProcesses(std::string exe, std::vector<std::string> args) : exe_(std::move(exe)), args_(std::move(args)) {}

std::uint32_t SimProcesses::current_pid() { return static_cast<std::uint32_t>(::getpid()); }

OsResult<std::string> SimProcesses::current_exe() { return exe_; }

std::vector<std::string> SimProcesses::command_line() { return args_; }

}  // namespace quorvel::platform::sim
