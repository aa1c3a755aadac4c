#pragma once

// A simulated PC whose external programs answer from the fuzzer's input, for the readers of
// program output that run the program themselves: the programs named in a script answer with
// its outputs (one per run, the last one again once they run out), every other call is the
// simulated PC's own. One PC per process, made on first use from the embedded default machine
// (or the given machine file) on a clock whose waits pass at once; each input brings its own
// script, and what the PC recorded of earlier inputs is forgotten.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/machine.hpp"
#include "platform/sim/clocks.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/sim_tools.hpp"

namespace quorvel::fuzz {

struct ScriptedProgram {
  ScriptedProgram(std::string file, std::function<bool(const platform::Command&)> which,
                  std::vector<platform::ToolOutput> answers)
      : file_name(std::move(file)), matches(std::move(which)), outputs(std::move(answers)) {}

  std::string file_name;  // the program's file name, matched ignoring ASCII case ("powercfg.exe")
  // Which of its runs the script answers; none: every one.
  std::function<bool(const platform::Command&)> matches;
  std::vector<platform::ToolOutput> outputs;  // empty: the program cannot be started

  std::size_t next = 0;
  std::vector<platform::Command> answered;  // the runs it answered, in order
};

// A program's runs whose first argument is `name` ("/qh"): the option that picks what it prints.
inline std::function<bool(const platform::Command&)> option(std::string name) {
  return [name](const platform::Command& c) { return !c.args.empty() && c.args[0] == name; };
}

inline std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

inline std::string program_file_name(std::string_view program) {
  const auto slash = program.find_last_of("\\/");
  return lower_ascii(slash == std::string_view::npos ? program : program.substr(slash + 1));
}

class ScriptedTools final : public platform::Tools {
 public:
  explicit ScriptedTools(platform::Tools& inner) : inner_(inner) {}

  void set_script(std::vector<ScriptedProgram> script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
    for (ScriptedProgram& p : script_) p.file_name = lower_ascii(p.file_name);
  }
  [[nodiscard]] std::vector<ScriptedProgram> script() {
    std::lock_guard lock(mutex_);
    return script_;
  }

  platform::OsResult<platform::ToolOutput> run(const platform::Command& command, platform::OutputMode mode) override {
    if (auto scripted = answer(command)) {
      if (scripted->has_value() && mode == platform::OutputMode::discard) {
        (*scripted)->out.clear();
        (*scripted)->err.clear();
      }
      return std::move(*scripted);
    }
    return inner_.run(command, mode);
  }

  platform::OsResult<platform::ToolOutput> run_with_timeout(const platform::Command& command,
                                                            std::chrono::milliseconds limit) override {
    if (auto scripted = answer(command)) return std::move(*scripted);
    return inner_.run_with_timeout(command, limit);
  }

  platform::OsResult<std::unique_ptr<platform::ToolProcess>> spawn(const platform::Command& command) override {
    return inner_.spawn(command);
  }

 private:
  platform::Tools& inner_;
  std::mutex mutex_;
  std::vector<ScriptedProgram> script_;

  std::optional<platform::OsResult<platform::ToolOutput>> answer(const platform::Command& command) {
    std::lock_guard lock(mutex_);
    const std::string name = program_file_name(command.program);
    for (ScriptedProgram& p : script_) {
      if (p.file_name != name || (p.matches && !p.matches(command))) continue;
      p.answered.push_back(command);
      if (p.outputs.empty()) return platform::OsResult<platform::ToolOutput>(platform::os_fail(platform::OsError{2, "O sistema não pode encontrar o arquivo especificado.\r\n"}));
      const platform::ToolOutput& out = p.outputs[std::min(p.next, p.outputs.size() - 1)];
      ++p.next;
      return platform::OsResult<platform::ToolOutput>(out);
    }
    return std::nullopt;
  }
};

class ScriptedPc final : public platform::Machine {
 public:
  explicit ScriptedPc(std::string machine_text = {}) {
    static std::atomic<unsigned> made{0};
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    folder_ = base / ("quorvel-fuzz-pc-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
    platform::sim::SimOptions options;
    options.state_dir = folder_;
    options.machine_text = std::move(machine_text);
    // 2024-03-01 12:00:00 UTC, and every wait passes at once.
    options.clock = std::make_shared<platform::sim::ManualClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(1709294400)), true);
    sim_ = platform::sim::SimMachine::open(std::move(options));
    tools_ = std::make_unique<ScriptedTools>(sim_->tools());
  }
  ~ScriptedPc() override {
    tools_.reset();
    sim_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  ScriptedPc(const ScriptedPc&) = delete;
  ScriptedPc& operator=(const ScriptedPc&) = delete;

  // The script of the next input; the calls recorded so far are forgotten.
  void script(std::vector<ScriptedProgram> programs) {
    sim_->sim_tools().forget_calls();
    tools_->set_script(std::move(programs));
  }
  [[nodiscard]] std::vector<ScriptedProgram> answered() { return tools_->script(); }
  [[nodiscard]] platform::sim::SimMachine& sim() { return *sim_; }

  platform::Registry& registry() override { return sim_->registry(); }
  platform::Files& files() override { return sim_->files(); }
  platform::Env& env() override { return sim_->env(); }
  platform::Processes& processes() override { return sim_->processes(); }
  platform::Tools& tools() override { return *tools_; }
  platform::Shell& shell() override { return sim_->shell(); }
  platform::Counters& counters() override { return sim_->counters(); }
  platform::Graphics& graphics() override { return sim_->graphics(); }
  platform::Displays& displays() override { return sim_->displays(); }
  platform::SystemInfo& system_info() override { return sim_->system_info(); }
  platform::Net& net() override { return sim_->net(); }
  platform::Clock& clock() override { return sim_->clock(); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<platform::sim::SimMachine> sim_;
  std::unique_ptr<ScriptedTools> tools_;
};

// One output of a program: its standard output, exit code 0.
inline platform::ToolOutput printed(std::string_view out, std::uint32_t exit_code = 0) {
  platform::ToolOutput o;
  o.out = std::string(out);
  o.exit_code = exit_code;
  return o;
}

}  // namespace quorvel::fuzz
