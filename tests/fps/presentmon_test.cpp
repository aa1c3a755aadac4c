/*
 * Tests the frame-rate capture path on a simulated PC: finding the capture tool, stopping its
 * session, reading its CSV output, and the behaviour of the simulated tool itself. Each test
 * describes a machine as JSON and builds it with make_pc; capture tests then start the tool and
 * read its output directly or through a reader thread. Where rows are paced, they fall due on a
 * ManualClock, so a test must advance it, or ask for auto-advance, before output can be expected.
 * Expected statistics come from presentmon_stats_of on the same text or from arithmetic on the
 * pattern.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "fps/presentmon.hpp"
#include "fps/presentmon_csv.hpp"
#include "platform/sim/clocks.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using platform::sim::ManualClock;
using namespace std::chrono_literals;

// This path is both the file on the simulated drive and the program to spawn, so the two must stay
// equal; a spawn without the file fails with ERROR_FILE_NOT_FOUND.
const char* const kTool = "C:\\Program Files\\Quorvel\\presentmon.exe";

// A PC with the capture tool in its resource folder and the given "presentmon" section.
json pc_with_tool(json presentmon = json::object(), json files = json::object()) {
  // The tool is added to the caller's files, so a capture file can sit on the same drive.
  files[kTool] = {{"size", 1024}};
  return {{"files", files}, {"presentmon", presentmon}};
}

// A steady pattern: 10 ms frames, GPU busy 5 ms, CPU busy 4 ms.
json steady_pattern(json extra = json::object()) {
  // Jitter and hitches are off so that every frame lasts exactly 10 ms and the averages can be
  // compared with exact figures.
  json p = {{"frame_ms", 10}, {"jitter_ms", 0}, {"hitch_every", 0}, {"gpu_busy_ms", 5}, {"cpu_busy_ms", 4}};
  // Merged by key: an extra "columns" is added, while a repeated key such as "frame_ms" would
  // replace the default.
  p.update(extra);
  return {{"pattern", p}};
}

// A simulated PC in a temporary folder, on a manual clock when one is given.
testing::TestMachine make_pc(const json& machine, std::shared_ptr<ManualClock> clock = nullptr) {
  platform::sim::SimOptions options;
  options.clock = std::move(clock);
  return testing::make_test_machine(machine, std::move(options));
}

// The start time is fixed so that runs are repeatable. With auto_advance a test can read paced
// rows on its own thread without moving the clock itself.
std::shared_ptr<ManualClock> manual_clock(bool auto_advance = false) {
  return std::make_shared<ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)),
                                       auto_advance);
}

// The capture command a session start gives the tool.
platform::Command capture_command(const std::string& tool) {
  platform::Command c{tool, {}, platform::CREATE_NO_WINDOW};
  // Keep "--stop_existing_session" last: OneCaptureSession drops it with pop_back. The process id
  // 4242 is also looked for in the emitted rows.
  for (const char* a : {"--process_id", "4242", "--output_stdout", "--no_console_stats", "--terminate_on_proc_exit",
                        "--no_track_input", "--session_name", "QuorvelFPS", "--stop_existing_session"}) {
    c.arg(a);
  }
  return c;
}

std::shared_ptr<platform::ToolProcess> spawn_capture(platform::Tools& tools, const std::string& tool = kTool) {
  auto spawned = tools.spawn(capture_command(tool));
  // An EXPECT, since ASSERT macros cannot be used in a function that returns a value. After a
  // failure the caller gets a null pointer.
  EXPECT_TRUE(spawned.has_value()) << (spawned ? "" : spawned.error().text());
  return spawned ? std::shared_ptr<platform::ToolProcess>(std::move(*spawned)) : nullptr;
}

std::string read_all(platform::ToolProcess& tool) {
  std::string out;
  char buffer[4096];
  while (true) {
    const auto n = tool.read(buffer, sizeof buffer);
    // A read error ends the loop just as the end of output does, and the text gathered so far is
    // returned.
    if (!n || *n == 0) return out;
    out.append(buffer, *n);
  }
}

// Joins the reader while moving a manual clock, so that a read waiting for the next row wakes.
std::optional<FpsStats> join_moving(FpsReaderThread& reader, ManualClock& clock) {
  // join blocks until the reader is done, and the reader may itself be waiting for the clock.
  // Joining on a second thread leaves this one free to advance simulated time, 1 ms for each real
  // millisecond waited.
  auto joined = std::async(std::launch::async, [&] { return reader.join(); });
  while (joined.wait_for(1ms) != std::future_status::ready) clock.advance(1ms);
  return joined.get();
}

TEST(PresentMonPath, ResourceFolderAndFileName) {
  struct Row {
    const char* name;
    json app;
    const char* path;
  };
  const Row rows[] = {
      {"beside the executable", {{"exe", "C:\\Jogos\\Quorvel\\quorvel.exe"}}, "C:\\Jogos\\Quorvel\\presentmon.exe"},
      {"a resource folder of its own", {{"resources", "C:\\Program Files\\Quorvel\\recursos"}},
       "C:\\Program Files\\Quorvel\\recursos\\presentmon.exe"},
      {"a resource folder with a trailing separator", {{"resources", "C:\\Quorvel\\"}}, "C:\\Quorvel\\presentmon.exe"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto pc = make_pc({{"app", r.app}});
    EXPECT_EQ(presentmon_path(pc->env()), r.path);
  }
}

TEST(StopPresentMonSession, RunsTheFixedStopCommandAndIgnoresFailures) {
  auto pc = make_pc(pc_with_tool());
  stop_presentmon_session(pc->tools(), kTool);
  stop_presentmon_session(pc->tools(), "C:\\Nada\\presentmon.exe");  // cannot start: ignored

  // The call that could not start is recorded too, hence two entries. The session name must equal
  // the one in capture_command, or the stop would miss the running capture.
  const auto calls = pc->sim_tools().calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].program, kTool);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"--terminate_existing_session", "--session_name", "QuorvelFPS"}));
  EXPECT_EQ(calls[0].creation_flags, platform::CREATE_NO_WINDOW);
}

TEST(FpsReaderThread, ReadsTheToolOutputThroughTheSeam) {
  // More than one 8 KiB read of output, given whole by the tool runner.
  std::string csv = "Application,SwapChainAddress,FrameTime\r\njogo.exe,0x1,5000\r\n";
  // Each row is 20 bytes, so the text is over 20,000 bytes and needs at least three 8192-byte
  // reads. Full reads end inside a row, so rows must be pieced together across reads to match the
  // statistics of the whole text.
  for (int i = 0; i < 1000; ++i) csv += "jogo.exe,0x1,16.67\r\n";
  auto pc = make_pc({{"tools", json::array({{{"program", kTool}, {"stdout", csv}}})}});

  auto reader = FpsReaderThread::start(spawn_capture(pc->tools()));
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->join(), presentmon_stats_of(csv));
  EXPECT_EQ(reader->join(), std::nullopt);  // joined once
}

TEST(FpsReaderThread, ASettledAnswerStillDrainsTheOutput) {
  const std::string csv = "Application,MsFrameTime\n" + std::string(100000, 'x') + "\n";
  auto pc = make_pc({{"tools", json::array({{{"program", kTool}, {"stdout", csv}}})}});
  auto tool = spawn_capture(pc->tools());
  // Runs the thread's body on the test's own thread, so the tool can be examined as soon as it
  // returns.
  EXPECT_EQ(fps_reader_thread_main(*tool), std::nullopt);
  char c;
  // Zero bytes means end of output, which holds only if the 100,000-character line was read to its
  // end although there were no statistics to gain.
  EXPECT_EQ(tool->read(&c, 1).value(), 0u);
}

TEST(FpsReaderThread, ACaptureReplacedInTheSlotIsLetGo) {
  std::string csv = "Application,FrameTime\n";
  for (int i = 0; i < 100000; ++i) csv += "jogo.exe,16.67\n";
  auto pc = make_pc({{"tools", json::array({{{"program", kTool}, {"stdout", csv}}})}});
  PresentMonCaptureSlot slot;
  // Held for the whole test, because the slot's capture is replaced and then read below.
  std::lock_guard lock(slot.mutex);
  for (int i = 0; i < 2; ++i) {
    auto tool = spawn_capture(pc->tools());
    // The second replaces the first, whose reader may still be reading: neither joined nor waited for.
    slot.capture = PresentMonCapture{tool, kTool, *FpsReaderThread::start(tool)};
  }
  // The full statistics show that dropping the first capture did not disturb the second, which has
  // its own tool process.
  EXPECT_EQ(slot.capture->reader.join(), presentmon_stats_of(csv));
}

// ---- The simulated tool ------------------------------------------------------------------

TEST(PresentMonEmulator, CaptureEndsByTheStopCommandWithTheRowsDueBeforeIt) {
  auto clock = manual_clock();
  auto pc = make_pc(pc_with_tool(steady_pattern()), clock);
  auto tool = spawn_capture(pc->tools());
  auto reader = FpsReaderThread::start(tool);
  ASSERT_TRUE(reader.has_value());

  clock->advance(10s);  // 1000 frames of 10 ms are due; the first 500 are the warm-up
  // An empty result means the tool is still running; once it has ended, try_wait gives its exit
  // code.
  EXPECT_EQ(tool->try_wait(), std::nullopt);
  stop_presentmon_session(pc->tools(), kTool);
  // It ends once the reader has taken the rows due before the stop.
  EXPECT_EQ(tool->wait(), 0u);

  const auto stats = join_moving(*reader, *clock);
  ASSERT_TRUE(stats.has_value());
  // 1000 rows less 500 of warm-up leave 500. At 10 ms each that is 1000 / 10 = 100 fps, with the
  // GPU busy 5 / 10 = 0.5 of the time and the CPU 4 / 10 = 0.4.
  EXPECT_EQ(stats->frames, 500u);
  EXPECT_FLOAT_EQ(stats->avgFps, 100.0f);
  // The fallback of -1 turns a missing share into a failed comparison instead of an exception.
  EXPECT_FLOAT_EQ(stats->gpuBusy.value_or(-1), 0.5f);
  EXPECT_FLOAT_EQ(stats->cpuBusy.value_or(-1), 0.4f);
}

TEST(PresentMonEmulator, RowsComeAtTheirPaceOnTheClock) {
  auto clock = manual_clock();
  auto pc = make_pc(pc_with_tool(steady_pattern({{"columns", "MsBetweenPresents"}})),
                                       clock);
  auto tool = spawn_capture(pc->tools());
  // Halfway between the fifth and sixth rows, so the expected count does not depend on how a row
  // due at that very instant is treated.
  clock->advance(55ms);
  char buffer[8192];
  const std::string first(buffer, tool->read(buffer, sizeof buffer).value());
  // The header and the five rows due at 10, 20, 30, 40 and 50 ms.
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 6);
  EXPECT_TRUE(first.starts_with("Application,ProcessID,SwapChainAddress,Runtime,"));
  EXPECT_NE(first.find(",4242,"), std::string::npos);
  ASSERT_TRUE(tool->terminate(1).has_value());
  EXPECT_EQ(tool->try_wait(), 1u);
  EXPECT_EQ(tool->read(buffer, sizeof buffer).value(), 0u);
}

TEST(PresentMonEmulator, BothColumnGenerationsGiveTheSameStatistics) {
  std::optional<FpsStats> results[2];
  const char* generations[] = {"FrameTime", "MsBetweenPresents"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(generations[i]);
    auto clock = manual_clock(true);
    // The jitter has to repeat from run to run for the two results to be equal. Hitches every 250
    // of 3000 frames bring the stutter count into the comparison as well as the averages.
    json pattern = {{"columns", generations[i]}, {"frames", 3000}, {"hitch_every", 250}, {"jitter_ms", 1.5}};
    auto pc = make_pc(pc_with_tool({{"pattern", pattern}}), clock);
    auto tool = spawn_capture(pc->tools());
    results[i] = read_presentmon_csv(*tool);
    EXPECT_EQ(tool->wait(), 0u);  // the rows ran out: the game has ended
  }
  // Checked first because two empty results would also compare equal.
  ASSERT_TRUE(results[0].has_value());
  EXPECT_GT(results[0]->stutters, 0u);
  EXPECT_EQ(results[0], results[1]);
}

TEST(PresentMonEmulator, StreamsACaptureFileOfTheMachine) {
  std::string csv = "PresentMon 2.3\r\nApplication,SwapChainAddress,FrameTime,CPUBusy,GPUBusy\r\n";
  // Nine of the 900 rows are long ones (50, 150, up to 850). Row 0 is a 16.5 row, which is what
  // the restart check below looks for.
  for (int i = 0; i < 900; ++i) csv += i % 100 == 50 ? "jogo.exe,0x1,48.0,10,14\r\n" : "jogo.exe,0x1,16.5,10,14\r\n";
  const char* file = "C:\\Capturas\\partida.csv";
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    auto clock = manual_clock(true);
    auto pc = make_pc(pc_with_tool({{"capture", file}, {"loop", loop}}, {{file, csv}}),
                                         clock);
    auto tool = spawn_capture(pc->tools());
    if (!loop) {
      EXPECT_EQ(read_all(*tool), csv);
      EXPECT_EQ(tool->wait(), 0u);
      continue;
    }
    // A looping capture does not end by itself, so read_all would not return here; reading stops
    // once two file lengths have arrived.
    std::string out;
    char buffer[8192];
    while (out.size() < 2 * csv.size()) out.append(buffer, tool->read(buffer, sizeof buffer).value());
    EXPECT_TRUE(out.starts_with(csv));
    // Starts again at the first row, not at the header.
    EXPECT_TRUE(out.substr(csv.size()).starts_with("jogo.exe,0x1,16.5,10,14\r\n"));
    // The search starts after the first pass, so the header's own "FrameTime" is not found.
    EXPECT_EQ(out.find("FrameTime", csv.size()), std::string::npos);
    EXPECT_EQ(tool->try_wait(), std::nullopt);
  }
}

TEST(PresentMonEmulator, OneCaptureSession) {
  auto clock = manual_clock();
  auto pc = make_pc(pc_with_tool(steady_pattern()), clock);
  auto first = spawn_capture(pc->tools());

  // The same session without "--stop_existing_session" cannot start its trace.
  platform::Command again = capture_command(kTool);
  again.args.pop_back();
  auto refused = pc->tools().spawn(again);
  ASSERT_TRUE(refused.has_value());
  // The spawn itself succeeds; the refusal shows as exit code 1 from a tool that started and gave
  // up.
  EXPECT_EQ((*refused)->try_wait(), 1u);
  EXPECT_EQ(first->try_wait(), std::nullopt);

  // With it, the running capture ends.
  auto second = spawn_capture(pc->tools());
  // Exit code 0 tells a capture ended by its successor from one ended with terminate(1).
  EXPECT_EQ(first->try_wait(), 0u);
  EXPECT_EQ(second->try_wait(), std::nullopt);
  ASSERT_TRUE(second->terminate(1).has_value());
}

TEST(PresentMonEmulator, StartFailures) {
  struct Row {
    const char* name;
    json machine;
    std::uint32_t code;
  };
  // Unlike the refused session above, these fail in spawn itself with a Windows error code. The
  // first machine has no "files" section; the second has the tool but gives text where the frame
  // time needs a number.
  const Row rows[] = {
      {"the tool is not on the drive", {{"presentmon", steady_pattern()}}, platform::win::ERROR_FILE_NOT_FOUND},
      {"a pattern the tool cannot read", pc_with_tool({{"pattern", {{"frame_ms", "rápido"}}}}),
       platform::win::ERROR_BAD_EXE_FORMAT},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto pc = make_pc(r.machine);
    auto spawned = pc->tools().spawn(capture_command(kTool));
    ASSERT_FALSE(spawned.has_value());
    EXPECT_EQ(spawned.error().code, r.code);
  }
}

}  // namespace
}  // namespace quorvel
