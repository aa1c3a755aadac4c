#pragma once

// External programs: started by full path with an argument list (quoted for the Windows
// command line by the backend, never through a shell), with the creation flags the caller
// gives (CREATE_NO_WINDOW for every tool the program runs). Safe from several threads.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_error.hpp"

namespace quorvel::platform {

inline constexpr std::uint32_t CREATE_NO_WINDOW = 0x08000000;

// A program to start, with the parent's environment and working folder.
struct Command {
  std::string program;  // full path
  std::vector<std::string> args;
  std::uint32_t creation_flags = 0;

  Command& arg(std::string a) {
    args.push_back(std::move(a));
    return *this;
  }
};

struct ToolOutput {
  std::uint32_t exit_code = 0;
  std::string out;  // standard output, bytes as written
  std::string err;  // standard error, bytes as written
};

enum class OutputMode { capture, discard };

// A program started with its standard output as a pipe that is read while it runs.
class ToolProcess {
 public:
  virtual ~ToolProcess() = default;

  // Reads what the program has written so far, blocking until there is something or the pipe
  // closes; 0 bytes means the program closed its output.
  virtual OsResult<std::size_t> read(char* buffer, std::size_t capacity) = 0;
  // The exit code once the program has ended, none while it runs.
  virtual std::optional<std::uint32_t> try_wait() = 0;
  // Waits for the end without time-out.
  virtual std::uint32_t wait() = 0;
  // TerminateProcess.
  virtual OsStatus terminate(std::uint32_t exit_code) = 0;
  virtual std::uint32_t pid() = 0;
};

class Tools {
 public:
  virtual ~Tools() = default;

  // Starts the program and waits for its end without time-out. Fails only when it cannot be
  // started (ERROR_FILE_NOT_FOUND for a program that does not exist); a program that runs
  // and fails answers its exit code.
  virtual OsResult<ToolOutput> run(const Command& command, OutputMode mode = OutputMode::capture) = 0;

  // The same, waiting at most `limit` (on the machine's clock) for the end: a program still
  // running then is ended (TerminateProcess) with every program it started, and the call fails
  // with WAIT_TIMEOUT (258), whatever it wrote dropped. Output is captured. Should this process
  // end while the program runs, the program and every program it started end too.
  virtual OsResult<ToolOutput> run_with_timeout(const Command& command, std::chrono::milliseconds limit) = 0;

  // Starts the program with standard output as a pipe (standard error discarded) and answers
  // at once.
  virtual OsResult<std::unique_ptr<ToolProcess>> spawn(const Command& command) = 0;
};

}  // namespace quorvel::platform
