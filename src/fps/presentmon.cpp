/*
 * Reads a capture tool's output on a background thread and hands the statistics back through a
 * block both sides share. The thread stores its result, then raises a flag; the owner blocks in a
 * join, or polls the flag until a deadline and detaches. The tool's path and the command ending
 * its trace session are built here too.
 */
#include "fps/presentmon.hpp"

#include <exception>
#include <system_error>

#include "common/fatal_error.hpp"
#include "common/winpath.hpp"
#include "fps/presentmon_csv.hpp"

namespace quorvel {

platform::OsResult<std::string> presentmon_path(platform::Env& env) {
  auto resources = env.resource_directory();
  if (!resources) return platform::os_fail(std::move(resources.error()));
  return winpath::join(*resources, "presentmon.exe");
}

void stop_presentmon_session(platform::Tools& tools, std::string_view tool_path) {
  platform::Command command{std::string(tool_path), {}, platform::CREATE_NO_WINDOW};
  command.arg("--terminate_existing_session").arg("--session_name").arg(std::string(kPresentMonSessionName));
  (void)tools.run(command, platform::OutputMode::discard);
}

std::optional<FpsStats> fps_reader_thread_main(platform::ToolProcess& tool) noexcept {
  try {
    return read_presentmon_csv(tool);
  } catch (...) {
    report_current_exception();
    return std::nullopt;
  }
}

std::optional<FpsReaderThread> FpsReaderThread::start(std::shared_ptr<platform::ToolProcess> tool) {
  FpsReaderThread reader;
  // Must exist before the thread starts, since the lambda copies this pointer.
  reader.result_ = std::make_shared<Outcome>();
  try {
    reader.thread_ = std::thread([tool = std::move(tool), result = reader.result_] {
      result->stats = fps_reader_thread_main(*tool);
      // Set after `stats`: the release pairs with the acquire in join_within, so whoever sees true
      // also sees the statistics.
      result->done.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return reader;
}

FpsReaderThread& FpsReaderThread::operator=(FpsReaderThread&& other) noexcept {
  if (this != &other) {
    // Assigning over a joinable std::thread would call std::terminate.
    if (thread_.joinable()) thread_.detach();
    thread_ = std::move(other.thread_);
    result_ = std::move(other.result_);
  }
  return *this;
}

FpsReaderThread::~FpsReaderThread() {
  if (thread_.joinable()) thread_.detach();
}

std::optional<FpsStats> FpsReaderThread::join() {
  if (!thread_.joinable()) return std::nullopt;
  thread_.join();
  return result_->stats;
}

std::optional<FpsStats> FpsReaderThread::join_within(platform::Clock& clock, std::chrono::milliseconds budget,
                                                     std::chrono::milliseconds poll) {
  if (!thread_.joinable()) return std::nullopt;
  const auto deadline = clock.steady_now() + budget;
  while (!result_->done.load(std::memory_order_acquire)) {
    // Checked only between sleeps: with a budget of 1000 ms and a poll of 300 ms, a busy reader is
    // given up at about 1200 ms.
    if (clock.steady_now() >= deadline) {
      thread_.detach();
      return std::nullopt;
    }
    clock.sleep_for(poll);
  }
  thread_.join();
  return result_->stats;
}

}  // namespace quorvel
