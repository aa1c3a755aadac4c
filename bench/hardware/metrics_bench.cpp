// get_metrics on the default PC, as the dashboard polls it every 2 seconds: one sample through
// the long-lived sampler and its JSON text. The simulated PC answers from memory, so this
// measures the program's own share of the call (queries, formulas, record, text).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <random>

#include "common/json.hpp"
#include "hardware/metrics.hpp"
#include "hardware/system_info.hpp"
#include "platform/sim/sim_machine.hpp"

namespace {

namespace fs = std::filesystem;

struct DefaultPc {
  fs::path dir;
  std::unique_ptr<quorvel::platform::sim::SimMachine> machine;

  DefaultPc() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    quorvel::platform::sim::SimOptions options;
    options.state_dir = dir;  // a new folder: the embedded default PC
    machine = quorvel::platform::sim::SimMachine::open(std::move(options));
  }
  ~DefaultPc() {
    machine.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_GetMetrics(benchmark::State& state) {
  DefaultPc pc;
  quorvel::MetricsSampler sampler = quorvel::open_metrics_sampler(*pc.machine);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = quorvel::dump_compact(quorvel::to_json(quorvel::sample_metrics(*pc.machine, sampler)));
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["reply_bytes"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GetMetrics);

void BM_OpenMetricsSampler(benchmark::State& state) {
  DefaultPc pc;
  for (auto _ : state) {
    quorvel::MetricsSampler sampler = quorvel::open_metrics_sampler(*pc.machine);
    benchmark::DoNotOptimize(sampler.adapters.data());
  }
}
BENCHMARK(BM_OpenMetricsSampler);

}  // namespace
