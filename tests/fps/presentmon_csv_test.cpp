/*
 * Checks the frame statistics computed from PresentMon's CSV output. A table of small captures,
 * built with Csv and the row helpers, goes through presentmon_stats_of, and check compares the
 * result with the figures a case cares about. Most cases are variations of one steady capture, so
 * that whatever must be ignored shows by leaving kSteady's figures unchanged. Two further tests
 * drive PresentMonCsvReader directly, with feed for each piece and then finish, to show that the
 * cuts between pieces do not matter and when feed reports that more input is pointless.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fps/presentmon_csv.hpp"

namespace quorvel {
namespace {

// A capture as PresentMon writes it: a header, then rows, each line ended by `eol`.
class Csv {
 public:
  explicit Csv(std::string header) { lines_.push_back(std::move(header)); }

  // Adds the same line `times` times and returns the object, so that a capture can be written as
  // one chain of calls.
  Csv& line(std::string text, int times = 1) {
    for (int i = 0; i < times; ++i) lines_.push_back(text);
    return *this;
  }

  // Every line gets the ending, the last one too; the case without a final line feed removes it
  // afterwards.
  [[nodiscard]] std::string text(const char* eol = "\n") const {
    std::string out;
    for (const auto& l : lines_) out += l + eol;
    return out;
  }

  // Writable, so that a test can spoil a line in place. Index 0 is the header and, in steady(), 1
  // the warm-up, so 500 is a counted frame.
  std::vector<std::string>& lines() { return lines_; }

 private:
  std::vector<std::string> lines_;
};

const char* const kHeader = "Application,ProcessID,SwapChainAddress,FrameTime,CPUBusy,GPUBusy";
// The older generation, busy columns in the other order.
const char* const kOldHeader = "Application,ProcessID,SwapChainAddress,MsBetweenPresents,MsGPUBusy,MsCPUBusy";

// The values are texts and not numbers, so that cases can pass "NA", an empty field or something
// unparsable. The fields follow kHeader: CPU before GPU.
std::string row(const std::string& t, const std::string& cpu = "8", const std::string& gpu = "12",
                const std::string& chain = "0x1") {
  return "jogo.exe,1," + chain + "," + t + "," + cpu + "," + gpu;
}
// For kOldHeader: here the GPU value comes before the CPU value, in the parameters too.
std::string old_row(const std::string& t, const std::string& gpu, const std::string& cpu) {
  return "jogo.exe,1,0x1," + t + "," + gpu + "," + cpu;
}

// One frame of 5000 ms: the whole warm-up of its chain.
const std::string kWarmup = row("5000");

// 1000 counted frames of 16.67 ms, GPU busy 12 ms and CPU busy 8 ms.
Csv steady() { return Csv(kHeader).line(kWarmup).line(row("16.67"), 1000); }

// The fields to check; an unset one is not looked at.
struct Expect {
  std::uint64_t frames = 0;
  std::optional<float> seconds = std::nullopt;
  std::optional<float> avgFps = std::nullopt;
  std::optional<float> low1Fps = std::nullopt;
  std::optional<float> low01Fps = std::nullopt;
  std::optional<std::uint32_t> stutters = std::nullopt;
  // Two levels: an unset outer optional means the share is not checked, a set one with an empty
  // inner optional means the share must be absent.
  std::optional<std::optional<float>> gpuBusy = std::nullopt;
  std::optional<std::optional<float>> cpuBusy = std::nullopt;
};

// 1000 / 16.67 gives 59.988. The lows are slightly lower, as they come from steps of 0.05 ms and
// use the middle of the step: 16.67 lies between 16.65 and 16.70, and 1000 / 16.675 gives 59.970.
// The shares are 12 / 16.67 and 8 / 16.67.
const Expect kSteady{.frames = 1000, .seconds = 16.67f, .avgFps = 59.988f, .low1Fps = 59.970f,
                     .low01Fps = 59.970f, .stutters = 0u, .gpuBusy = 0.719856f, .cpuBusy = 0.479904f};

Expect steady_without_shares() {
  Expect e = kSteady;
  // An empty std::optional<float> on purpose: assigning std::nullopt would clear the outer
  // optional and switch the check off.
  e.gpuBusy = std::optional<float>();
  e.cpuBusy = std::optional<float>();
  return e;
}

void expect_close(float actual, float expected, const char* what) {
  // The relative part allows about 0.006 at 60 fps, tight enough to tell 59.988 from 59.970. The
  // small absolute part keeps an expected 0 from demanding an exact match.
  EXPECT_NEAR(actual, expected, std::abs(expected) * 1e-4 + 1e-6) << what;
}

void check(const std::optional<FpsStats>& got, const std::optional<Expect>& want) {
  // Leaves check at once on a mismatch, so the code below may dereference `got` whenever `want` is
  // set.
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!want) return;
  // Runs even for figures the case leaves unset, so an infinite or NaN value cannot slip through.
  // An absent share passes as 0.
  for (const float figure : {got->seconds, got->avgFps, got->low1Fps, got->low01Fps, got->gpuBusy.value_or(0.0f),
                             got->cpuBusy.value_or(0.0f)}) {
    EXPECT_TRUE(std::isfinite(figure)) << figure;
  }
  EXPECT_EQ(got->frames, want->frames);
  if (want->seconds) expect_close(got->seconds, *want->seconds, "seconds");
  if (want->avgFps) expect_close(got->avgFps, *want->avgFps, "avgFps");
  if (want->low1Fps) expect_close(got->low1Fps, *want->low1Fps, "low1Fps");
  if (want->low01Fps) expect_close(got->low01Fps, *want->low01Fps, "low01Fps");
  if (want->stutters) {
    EXPECT_EQ(got->stutters, *want->stutters);
  }
  for (const auto& [name, g, w] : {std::tuple{"gpuBusy", got->gpuBusy, want->gpuBusy},
                                   std::tuple{"cpuBusy", got->cpuBusy, want->cpuBusy}}) {
    if (!w) continue;
    ASSERT_EQ(g.has_value(), w->has_value()) << name;
    if (g) expect_close(*g, **w, name);
  }
}

struct Case {
  const char* name;
  std::string csv;
  std::optional<Expect> expect;  // none: no statistics
};

std::vector<Case> cases() {
  std::vector<Case> out;

  out.push_back({"FrameTime with CPUBusy and GPUBusy", steady().text(), kSteady});
  out.push_back({"MsBetweenPresents with MsGPUBusy and MsCPUBusy",
                 Csv(kOldHeader).line(old_row("5000", "1", "1")).line(old_row("16.67", "12", "8"), 1000).text(), kSteady});
  // The columns that must lose hold 1, so picking them would give quite different shares. The next
  // case does the same with 33.3 ms in MsBetweenPresents.
  out.push_back({"MsGPUBusy and MsCPUBusy win over GPUBusy and CPUBusy",
                 Csv("SwapChainAddress,FrameTime,GPUBusy,CPUBusy,MsGPUBusy,MsCPUBusy")
                     .line("0x1,5000,0,0,0,0")
                     .line("0x1,16.67,1,1,12,8", 1000)
                     .text(),
                 kSteady});
  out.push_back({"FrameTime wins over MsBetweenPresents; no busy columns, no shares",
                 Csv("SwapChainAddress,MsBetweenPresents,FrameTime").line("0x1,5000,5000").line("0x1,33.3,16.67", 1000).text(),
                 steady_without_shares()});
  out.push_back({"no header line", Csv(row("5000")).line(row("16.67"), 1000).text(), std::nullopt});
  out.push_back({"FrameTime only inside a longer column name",
                 Csv("Application,SwapChainAddress,FrameTimeMs").line("jogo.exe,0x1,5000").line("jogo.exe,0x1,16.67", 1000).text(),
                 std::nullopt});
  {
    Csv c("PresentMon a capturar...");
    c.line("").line(kHeader).line(kWarmup).line(row("16.67"), 1000);
    out.push_back({"lines before the header are skipped", c.text(), kSteady});
  }
  // 2 x 2500 ms make up the warm-up. The rows of both applications then count together as 500 +
  // 500 = 1000 frames.
  out.push_back({"no SwapChainAddress column: one chain",
                 Csv("Application,FrameTime").line("a.exe,2500", 2).line("a.exe,16.67", 500).line("b.exe,16.67", 500).text(),
                 steady_without_shares()});
  {
    // Short rows end before the swap-chain column: they form the chain of the empty text.
    Csv c("Application,FrameTime,CPUBusy,GPUBusy,SwapChainAddress");
    c.line("jogo.exe,5000,8,12,0x1").line("jogo.exe,5000");
    // The two chains are interleaved. 400 frames on 0x1 would be enough for statistics of their
    // own, so the case shows that the chain with 1000 frames wins and that no 10 ms frame leaks
    // into it. The short rows have no busy fields, hence no shares.
    for (int i = 0; i < 1000; ++i) {
      c.line("jogo.exe,16.67");
      if (i < 400) c.line("jogo.exe,10,8,12,0x1");
    }
    out.push_back({"a row that ends before the swap-chain column", c.text(), steady_without_shares()});
  }
  {
    Csv c = steady();
    // The third row ends before the FrameTime field. The 150 rows together must leave the count at
    // 1000.
    for (int i = 0; i < 50; ++i) c.line(row("NA")).line(row("")).line("jogo.exe,1,0x1");
    out.push_back({"NA, empty and missing frame times skip the row", c.text(), kSteady});
  }
  out.push_back({"NA busy values: the frame counts, the busy time does not",
                 Csv(kHeader).line(kWarmup).line(row("16.67", "NA", "12"), 1000).text(), steady_without_shares()});
  {
    Csv c(kHeader);
    for (const char* t : {"0", "-5", "-0", "inf", "-inf", "nan", "1e999", "abc", "16.67ms"}) c.line(row(t), 10);
    // Spaces around a number are allowed, unlike the unit in "16.67ms" above.
    c.line(kWarmup).line(row(" 16.67 "), 1000);
    out.push_back({"zero, negative, non-finite and unparsable frame times count nowhere, even in the warm-up",
                   c.text(), kSteady});
  }
  {
    // Before the warm-up (a long one would end it at once) and after it (huge ones would carry
    // the sums to infinity, tiny ones the frame rate).
    Csv c(kHeader);
    // 3600001 is one millisecond over the hour that still counts in a case below.
    for (const char* t : {"1e300", "3600001", "1e-300", "0.0009"}) c.line(row(t), 10);
    c.line(kWarmup).line(row("16.67"), 1000);
    // These are finite as doubles, but ten frames of 1e308 already add up to infinity, so checking
    // each value for being finite would not be enough.
    for (const char* t : {"1e308", "1.7e308", "1e-320"}) c.line(row(t), 10);
    out.push_back({"frame times no display produces count nowhere", c.text(), kSteady});
  }
  out.push_back({"nothing but absurdly short frames: none, not an infinite frame rate",
                 Csv(kHeader).line(kWarmup).line(row("1e-300"), 1000).text(), std::nullopt});
  // 299 x 16 = 4784 ms plus 3600000 ms make 3604.784 s. The hour-long frame is also the 300th,
  // without which there would be no statistics.
  out.push_back({"frames of up to an hour still count",
                 Csv(kHeader).line(kWarmup).line(row("16"), 299).line(row("3600000")).text(),
                 Expect{.frames = 300, .seconds = 3604.784f}});
  {
    Csv c(kHeader);
    // Each chain has its own warm-up, so each needs its own 5000 ms frame.
    c.line(row("5000", "8", "12", "0xA")).line(row("5000", "8", "12", "0xB"));
    for (int i = 0; i < 5000; ++i) {
      c.line(row("10", "5", "5", "0xA"));
      if (i < 200) c.line(row("20", "5", "5", "0xB"));
    }
    out.push_back({"two swap chains: the one with more frames", c.text(),
                   Expect{.frames = 5000, .seconds = 50.0f, .avgFps = 100.0f, .low1Fps = 1000 / 10.025f}});
  }
  // 299 x 16.67 = 4984 ms is still short of 5000, so the warm-up takes 300 frames, and the frame
  // that completes it is not counted either. That leaves 299 counted frames here, one too few, and
  // 300 in the next case.
  out.push_back({"299 counted frames after the warm-up: none",
                 Csv(kHeader).line(row("16.67"), 300 + 299).text(), std::nullopt});
  out.push_back({"300 counted frames after the warm-up (300 frames of 16.67 ms): present",
                 Csv(kHeader).line(row("16.67"), 300 + 300).text(), Expect{.frames = 300, .avgFps = 59.988f}});
  {
    // The first median comes with the 30th counted frame.
    Csv c(kHeader);
    c.line(kWarmup);
    // Frame 10 comes before there is a median, so its 33 ms go unjudged. Frame 100 is judged and
    // counts; frame 200 shows that 30 ms over a median of 16 is not yet enough.
    for (int i = 0; i < 400; ++i) c.line(row(i == 10 || i == 100 ? "33" : i == 200 ? "30" : "16"));
    out.push_back({"a hitch against the median: 33 ms over a 16 ms median is a stutter, 30 ms and an early one are not",
                   c.text(), Expect{.frames = 400, .stutters = 1u}});
  }
  // One slow frame in 500 lies inside the slowest 1 % (5 frames) without deciding that figure, so
  // the 1 % low stays at 16 ms and is no average of the slow frames. The 0.1 % low rests on the
  // slowest frame alone. Its 300 ms read as 250.025, because the steps end at 250 ms.
  out.push_back({"a 300 ms frame decides the 0.1 % low",
                 Csv(kHeader).line(kWarmup).line(row("16"), 499).line(row("300")).text(),
                 Expect{.frames = 500, .low1Fps = 1000 / 16.025f, .low01Fps = 1000 / 250.025f}});
  out.push_back({"busy time is capped at the frame time",
                 Csv(kHeader).line(kWarmup).line(row("16", "8", "20"), 1000).text(),
                 Expect{.frames = 1000, .gpuBusy = 1.0f, .cpuBusy = 0.5f}});
  // The GPU value is there in all rows, yet its share is missing too: a row counts for busy time
  // only when both values can be read.
  out.push_back({"busy values on 40 % of the time: no shares",
                 Csv(kHeader).line(kWarmup).line(row("16", "NA", "8"), 600).line(row("16", "4", "8"), 400).text(),
                 Expect{.frames = 1000, .gpuBusy = std::optional<float>(), .cpuBusy = std::optional<float>()}});
  // Divides by the time of the 600 rows with both values and not by the whole time: 8 / 16 and 4 /
  // 16.
  out.push_back({"busy values on 60 % of the time: shares of that time",
                 Csv(kHeader).line(kWarmup).line(row("16", "NA", "8"), 400).line(row("16", "4", "8"), 600).text(),
                 Expect{.frames = 1000, .gpuBusy = 0.5f, .cpuBusy = 0.25f}});
  out.push_back({"CRLF line ends", steady().text("\r\n"), kSteady});
  {
    Csv c = steady();
    // The byte 0xFF never occurs in UTF-8. The case expects 999 frames, the rate and shares
    // staying the same.
    c.lines()[500] = "jogo\xff.exe,1,0x1,16.67,8,12";
    Expect e = kSteady;
    e.frames = 999;
    // Unset because one frame less shortens the time by 0.1 %, more than expect_close allows.
    e.seconds = std::nullopt;
    out.push_back({"a line that is not UTF-8 is skipped and reading goes on", c.text(), e});
  }
  {
    Csv c = steady();
    // The x's alone reach the limit and the rest goes past it. The fields after them are valid, so
    // only the length can make the reader drop the line.
    c.lines()[500] = std::string(PresentMonCsvReader::kMaxLineBytes, 'x') + ",1,0x1,16.67,8,12";
    Expect e = kSteady;
    e.frames = 999;
    e.seconds = std::nullopt;
    out.push_back({"a line too long to be a row is skipped", c.text(), e});
  }
  {
    std::string text = steady().text();
    text.pop_back();
    out.push_back({"the last line counts without a line feed", text, kSteady});
  }
  return out;
}

TEST(PresentMonCsv, Statistics) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    check(presentmon_stats_of(c.csv), c.expect);
  }
}

TEST(PresentMonCsv, PiecesOfAnySizeReadAsTheWhole) {
  Csv c = steady();
  // Uneven frames, so that stutters and lows differ from the steady case and a frame lost or
  // misread at a cut would change the result.
  for (int i = 0; i < 200; ++i) c.line(row(i % 7 == 0 ? "40" : "15.5", "7", "9"));
  // 0xC3 opens a two-byte sequence that "." cannot complete. Cut into single bytes, the line must
  // still be judged as a whole and skipped.
  c.lines()[300] = "jogo\xc3.exe,1,0x1,16.67,8,12";
  const std::string text = c.text("\r\n");
  const auto whole = presentmon_stats_of(text);
  // Without this, two absent results would compare equal below and the test would pass without
  // showing anything.
  ASSERT_TRUE(whole.has_value());
  // Pieces of 1 byte separate each CR from its LF and cut every number; 8192 bytes hold many lines
  // at once.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{8192}}) {
    SCOPED_TRACE(piece);
    PresentMonCsvReader reader;
    for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(std::string_view(text).substr(at, piece));
    // Compared exactly, with no tolerance: the same frames in the same order must give the same
    // figures.
    EXPECT_EQ(reader.finish(), whole);
  }
}

TEST(PresentMonCsv, AHeaderWithoutFrameTimeSettlesTheAnswer) {
  PresentMonCsvReader reader;
  EXPECT_TRUE(reader.feed("Iniciando\n"));
  // false means that the answer is settled. A line that is no header, like the one before, keeps
  // the reader waiting; a header without a frame-time column ends the search, and even the
  // complete capture fed next does not reopen it.
  EXPECT_FALSE(reader.feed("Application,FrameTimeMs\n"));
  EXPECT_FALSE(reader.feed(steady().text()));
  EXPECT_EQ(reader.finish(), std::nullopt);
}

}  // namespace
}  // namespace quorvel
