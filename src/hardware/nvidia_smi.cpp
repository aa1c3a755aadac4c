/*
 * Finds the tool, runs it and picks values out of its text. The csv query comes first and decides
 * whether there is an answer at all; the memory report after it only adds the BAR1 total. Text
 * that does not read as a number leaves its own field unset and keeps the rest. The parsing
 * helpers return views into the tool's output, so that string must outlive them.
 */
#include "hardware/nvidia_smi.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "lib/system_tool.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kNvsmiTool = "C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe";

bool is_file(platform::Files& files, const std::string& path) {
  const auto info = files.metadata(path);
  return info && !info->is_directory();
}

// The first line of a text, a carriage return before its line feed removed.
std::string_view first_line(std::string_view text) {
  const std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return text;
  std::string_view line = text.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A number as the tool writes one: white space around it dropped, the text up to the first
// white space read as a decimal floating-point number (a unit after a blank is ignored).
std::optional<double> read_number(std::string_view text) {
  std::string_view t = trim(text);
  for (std::size_t pos = 0; pos < t.size();) {
    const std::size_t start = pos;
    // next_code_point moves `pos` past the character it reads, so the cut uses `start`, where the
    // white space begins: "256 MiB" becomes "256".
    if (is_white_space(next_code_point(t, pos))) {
      t = t.substr(0, start);
      break;
    }
  }
  // std::from_chars accepts a minus sign but no plus sign, so a plus is removed first; a lone "+"
  // then gives none.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole text must be used up: "[N/A]" fails at its first character and "12x" stops early,
  // and both give none.
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return value;
}

std::uint64_t to_mib(double value) {
  // std::from_chars also accepts "nan" and "inf", and casting a double outside the target's range
  // is undefined, so those cases are settled before the cast. The second bound is 2^64. Other
  // values lose their fraction: 255.9 gives 255.
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// Other sections of the report can have a "Total" line too, so nothing is read until a line
// containing "BAR1" has passed. The first "Total" line after it decides: "Total : 256 MiB" gives
// 256, and an unreadable one gives none without a further search.
std::optional<std::uint64_t> bar1_total(std::string_view report) {
  bool in_bar1 = false;
  for (std::string_view line : split_lines(report)) {
    if (!in_bar1) {
      in_bar1 = line.find("BAR1") != std::string_view::npos;
      continue;
    }
    if (!trim_start(line).starts_with("Total")) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view value = line.substr(colon + 1);
    // Anything from a second colon on is dropped; without one, find gives npos and substr keeps
    // the whole text.
    value = value.substr(0, value.find(':'));
    const auto number = read_number(value);
    if (!number) return std::nullopt;
    return to_mib(*number);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> run_nvidia_smi(platform::Machine& machine, const std::vector<std::string>& args) {
  platform::Command command = system_tool_command(machine.env(), "nvidia-smi.exe");
  if (!is_file(machine.files(), command.program)) {
    command.program = std::string(kNvsmiTool);
    if (!is_file(machine.files(), command.program)) return std::nullopt;
  }
  command.args = args;
  const auto ran = machine.tools().run(command);
  if (!ran || ran->exit_code != 0) return std::nullopt;
  return utf8_lossy(ran->out);
}

std::optional<NvidiaSmiInfo> query_nvidia_smi(platform::Machine& machine) {
  const auto csv =
      run_nvidia_smi(machine, {"--query-gpu=name,enforced.power.limit,power.max_limit", "--format=csv,noheader,nounits"});
  if (!csv) return std::nullopt;
  const std::string_view line = first_line(*csv);
  if (csv->empty()) return std::nullopt;

  std::vector<std::string_view> pieces;
  // A line without a comma still gives one piece, so `pieces[0]` exists even for an empty line.
  // "A, 450.00, 480.00" gives the name "A" and two pieces with a leading blank, which read_number
  // trims.
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    pieces.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  NvidiaSmiInfo info;
  info.name = std::string(pieces[0]);
  if (pieces.size() > 1) info.power_limit_w = read_number(pieces[1]);
  if (pieces.size() > 2) info.max_power_limit_w = read_number(pieces[2]);

  if (const auto memory = run_nvidia_smi(machine, {"-q", "-d", "MEMORY"})) info.bar1_total_mib = bar1_total(*memory);
  return info;
}

}  // namespace quorvel
