/*
 * Turns values of the machine file into checked numbers and computes the moving ones for a given
 * time. Parsing throws a MachineFileError for what it cannot accept, so the later arithmetic can
 * rely on the ranges. A Wave keeps only its parameters and no running state, so readings may be
 * asked for in any order. Its `at` and `integral` describe the same curve and must change
 * together.
 */
#include "platform/sim/sim_values.hpp"

#include "platform/sim/machine_file.hpp"

#include <charconv>
#include <limits>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace quorvel::platform::sim {
namespace {

// Two harmonics whose weights add up to 1, so the swing is the largest distance from the
// centre; the second one keeps the curve from looking like a metronome.
constexpr double kSlowWeight = 0.65;
constexpr double kFastWeight = 0.35;
// Ten slow cycles hold exactly 23 fast ones, which lets `at` cut the time to ten periods without a
// jump. A ratio of 2.35 would give 23.5 and break that.
constexpr double kFastRatio = 2.3;

// The remainder runs from 0 to 10006, so the phase lies from 0 to just under a full turn.
double phase_of(std::string_view salt) {
  return static_cast<double>(stable_hash(salt) % 10007) / 10007.0 * 2 * std::numbers::pi;
}

}  // namespace

std::uint64_t stable_hash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and the
    // hash would differ between platforms.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

Wave Wave::parse(const nlohmann::json& desc, std::string_view salt, std::string_view where, double min, double max) {
  Wave w;
  if (desc.is_number()) {
    w.value_ = as_number(desc, where, min, max);
    return w;
  }
  if (!desc.is_object() || !desc.contains("value") || !desc["value"].is_number()) {
    throw MachineFileError(where, "must be a number or {\"value\", \"swing\", \"period_s\"}");
  }
  w.value_ = as_number(desc["value"], member_path(where, "value"), min, max);
  // The sign is dropped: with a range of 0 to 100, a swing of -30 is stored as 30.
  w.swing_ = std::abs(field_number(desc, "swing", 0.0, -(max - min), max - min, where));
  // The lower bound keeps the period above zero, as `at` and `integral` divide by it.
  w.period_s_ = field_number(desc, "period_s", 20.0, 0.001, 1e9, where);
  w.phase_ = phase_of(salt);
  return w;
}

double Wave::at(double seconds) const {
  if (swing_ == 0) return value_;
  const double omega = 2 * std::numbers::pi / period_s_;
  // Reduced by whole periods first, so large clock values keep their precision.
  const double t = std::fmod(seconds, period_s_ * 10);
  return value_ + swing_ * (kSlowWeight * std::sin(omega * t + phase_) +
                            kFastWeight * std::sin(kFastRatio * omega * t + 2 * phase_ + 1));
}

double Wave::integral(double seconds) const {
  if (swing_ == 0) return value_ * seconds;
  const double omega = 2 * std::numbers::pi / period_s_;
  // Each sine integrates to minus its cosine divided by its own frequency, hence the subtraction
  // and the two divisors. For a constant 25 over [10, 14] the difference is 350 - 250 = 100, and
  // dividing by 4 gives 25 again.
  return value_ * seconds - swing_ * (kSlowWeight / omega * std::cos(omega * seconds + phase_) +
                                      kFastWeight / (kFastRatio * omega) *
                                          std::cos(kFastRatio * omega * seconds + 2 * phase_ + 1));
}

// Keeps the period; the new centre is not checked against any range here.
Wave Wave::shifted(double centre, double swing_factor, std::string_view salt) const {
  Wave w = *this;
  w.value_ = centre;
  w.swing_ = swing_ * swing_factor;
  w.phase_ = phase_of(salt);
  return w;
}

std::uint64_t machine_bytes(const nlohmann::json& desc, std::string_view where) {
  if (desc.is_number_unsigned() || desc.is_number_integer()) {
    return static_cast<std::uint64_t>(as_integer(desc, where, 0, std::numeric_limits<std::int64_t>::max()));
  }
  if (desc.is_string()) {
    const std::string& text = desc.get_ref<const std::string&>();
    // from_chars, not stod: "1.5 GiB" must not depend on the C locale's decimal point.
    double amount = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), amount);
    std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    // Units are case-sensitive, and a text without one gets scale 0 and is refused. "1.5 GiB"
    // becomes 1610612736.
    const double scale = unit == "GiB" ? 1024.0 * 1024 * 1024 : unit == "MiB" ? 1024.0 * 1024 : unit == "KiB" ? 1024.0 : 0;
    // Below 2^63, so the count is a whole number any reader of it can hold.
    if (ec == std::errc() && scale > 0 && amount >= 0 && amount * scale < 0x1p63) {
      // Fractions of a byte are cut off.
      return static_cast<std::uint64_t>(amount * scale);
    }
  }
  throw MachineFileError(where, "must be a byte count below 2^63 or a text such as \"8 GiB\"");
}

std::uint64_t machine_number(const nlohmann::json& desc, std::string_view where, std::uint64_t max) {
  const auto out_of_range = [&] {
    throw MachineFileError(where, "must be a whole number from 0 to " + std::to_string(max) +
                                      " or a text such as \"0x10DE\"");
  };
  // The sign is tested before the conversion, since -1 read as unsigned would become a huge
  // number.
  if (desc.is_number_unsigned() || (desc.is_number_integer() && desc.get<std::int64_t>() >= 0)) {
    const auto n = desc.get<std::uint64_t>();
    if (n > max) out_of_range();
    return n;
  }
  if (desc.is_string()) {
    const std::string& text = desc.get_ref<const std::string&>();
    std::string_view digits = text;
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
      digits.remove_prefix(2);
      base = 16;
    }
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
    // The whole text must be used up: "0x10DE" gives 4318, while "0x" has no digits left and
    // "10DE" stops at the D in base 10.
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && n <= max) return n;
  }
  out_of_range();
  // Not reached, as out_of_range throws; it only gives the function a value to return.
  return 0;
}

std::uint32_t machine_number32(const nlohmann::json& desc, std::string_view where) {
  return static_cast<std::uint32_t>(machine_number(desc, where, std::numeric_limits<std::uint32_t>::max()));
}

double clock_seconds(Clock& clock) {
  const auto since = clock.now().time_since_epoch();
  return std::chrono::duration<double>(since).count();
}

}  // namespace quorvel::platform::sim
