#pragma once

// The frame-capture tool: where it lives, how its trace session is ended, the thread that reads
// its output while a game runs, and the slot that holds the one capture of the process.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "fps/fps_stats.hpp"
#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "platform/tools.hpp"

namespace quorvel {

// The trace session every capture runs under: one stop command ends it, whichever run of the
// program started it.
inline constexpr std::string_view kPresentMonSessionName = "QuorvelFPS";

// "presentmon.exe" in the application's resource folder; the resource folder's failure when it
// cannot be resolved. Whether the file is there is not looked at.
[[nodiscard]] platform::OsResult<std::string> presentmon_path(platform::Env& env);

// Ends the trace session "QuorvelFPS" (and with it a capture tool still running): runs the tool
// with "--terminate_existing_session --session_name QuorvelFPS", output discarded, without a
// console window, and waits for it. Every failure is ignored.
void stop_presentmon_session(platform::Tools& tools, std::string_view tool_path);

// The body of the reader thread: the statistics of everything the tool writes until its output
// ends. Never throws: a reading that fails unexpectedly answers none.
[[nodiscard]] std::optional<FpsStats> fps_reader_thread_main(platform::ToolProcess& tool) noexcept;

// A thread running fps_reader_thread_main on a capture tool's output.
class FpsReaderThread {
 public:
  // Starts the thread; none when the system cannot create one.
  [[nodiscard]] static std::optional<FpsReaderThread> start(std::shared_ptr<platform::ToolProcess> tool);

  FpsReaderThread(FpsReaderThread&&) noexcept = default;
  FpsReaderThread& operator=(FpsReaderThread&& other) noexcept;
  FpsReaderThread(const FpsReaderThread&) = delete;
  FpsReaderThread& operator=(const FpsReaderThread&) = delete;
  // A thread never joined is let go: it ends by itself when the tool's output ends, and
  // dropping a capture must never wait for that.
  ~FpsReaderThread();

  // Waits until the output has ended and answers the statistics. Only the first call waits;
  // later calls answer none.
  [[nodiscard]] std::optional<FpsStats> join();

  // Whether the reader has come to the end of the output (a join would not wait).
  [[nodiscard]] bool finished() const { return result_ && result_->done.load(std::memory_order_acquire); }

  // The same, waiting at most `budget` on the clock (looking every `poll`): a reader still busy
  // then is let go and the answer is none.
  [[nodiscard]] std::optional<FpsStats> join_within(platform::Clock& clock, std::chrono::milliseconds budget,
                                                    std::chrono::milliseconds poll);

 private:
  FpsReaderThread() = default;

  // Written by the thread before it ends; shared so that a thread let go writes into memory
  // that is still there.
  struct Outcome {
    std::optional<FpsStats> stats;
    std::atomic<bool> done{false};
  };

  std::thread thread_;
  std::shared_ptr<Outcome> result_;
};

// One running capture: the tool (its standard output is read by `reader`, its process is
// stopped and waited for by the end of the session), the tool's path for the stop command, and
// the reader thread.
struct PresentMonCapture {
  std::shared_ptr<platform::ToolProcess> tool;
  std::string tool_path;
  FpsReaderThread reader;
};

// The process's one capture slot, behind its own lock; the application keeps a single one for
// its whole life. A session start fills it; the session's end takes the capture out and holds
// the lock while it stops the tool, waits for it and joins the reader. Replacing a capture that
// is still there lets the old one go without stopping its tool or waiting for its reader.
struct PresentMonCaptureSlot {
  std::mutex mutex;
  std::optional<PresentMonCapture> capture;
};

}  // namespace quorvel
