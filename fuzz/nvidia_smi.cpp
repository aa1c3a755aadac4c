// nvidia-smi's output on the default PC (an NVIDIA card, the tool in the system folder): any
// exit codes and output give none or the card; the name is the first field of the first line
// of the first answer, the memory report is asked for only after a non-empty first answer, and
// the BAR1 total comes only from a memory report that ended well.

#include <string>

#include "common/utf.hpp"
#include "fuzz_input.hpp"
#include "hardware/nvidia_smi.hpp"
#include "scripted_pc.hpp"

namespace {

quorvel::fuzz::ScriptedPc& pc() {
  static quorvel::fuzz::ScriptedPc machine;
  return machine;
}

bool asks(const quorvel::platform::Command& c, std::string_view first) { return !c.args.empty() && c.args[0].starts_with(first); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput in(data, size);
  const std::uint8_t codes = in.byte();
  const std::uint32_t query_exit = (codes & 0x0f) == 0 ? 0 : codes & 0x0f;
  const std::uint32_t memory_exit = (codes >> 4) == 0 ? 0 : codes >> 4;
  const std::string csv(in.text());
  const std::string memory(in.rest());
  pc().script({
      {"nvidia-smi.exe", [](const platform::Command& c) { return asks(c, "--query-gpu"); }, {fuzz::printed(csv, query_exit)}},
      {"nvidia-smi.exe", [](const platform::Command& c) { return asks(c, "-q"); }, {fuzz::printed(memory, memory_exit)}},
  });
  const auto info = query_nvidia_smi(pc());
  const auto runs = pc().answered();
  require(runs[0].answered.size() == 1, "the query runs once");
  require(runs[1].answered.size() <= 1, "the memory report runs at most once");

  if (query_exit != 0 || csv.empty()) {
    require(!info, "a failed or empty answer gives no card");
    require(runs[1].answered.empty(), "no memory report without a card");
    return 0;
  }
  require(info.has_value(), "a non-empty answer gives the card");
  const std::string text = utf8_lossy(csv);
  std::string_view line = std::string_view(text).substr(0, text.find('\n'));
  if (line.ends_with('\r') && text.find('\n') != std::string::npos) line.remove_suffix(1);
  require(info->name == line.substr(0, line.find(',')), "the name is the first field of the first line");
  require(runs[1].answered.size() == 1, "a card's memory report is asked for");
  if (memory_exit != 0) require(!info->bar1_total_mib, "BAR1 only from a report that ended well");
  return 0;
}
