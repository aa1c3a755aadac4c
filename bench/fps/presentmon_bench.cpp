// Reading and reducing a long capture: frames per second of CSV parsed through the reader's
// 8 KiB pipe reads, and the process's peak resident memory afterwards (a counter, KiB). The
// capture is generated while it is read, so the peak is the reader's own: the same for one
// million frames as for five.
//
//   build/bench/fps/bench_fps [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "fps/presentmon_csv.hpp"

namespace quorvel {
namespace {

constexpr std::size_t kBlockRows = 1000;

// A capture tool's output: the header, then a block of 1000 varied rows (jitter, a hitch now and
// then, a second swap chain with a few frames) repeated until `frames` rows are written.
class GeneratedCapture final : public platform::ToolProcess {
 public:
  explicit GeneratedCapture(std::uint64_t frames) : blocks_left_(frames / kBlockRows) {
    text_ =
        "Application,ProcessID,SwapChainAddress,PresentRuntime,SyncInterval,PresentFlags,PresentMode,CPUStartTime,"
        "FrameTime,CPUBusy,CPUWait,GPULatency,GPUTime,GPUBusy,GPUWait,DisplayLatency\r\n";
    header_size_ = text_.size();
    std::uint32_t state = 12345;
    double start = 0;
    for (std::size_t i = 0; i < kBlockRows; ++i) {
      state = state * 1664525u + 1013904223u;
      double t = 6.5 + static_cast<double>(state >> 16) / 65536.0 * 2.5;
      if (i % 250 == 125) t = 41.7;
      const char* chain = i % 100 == 7 ? "0x000001F2A3C4E100" : "0x000001F2A3C4D5E0";
      char row[256];
      std::snprintf(row, sizeof row,
                    "jogo.exe,4242,%s,DXGI,0,512,Hardware: Independent Flip,%.4f,%.4f,%.4f,%.4f,0.9000,%.4f,%.4f,%.4f,%.4f\r\n",
                    chain, start, t, t * 0.6, t * 0.4, t * 0.85, t * 0.85, t * 0.15, t + 2.1);
      text_ += row;
      start += t;
    }
  }

  [[nodiscard]] std::size_t bytes(std::uint64_t frames) const {
    return header_size_ + (text_.size() - header_size_) * (frames / kBlockRows);
  }

  platform::OsResult<std::size_t> read(char* buffer, std::size_t capacity) override {
    if (offset_ == text_.size()) {
      if (--blocks_left_ == 0) return std::size_t{0};
      offset_ = header_size_;
    }
    const std::size_t n = std::min(capacity, text_.size() - offset_);
    std::copy_n(text_.data() + offset_, n, buffer);
    offset_ += n;
    return n;
  }
  std::optional<std::uint32_t> try_wait() override { return 0; }
  std::uint32_t wait() override { return 0; }
  platform::OsStatus terminate(std::uint32_t) override { return {}; }
  std::uint32_t pid() override { return 1; }

 private:
  std::string text_;
  std::size_t header_size_ = 0;
  std::size_t offset_ = 0;
  std::uint64_t blocks_left_;
};

double peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);  // KiB on Linux
}

void BM_ReadPresentMonCsv(benchmark::State& state) {
  const auto frames = static_cast<std::uint64_t>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    GeneratedCapture capture(frames);
    bytes = capture.bytes(frames);
    auto stats = read_presentmon_csv(capture);
    benchmark::DoNotOptimize(stats);
    if (!stats) state.SkipWithError("no statistics");
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["peak_rss_KiB"] = peak_rss_kib();
}
BENCHMARK(BM_ReadPresentMonCsv)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
