/*
 * Turns PresentMon output into frame statistics, either from CSV on standard input or from a timed
 * run of the simulated PC's capture tool. A capture spawns the tool, lets it run until a deadline
 * and then stops its session; the output meanwhile goes to a reader thread for statistics, or
 * straight to standard output with --raw.
 */
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "common/json.hpp"
#include "dev_sim.hpp"
#include "fps/presentmon.hpp"
#include "fps/presentmon_csv.hpp"

namespace quorvel::dev {
namespace {

void print_stats(const std::optional<FpsStats>& stats) {
  std::printf("%s\n", stats ? dump_pretty(to_json(*stats)).c_str() : "null");
}

// Statistics of PresentMon CSV on standard input, read as the capture reader reads its pipe.
int stats_of_stdin() {
  PresentMonCsvReader reader;
  char buffer[8192];
  while (true) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
    if (n > 0) reader.feed(std::string_view(buffer, n));
    // A short read means the end or an error, which ferror tells apart. An input of 20000 bytes
    // comes as 8192, 8192 and 3616; one of exactly 8192 needs a second read, which gives 0.
    if (n < sizeof buffer) break;
  }
  if (std::ferror(stdin)) {
    std::fprintf(stderr, "cannot read standard input\n");
    return 1;
  }
  print_stats(reader.finish());
  return 0;
}

// Runs the simulated PC's capture tool as a game session would, for some seconds of real time,
// then ends it with the stop command.
int capture(DevContext& context, double seconds, bool raw) {
  auto& machine = sim_machine(context);
  const auto path = presentmon_path(machine.env());
  if (!path) {
    std::fprintf(stderr, "no resource folder: %s\n", path.error().text().c_str());
    return 1;
  }
  platform::Command command{*path, {}, platform::CREATE_NO_WINDOW};
  for (const char* a : {"--process_id", "0", "--output_stdout", "--no_console_stats", "--terminate_on_proc_exit",
                        "--no_track_input", "--session_name", "QuorvelFPS", "--stop_existing_session"}) {
    command.arg(a);
  }
  auto spawned = machine.tools().spawn(command);
  if (!spawned) {
    std::fprintf(stderr, "%s did not start: %s\n", path->c_str(), spawned.error().text().c_str());
    return 1;
  }
  std::shared_ptr<platform::ToolProcess> tool = std::move(*spawned);
  // The time counts from here, after the tool has been spawned.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);

  if (raw) {
    // The loop below blocks in read, so the stop has to come from another thread. That thread uses
    // this function's locals by reference and must be joined before they go.
    std::thread stopper([&] {
      std::this_thread::sleep_until(until);
      stop_presentmon_session(machine.tools(), *path);
    });
    char buffer[8192];
    while (true) {
      const auto n = tool->read(buffer, sizeof buffer);
      if (!n || *n == 0) break;
      std::fwrite(buffer, 1, *n, stdout);
      // Flushed piece by piece, so a program reading the pipe sees the frames as they arrive.
      std::fflush(stdout);
    }
    stopper.join();
    return 0;
  }

  auto reader = FpsReaderThread::start(tool);
  if (!reader) {
    std::fprintf(stderr, "cannot start the reader thread\n");
    return 1;
  }
  std::this_thread::sleep_until(until);
  // The order matters: the stop command lets the tool end, wait() then gets its exit code, and
  // join() collects the statistics once the output has run out.
  stop_presentmon_session(machine.tools(), *path);
  const std::uint32_t code = tool->wait();
  const auto stats = reader->join();
  // Goes to standard error so that standard output holds the JSON alone.
  std::fprintf(stderr, "capture tool ended with exit code %u\n", code);
  print_stats(stats);
  return 0;
}

}  // namespace

int run_fps(DevContext& context, Args args) {
  static const DevCommand self{"fps", "fps [capture SECONDS [--raw]]", nullptr};
  if (args.empty()) return stats_of_stdin();
  if (args[0] == "capture" && (args.size() == 2 || (args.size() == 3 && args[2] == "--raw"))) {
    double seconds = 0;
    try {
      seconds = std::stod(args[1]);
    } catch (const std::exception&) {
      return usage_error(self);
    }
    // Written as a negated range so that NaN, which stod accepts, is refused too: 0.5 passes,
    // while 0, 86400 and infinity do not.
    if (!(seconds > 0 && seconds < 86400)) return usage_error(self);
    return capture(context, seconds, args.size() == 3);
  }
  return usage_error(self);
}

}  // namespace quorvel::dev
