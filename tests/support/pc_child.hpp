#pragma once

// Runs a test's child program on a simulated PC, as a second process of the same machine would:
// the PC's state folder in QUORVEL_SIM_HOME, the test's own QUORVEL_SIM_* settings left out so
// they cannot point it at another PC.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace quorvel::testing {

// Answers the child's wait status. `extra_env` is added to the environment ("NAME=value").
inline int run_pc_child(const std::filesystem::path& sim_home, std::vector<std::string> args,
                        std::vector<std::string> extra_env = {}) {
  std::vector<std::string> env_text = std::move(extra_env);
  env_text.push_back("QUORVEL_SIM_HOME=" + sim_home.string());
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("QUORVEL_SIM_")) env_text.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return status;
}

}  // namespace quorvel::testing
