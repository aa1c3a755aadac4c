#pragma once

// Values of the machine file. Some move over time (loads, clocks, temperatures), so that live
// readings look alive. A value is a pure function of the machine's clock: the same instant
// gives the same value in every process and on a test's ManualClock.
//
// Machine-file form: a number (constant), or {"value": centre, "swing": amplitude (0),
// "period_s": seconds of the slow cycle (20)}. The value stays within centre ± swing.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/clock.hpp"

namespace quorvel::platform::sim {

class Wave {
 public:
  Wave() = default;
  explicit Wave(double constant) : value_(constant) {}

  // `salt` sets the wave's phase, so that two values of one PC do not move in step. The centre
  // must lie in [min, max] and the swing be at most max - min, so the value never leaves
  // [2 min - max, 2 max - min]; the slow cycle lasts from a millisecond to a billion seconds.
  // Throws MachineFileError naming `where` for anything else.
  static Wave parse(const nlohmann::json& desc, std::string_view salt, std::string_view where, double min, double max);

  [[nodiscard]] double at(double seconds) const;
  // An antiderivative of `at`: the mean over [a, b] is (integral(b) - integral(a)) / (b - a).
  [[nodiscard]] double integral(double seconds) const;

  [[nodiscard]] double centre() const { return value_; }
  [[nodiscard]] double swing() const { return swing_; }
  // The same wave moved by `centre` and scaled in swing by `swing_factor`, with its own phase.
  [[nodiscard]] Wave shifted(double centre, double swing_factor, std::string_view salt) const;

 private:
  double value_ = 0;
  double swing_ = 0;
  double period_s_ = 20;
  double phase_ = 0;
};

// Seconds since 1970 on the machine's clock, with sub-second precision.
[[nodiscard]] double clock_seconds(Clock& clock);

// FNV-1a, stable across processes and builds.
[[nodiscard]] std::uint64_t stable_hash(std::string_view text);

// A byte count of the machine file: a number, or a text such as "16 GiB" (KiB, MiB, GiB), of
// at most 2^63 bytes. Throws MachineFileError naming `where` otherwise.
[[nodiscard]] std::uint64_t machine_bytes(const nlohmann::json& desc, std::string_view where);
// A whole number of the machine file given as a number or as text ("0x10DE", "4460"), at most
// `max`. Throws MachineFileError naming `where` otherwise.
[[nodiscard]] std::uint64_t machine_number(const nlohmann::json& desc, std::string_view where,
                                           std::uint64_t max = UINT64_MAX);
[[nodiscard]] std::uint32_t machine_number32(const nlohmann::json& desc, std::string_view where);

}  // namespace quorvel::platform::sim
