/*
 * Turns the brace placeholders of profile texts into values picked from the processor count and
 * memory size; the filling step works only on the facts it is given, so callers fetch them first,
 * freshly or from the per-process copy.
 */
#include "gamecfg/placeholders.hpp"

#include <utility>

namespace quorvel::gamecfg {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

HardwareFacts read_hardware_facts(platform::SystemInfo& system) {
  HardwareFacts facts;
  // One entry per logical processor, as GetSystemInfo counts them.
  if (const auto times = system.processor_times(); times && !times->empty()) {
    facts.cpu_count = static_cast<std::uint32_t>(times->size());
  }
  if (const auto memory = system.global_memory_status_ex()) {
    facts.ram_gib = static_cast<double>(memory->total_phys) / 1073741824.0;
  }
  return facts;
}

const HardwareFacts& hardware_facts(platform::SystemInfo& system) {
  // Only the first call uses its argument; later calls ignore it.
  static const HardwareFacts facts = read_hardware_facts(system);
  return facts;
}

std::string fill_placeholders(std::string_view text, const HardwareFacts& facts) {
  std::string out(text);
  if (text.find('{') == std::string_view::npos) return out;
  const std::uint32_t cpus = facts.cpu_count;
  const double ram = facts.ram_gib;
  // A PC reporting 7.8 GiB gets 3072, shown as "3 GB"; an unread size of 0 gets 2048.
  const int ram_mb = ram >= 15.5 ? 4096 : ram >= 7.5 ? 3072 : 2048;
  const bool high = cpus > 5 && ram >= 11.5;
  const std::pair<std::string_view, std::string> values[] = {
      {"{ff_cpus}", cpus > 5 ? "4" : "2"},
      {"{ff_ram}", std::to_string(ram_mb)},
      {"{ff_ram_gb}", std::to_string(ram_mb / 1024) + " GB"},
      {"{ff_fps}", high ? "120" : "60"},
      {"{ff_hifps}", high ? "1" : "0"},
      {"{ff_hifps_txt}", high ? "Ligada" : "Desligada"},
      {"{ff_res}", high ? "1600 × 900 (240 DPI)" : "1280 × 720 (240 DPI)"},
      {"{ff_gfx}", high ? "Padrão" : "Suave"},
      {"{ff_mode}", high ? "Alto" : "Normal"},
  };
  // The closing brace is part of each pattern, so "{ff_ram}" cannot cut into "{ff_ram_gb}" and the
  // order of the pairs is free.
  for (const auto& [placeholder, value] : values) replace_all(out, placeholder, value);
  return out;
}

}  // namespace quorvel::gamecfg
