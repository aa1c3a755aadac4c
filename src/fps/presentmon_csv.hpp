#pragma once

// Frame statistics from PresentMon's CSV output, computed while the output arrives: one
// accumulator per swap chain with a fixed-size histogram and a short rolling window, so the
// memory used does not grow with the length of the capture.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fps/fps_stats.hpp"
#include "platform/tools.hpp"

namespace quorvel {

// The accumulator of one swap chain.
struct SwapChainStats {
  static constexpr std::size_t kBuckets = 5001;      // 0.05 ms each; the last also holds >= 250 ms
  static constexpr std::size_t kWindow = 60;         // most recent counted frame times
  static constexpr double kWarmupMs = 5000;          // skipped at the start of every chain
  // Frame times no display produces: shorter than a microsecond (a million frames a second) or
  // longer than an hour. A row with one is damage, not a frame; counting it could carry the
  // sums, and so the figures, to infinity.
  static constexpr double kMinFrameMs = 0.001;
  static constexpr double kMaxFrameMs = 3'600'000;

  std::array<std::uint32_t, kBuckets> histogram{};
  std::array<float, kWindow> window{};  // ring buffer; `window_size` values, oldest at `window_start`
  std::size_t window_start = 0;
  std::size_t window_size = 0;
  double median = 0;  // 0 until the first computation
  std::uint32_t sinceMedian = 0;
  std::uint64_t frames = 0;
  double totalMs = 0;
  double warmupMs = 0;
  double busyMs = 0;
  double gpuBusyMs = 0;
  double cpuBusyMs = 0;
  std::uint32_t stutters = 0;

  // Counts one row's frame time `t` (and its busy values when `busy_counts`); a frame time
  // that is not finite or lies outside [kMinFrameMs, kMaxFrameMs] counts nowhere.
  void add(double t, bool busy_counts, double gpu_busy, double cpu_busy);
};

// Reads PresentMon CSV fed in pieces of any size. The first line that names a frame-time
// column is the header; every later line is one frame. A line that is not valid UTF-8, or is
// longer than any real row could be, is skipped and reading goes on.
class PresentMonCsvReader {
 public:
  // The longest line kept; a longer one is skipped without being stored.
  static constexpr std::size_t kMaxLineBytes = 64 * 1024;

  PresentMonCsvReader();
  ~PresentMonCsvReader();
  PresentMonCsvReader(const PresentMonCsvReader&) = delete;
  PresentMonCsvReader& operator=(const PresentMonCsvReader&) = delete;

  // Takes the next bytes of the output. Answers false once the answer is settled whatever
  // follows (a header without a usable frame-time column); further bytes are then ignored.
  bool feed(std::string_view bytes);

  // Ends the output (a last line without a line feed still counts) and reduces what was read:
  // the busiest chain's statistics, or none when there is no header, no chain with 300
  // counted frames, or no frame time at all.
  [[nodiscard]] std::optional<FpsStats> finish();

 private:
  struct Columns {
    std::size_t frame_time = 0;
    std::optional<std::size_t> swap_chain;
    std::optional<std::size_t> gpu_busy;
    std::optional<std::size_t> cpu_busy;
  };

  std::string carry_;       // the start of a line whose end has not arrived yet
  bool overlong_ = false;   // the current line passed kMaxLineBytes and is being skipped
  bool stopped_ = false;
  std::optional<Columns> columns_;
  std::vector<std::unique_ptr<SwapChainStats>> chains_;  // in the order first seen
  std::unordered_map<std::string, SwapChainStats*> chain_by_key_;
  std::string last_key_;
  SwapChainStats* last_chain_ = nullptr;

  void line(std::string_view text);
  void header(std::string_view text);
  void row(std::string_view text);
  SwapChainStats& chain(std::string_view key);
};

// Reads the capture tool's output through an 8 KiB buffer until it ends or a read fails, and
// answers its statistics (none when it has no usable header or too few frames). Once the
// answer is settled early, the rest of the output is read and thrown away, so the tool never
// stalls on a full pipe.
[[nodiscard]] std::optional<FpsStats> read_presentmon_csv(platform::ToolProcess& pipe);

// The statistics of a whole capture held in memory (developer tools and tests).
[[nodiscard]] std::optional<FpsStats> presentmon_stats_of(std::string_view csv);

}  // namespace quorvel
