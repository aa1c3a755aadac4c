#include "fps/presentmon_csv.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/text.hpp"
#include "common/utf.hpp"

namespace quorvel {
namespace {

constexpr std::size_t kReadBuffer = 8 * 1024;
constexpr double kBucketMs = 0.05;

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// White space trimmed from both ends, in Unicode's sense; fields are almost always plain
// digits, so the general trim runs only when an end is white space or not ASCII.
std::string_view trim_field(std::string_view field) {
  if (field.empty()) return field;
  const auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80 && !is_ascii_space(c); };
  if (plain(field.front()) && plain(field.back())) return field;
  return trim(field);
}

// A number too large or too small for a double reads as the infinity or the zero it rounds to.
// Which one follows from its decimal magnitude: the place of its first significant digit plus
// its exponent (worked out here because the C library's reading depends on the locale, and the
// desktop toolkit sets a decimal comma for Brazilian users).
double out_of_range_value(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  long long magnitude = 0;  // digits before the point, counted from the first significant one
  bool significant = false;
  bool after_point = false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.') {
      after_point = true;
    } else if (c != '0' || significant) {
      if (!after_point) ++magnitude;
      significant = true;
    } else if (after_point) {
      --magnitude;  // a zero between the point and the first significant digit
    }
  }
  long long exponent = 0;
  if (i < text.size()) {
    std::string_view digits = text.substr(i + 1);
    const bool exponent_negative = digits.starts_with('-');
    if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
    for (const char c : digits) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (exponent_negative) exponent = -exponent;
  }
  const double value = significant && magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -value : value;
}

// A decimal floating-point number filling the whole (trimmed) field: an optional sign, digits
// with an optional point and exponent, or "inf", "infinity" and "nan" in any case.
std::optional<double> parse_number(std::string_view field) {
  std::string_view text = trim_field(field);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return out_of_range_value(text);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// The fields of one line at the positions asked for, found without splitting the whole line.
class Fields {
 public:
  explicit Fields(std::string_view line) : line_(line) {}

  // The field at `index` (0-based, fields separated by every comma), none when the line has
  // fewer fields. Indexes must be asked for in ascending order.
  std::optional<std::string_view> at(std::size_t index) {
    while (current_ < index) {
      if (pos_ > line_.size()) return std::nullopt;
      const std::size_t comma = line_.find(',', pos_);
      pos_ = comma == std::string_view::npos ? line_.size() + 1 : comma + 1;
      ++current_;
    }
    if (pos_ > line_.size()) return std::nullopt;
    const std::size_t comma = line_.find(',', pos_);
    return line_.substr(pos_, (comma == std::string_view::npos ? line_.size() : comma) - pos_);
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;      // start of field `current_`; past the end when there is none
  std::size_t current_ = 0;
};

// The frame time at the low of a given share: the middle of the first histogram bucket where
// the running count reaches ceil(share * frames).
double low_frame_time(const SwapChainStats& chain, double share) {
  const double target = std::max(1.0, std::ceil(share * static_cast<double>(chain.frames)));
  double sum = 0;
  for (std::size_t i = 0; i < chain.histogram.size(); ++i) {
    sum += chain.histogram[i];
    if (sum >= target) return std::max(0.01, (static_cast<double>(i) + 0.5) * kBucketMs);
  }
  return 250;
}

}  // namespace

void SwapChainStats::add(double t, bool busy_counts, double gpu_busy, double cpu_busy) {
  if (!(t >= kMinFrameMs && t <= kMaxFrameMs)) return;  // NaN fails both
  if (warmupMs < kWarmupMs) {
    warmupMs += t;
    return;
  }
  if (median > 0 && t > median + 8 && t > 2 * median) ++stutters;

  const std::size_t held_before = window_size;
  if (window_size == kWindow) {
    window_start = (window_start + 1) % kWindow;
    --window_size;
  }
  window[(window_start + window_size) % kWindow] = static_cast<float>(t);
  ++window_size;
  ++sinceMedian;
  if (held_before >= 29 && sinceMedian >= 15) {
    std::array<float, kWindow> sorted{};
    for (std::size_t i = 0; i < window_size; ++i) sorted[i] = window[(window_start + i) % kWindow];
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(window_size));
    median = sorted[window_size / 2];
    sinceMedian = 0;
  }

  ++frames;
  totalMs += t;
  if (busy_counts && gpu_busy >= 0 && cpu_busy >= 0) {
    busyMs += t;
    gpuBusyMs += std::min(gpu_busy, t);
    cpuBusyMs += std::min(cpu_busy, t);
  }
  const double bucket = t / kBucketMs;
  const std::size_t i = bucket >= static_cast<double>(kBuckets - 1) ? kBuckets - 1 : static_cast<std::size_t>(bucket);
  ++histogram[i];
}

PresentMonCsvReader::PresentMonCsvReader() = default;
PresentMonCsvReader::~PresentMonCsvReader() = default;

bool PresentMonCsvReader::feed(std::string_view bytes) {
  while (!stopped_ && !bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, newline);
    if (overlong_) {
      // Dropping the rest of a line too long to be a row.
    } else if (carry_.size() + piece.size() > kMaxLineBytes) {
      overlong_ = true;
      carry_.clear();
    } else if (newline != std::string_view::npos && carry_.empty()) {
      line(piece);
    } else {
      carry_.append(piece);
      if (newline != std::string_view::npos) {
        line(carry_);
        carry_.clear();
      }
    }
    if (newline == std::string_view::npos) break;
    overlong_ = false;
    bytes.remove_prefix(newline + 1);
  }
  return !stopped_;
}

std::optional<FpsStats> PresentMonCsvReader::finish() {
  if (!stopped_ && !overlong_ && !carry_.empty()) line(carry_);
  carry_.clear();
  overlong_ = false;
  stopped_ = true;

  const SwapChainStats* best = nullptr;
  for (const auto& c : chains_) {
    if (best == nullptr || c->frames > best->frames) best = c.get();
  }
  if (best == nullptr || best->frames < 300 || !(best->totalMs > 0)) return std::nullopt;

  const double n = static_cast<double>(best->frames);
  FpsStats stats;
  stats.frames = best->frames;
  stats.seconds = static_cast<float>(best->totalMs / 1000);
  stats.avgFps = static_cast<float>(1000 * n / best->totalMs);
  stats.low1Fps = static_cast<float>(1000 / low_frame_time(*best, 0.99));
  stats.low01Fps = static_cast<float>(1000 / low_frame_time(*best, 0.999));
  stats.stutters = best->stutters;
  if (best->busyMs > best->totalMs * 0.5) {
    stats.gpuBusy = static_cast<float>(best->gpuBusyMs / best->busyMs);
    stats.cpuBusy = static_cast<float>(best->cpuBusyMs / best->busyMs);
  }
  return stats;
}

void PresentMonCsvReader::line(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // One damaged line costs that line only, not the rest of the capture.
  if (!is_ascii(text) && !is_valid_utf8(text)) return;
  if (columns_) {
    row(text);
  } else if (text.find("FrameTime") != std::string_view::npos ||
             text.find("MsBetweenPresents") != std::string_view::npos) {
    header(text);
  }
}

void PresentMonCsvReader::header(std::string_view text) {
  std::optional<std::size_t> frame_time, between_presents, swap_chain, ms_gpu, gpu, ms_cpu, cpu;
  const auto first = [](std::optional<std::size_t>& slot, std::size_t index) {
    if (!slot) slot = index;
  };
  std::size_t index = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = text.find(',', pos);
    const std::string_view field = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    if (field == "FrameTime") first(frame_time, index);
    if (field == "MsBetweenPresents") first(between_presents, index);
    if (field == "SwapChainAddress") first(swap_chain, index);
    if (field == "MsGPUBusy") first(ms_gpu, index);
    if (field == "GPUBusy") first(gpu, index);
    if (field == "MsCPUBusy") first(ms_cpu, index);
    if (field == "CPUBusy") first(cpu, index);
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
    ++index;
  }
  if (!frame_time) frame_time = between_presents;
  if (!frame_time) {
    stopped_ = true;
    return;
  }
  Columns c;
  c.frame_time = *frame_time;
  c.swap_chain = swap_chain;
  c.gpu_busy = ms_gpu ? ms_gpu : gpu;
  c.cpu_busy = ms_cpu ? ms_cpu : cpu;
  columns_ = c;
}

void PresentMonCsvReader::row(std::string_view text) {
  const Columns& c = *columns_;
  // Positions in ascending order, each field found once.
  struct Want {
    std::size_t index;
    std::optional<std::string_view>* out;
  };
  std::optional<std::string_view> frame_field, chain_field, gpu_field, cpu_field;
  std::array<Want, 4> wants{};
  std::size_t count = 0;
  wants[count++] = {c.frame_time, &frame_field};
  if (c.swap_chain) wants[count++] = {*c.swap_chain, &chain_field};
  const bool busy_columns = c.gpu_busy && c.cpu_busy;
  if (busy_columns) {
    wants[count++] = {*c.gpu_busy, &gpu_field};
    wants[count++] = {*c.cpu_busy, &cpu_field};
  }
  std::sort(wants.begin(), wants.begin() + static_cast<std::ptrdiff_t>(count),
            [](const Want& a, const Want& b) { return a.index < b.index; });
  Fields fields(text);
  for (std::size_t i = 0; i < count; ++i) *wants[i].out = fields.at(wants[i].index);

  if (!frame_field) return;
  const std::optional<double> t = parse_number(*frame_field);
  if (!t) return;
  SwapChainStats& stats = chain(chain_field.value_or(std::string_view()));

  std::optional<double> gpu_busy, cpu_busy;
  if (gpu_field && cpu_field) {
    gpu_busy = parse_number(*gpu_field);
    cpu_busy = parse_number(*cpu_field);
  }
  const bool busy_counts = gpu_busy && cpu_busy;
  stats.add(*t, busy_counts, gpu_busy.value_or(0), cpu_busy.value_or(0));
}

SwapChainStats& PresentMonCsvReader::chain(std::string_view key) {
  if (last_chain_ != nullptr && key == last_key_) return *last_chain_;
  std::string owned(key);
  auto it = chain_by_key_.find(owned);
  if (it == chain_by_key_.end()) {
    chains_.push_back(std::make_unique<SwapChainStats>());
    it = chain_by_key_.emplace(owned, chains_.back().get()).first;
  }
  last_key_ = std::move(owned);
  last_chain_ = it->second;
  return *last_chain_;
}

std::optional<FpsStats> read_presentmon_csv(platform::ToolProcess& pipe) {
  PresentMonCsvReader reader;
  std::array<char, kReadBuffer> buffer{};
  bool wanted = true;
  while (true) {
    const auto n = pipe.read(buffer.data(), buffer.size());
    if (!n || *n == 0) break;
    if (wanted) wanted = reader.feed(std::string_view(buffer.data(), *n));
  }
  return reader.finish();
}

std::optional<FpsStats> presentmon_stats_of(std::string_view csv) {
  PresentMonCsvReader reader;
  reader.feed(csv);
  return reader.finish();
}

}  // namespace quorvel
