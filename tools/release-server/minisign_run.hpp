#pragma once

// Debian's minisign, which makes and uses the release kit's keys: run where the system has it
// (minisign_run_posix.cpp); on Windows, which lacks it, every call fails (minisign_run_windows.cpp).

#include <string>
#include <vector>

namespace quorvel::release {

// Runs minisign with these arguments (never through a shell), its input empty so it can never
// wait for a password, its chatter on standard output dropped; throws std::runtime_error when it
// fails or cannot be run here.
void run_minisign(const std::vector<std::string>& args);

}  // namespace quorvel::release
