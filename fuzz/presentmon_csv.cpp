// The frame-capture tool's CSV: any output gives statistics or none, the same whatever pieces
// it arrives in, and every figure is finite.

#include <cmath>

#include "fps/presentmon_csv.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput input(data, size);
  const std::size_t piece = 1 + input.byte();
  const std::string_view csv = input.rest();

  const auto whole = presentmon_stats_of(csv);
  PresentMonCsvReader reader;
  for (std::size_t at = 0; at < csv.size(); at += piece) reader.feed(csv.substr(at, piece));
  require(reader.finish() == whole, "the statistics do not depend on how the output arrives");
  if (!whole) return 0;
  require(whole->frames >= 300, "statistics need 300 counted frames");
  for (const float figure : {whole->seconds, whole->avgFps, whole->low1Fps, whole->low01Fps}) {
    require(std::isfinite(figure) && figure >= 0, "every figure is finite");
  }
  for (const auto& share : {whole->gpuBusy, whole->cpuBusy}) {
    require(!share || (*share >= 0 && *share <= 1), "a busy share lies between 0 and 1");
  }
  return 0;
}
