#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/tools.hpp"

namespace quorvel::platform::sim {

class SimMachine;

struct ProgramCall {
  SimMachine& machine;
  const Command& command;
};

// An emulated program: answers one run with its output and exit code.
using ProgramHandler = std::function<ToolOutput(const ProgramCall&)>;
// An emulated program whose output is read while it runs.
using StreamingHandler = std::function<OsResult<std::unique_ptr<ToolProcess>>(const ProgramCall&)>;

// The programs of the simulated PC. A call is answered, in this order, by the machine file's
// canned answers ("tools": [{"program", "args"?, "stdout"?, "stderr"?, "exit"?, "fail"?,
// "hang"?}], where a missing "args" matches any arguments and "hang": true is a program that
// never ends), then by the emulated program registered for that path; any other program fails
// to start as a missing file does.
class SimTools final : public Tools {
 public:
  // Throws MachineFileError for a defect of `canned` (the machine file's "tools").
  SimTools(SimMachine& machine, const nlohmann::json& canned);

  OsResult<ToolOutput> run(const Command& command, OutputMode mode) override;
  OsResult<ToolOutput> run_with_timeout(const Command& command, std::chrono::milliseconds limit) override;
  OsResult<std::unique_ptr<ToolProcess>> spawn(const Command& command) override;

  // Paths are Windows paths, matched ignoring case.
  void add_program(std::string_view path, ProgramHandler handler);
  void add_streaming_program(std::string_view path, StreamingHandler handler);

  // Every command this process ran or spawned, in order.
  [[nodiscard]] std::vector<Command> calls();
  // Starts that record afresh (a long-lived process running the same checks over and over).
  void forget_calls();

 private:
  struct Canned {
    std::string program;  // program_key of the path
    std::optional<std::vector<std::string>> args;  // none: any arguments
    ToolOutput output;
    std::optional<std::uint32_t> fail;  // fails to start with this Windows error
    bool hang = false;                   // never ends
  };

  SimMachine& machine_;
  std::vector<Canned> canned_;
  std::mutex mutex_;
  std::map<std::string, ProgramHandler> programs_;
  std::map<std::string, StreamingHandler> streaming_;
  std::vector<Command> calls_;

  const Canned* find_canned(const Command& command) const;
};

// A finished program's output handed out through the streaming interface.
class TextToolProcess final : public ToolProcess {
 public:
  TextToolProcess(std::uint32_t pid, std::string text, std::uint32_t exit_code);

  OsResult<std::size_t> read(char* buffer, std::size_t capacity) override;
  std::optional<std::uint32_t> try_wait() override;
  std::uint32_t wait() override;
  OsStatus terminate(std::uint32_t exit_code) override;
  std::uint32_t pid() override;

 private:
  std::mutex mutex_;
  std::uint32_t pid_;
  std::string text_;
  std::size_t offset_ = 0;
  std::uint32_t exit_code_;
};

// A program that never ends by itself and writes nothing (a canned "hang" spawned): reading
// and waiting block until it is terminated.
class HangingToolProcess final : public ToolProcess {
 public:
  explicit HangingToolProcess(std::uint32_t pid);

  OsResult<std::size_t> read(char* buffer, std::size_t capacity) override;
  std::optional<std::uint32_t> try_wait() override;
  std::uint32_t wait() override;
  OsStatus terminate(std::uint32_t exit_code) override;
  std::uint32_t pid() override;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  std::uint32_t pid_;
  std::optional<std::uint32_t> exit_code_;
};

// The path as the table keys it: lower-cased, "/" read as "\".
[[nodiscard]] std::string program_key(std::string_view path);

}  // namespace quorvel::platform::sim
