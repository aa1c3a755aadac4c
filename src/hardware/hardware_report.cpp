/*
 * Turns the script's raw facts into the finished report, mostly through small pure functions that
 * each settle one field. scan_hardware runs the script and hands its facts to
 * derive_hardware_report, which works out the chipset and the processor identity first because the
 * XMP verdict depends on both. The graphics adapters are listed once, and that list feeds both the
 * GPU entries and the Resizable BAR verdict. Input that cannot be read becomes an empty optional
 * or a word such as "unknown" or "check", so no step has an error to pass on.
 */
#include "hardware/hardware_report.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "hardware/gpu_series.hpp"
#include "hardware/nvidia_smi.hpp"
#include "hardware/rebar_probe.hpp"
#include "hardware/windows_build.hpp"

namespace quorvel {
namespace {

constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kRebarMinimumMemory = 512ull << 20;
constexpr double kSecondsPerYear = 31'557'600.0;  // 365.25 days

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The text after the first `keyword`, up to its next occurrence or the end.
std::string_view after_first(std::string_view text, std::string_view keyword) {
  const std::size_t at = text.find(keyword);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = text.substr(at + keyword.size());
  return rest.substr(0, rest.find(keyword));
}

std::size_t leading_digit_count(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_ascii_digit(text[n])) ++n;
  return n;
}

std::uint32_t digits_value(std::string_view digits) {
  std::uint32_t n = 0;
  for (char c : digits) n = n * 10 + static_cast<std::uint32_t>(c - '0');
  return n;
}

// A signed 32-bit decimal number, one sign allowed, nothing else around it.
std::optional<std::int32_t> parse_i32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t n = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    n = n * 10 + (c - '0');
    // Leaving here keeps n far from overflowing 64 bits however long the text is. 2147483648
    // itself passes because it is valid after a minus sign; the check below refuses it without
    // one.
    if (n > 2147483648LL) return std::nullopt;
  }
  if (negative) n = -n;
  if (n > 2147483647LL || n < -2147483648LL) return std::nullopt;
  return static_cast<std::int32_t>(n);
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  for (std::string_view word : split_words(text)) {
    if (!out.empty()) out.push_back(' ');
    out.append(word);
  }
  return out;
}

// The memory limit of a board that keeps this processor's memory at its default speed.
std::uint32_t locked_memory_limit(std::uint32_t gen, std::string_view upper_cpu) {
  switch (gen) {
    case 6: return 2133;
    case 7: return 2400;
    case 8:
    case 9: return 2666;
    // An i7-10700 gets 2933 and an i5-10400 gets 2666, which is why the name is needed besides the
    // generation.
    case 10: return contains(upper_cpu, "I7-") || contains(upper_cpu, "I9-") ? 2933 : 2666;
    default: return 3200;
  }
}

std::string locked_reason(const std::optional<std::string>& chipset, std::uint32_t limit) {
  if (chipset) {
    return "A placa " + *chipset + " não libera a memória acima de " + std::to_string(limit) +
           " MHz com este processador (só as placas Z liberam). O XMP não vai aparecer ou não vai fazer efeito.";
  }
  return "Com este processador, só placas-mãe Z liberam a memória acima de " + std::to_string(limit) + " MHz.";
}

// Whether the adapter's kind of card can have Resizable BAR at all.
bool rebar_capable(const GpuInfo& gpu) {
  if (gpu.vendor == "AMD") {
    const auto series = radeon_series(gpu.name);
    // RX 6800 reads as 6 and passes; RX 580 has three digits, so it has no series and counts as
    // not capable.
    return series && *series >= 6;
  }
  if (gpu.vendor == "Intel") return contains(to_lower(gpu.name), "arc");
  if (gpu.vendor == "NVIDIA") {
    const auto series = nvidia_series(gpu.name);
    // RTX 3060 reads as 30 and passes, while GTX 1660 reads as 16 and does not. The upper bound
    // drops names such as RTX 6000, which reads as 60.
    return series && *series >= 30 && *series <= 59;
  }
  return false;
}

}  // namespace

Json to_json(const MemoryStick& stick) {
  Json j = Json::object();
  j["sizeGb"] = stick.sizeGb;
  j["ratedMhz"] = stick.ratedMhz;
  j["runningMhz"] = stick.runningMhz;
  j["slot"] = stick.slot;
  return j;
}

Json to_json(const HardwareGpu& gpu) {
  Json j = Json::object();
  j["name"] = gpu.name;
  j["vendor"] = gpu.vendor;
  j["vramGb"] = gpu.vramGb;
  return j;
}

// An absent chipset, cpuGen or xmpLockedReason is written as null instead of being left out, so
// the set of keys is the same for every report.
Json to_json(const HardwareReport& r) {
  const auto text_or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json sticks = Json::array();
  for (const MemoryStick& s : r.sticks) sticks.push_back(to_json(s));
  Json gpus = Json::array();
  for (const HardwareGpu& g : r.gpus) gpus.push_back(to_json(g));
  Json j = Json::object();
  j["boardMaker"] = r.boardMaker;
  j["boardModel"] = r.boardModel;
  j["boardBrand"] = r.boardBrand;
  j["chipset"] = text_or_null(r.chipset);
  j["biosVersion"] = r.biosVersion;
  j["biosDate"] = r.biosDate;
  j["biosAgeYears"] = json_f32_or_null(r.biosAgeYears);
  j["cpu"] = r.cpu;
  j["cpuVendor"] = r.cpuVendor;
  j["cpuGen"] = r.cpuGen ? Json(*r.cpuGen) : Json(nullptr);
  j["cpuUnlocked"] = r.cpuUnlocked;
  j["cores"] = r.cores;
  j["threads"] = r.threads;
  j["isLaptop"] = r.isLaptop;
  j["model"] = r.model;
  j["sticks"] = std::move(sticks);
  j["ramTotalGb"] = r.ramTotalGb;
  j["ramKind"] = r.ramKind;
  j["ramChannel"] = r.ramChannel;
  j["xmp"] = r.xmp;
  j["xmpLockedReason"] = text_or_null(r.xmpLockedReason);
  j["rebar"] = r.rebar;
  j["firmware"] = r.firmware;
  j["secureBoot"] = r.secureBoot;
  j["virtualization"] = r.virtualization;
  j["gpus"] = std::move(gpus);
  j["gpuResets7d"] = r.gpuResets7d;
  return j;
}

std::string board_brand(std::string_view board_maker, bool laptop) {
  const std::string maker = to_lower(board_maker);
  if (contains(maker, "asustek") || maker.starts_with("asus")) return "asus";
  if (contains(maker, "micro-star") || maker.starts_with("msi")) return "msi";
  if (contains(maker, "gigabyte")) return "gigabyte";
  if (contains(maker, "asrock")) return "asrock";
  // Tested after the board brands, so a laptop with an ASUS board stays "asus", and before the
  // list, so a laptop of an unlisted maker is still "oem".
  if (laptop) return "oem";
  constexpr std::array<std::string_view, 10> kOemMakers = {"dell",    "hewlett", "hp",   "lenovo",     "acer",
                                                           "positivo", "samsung", "vaio", "multilaser", "avell"};
  for (std::string_view oem : kOemMakers) {
    if (contains(maker, oem)) return "oem";
  }
  return "outro";
}

// "TUF GAMING B550M-PLUS" splits into TUF, GAMING, B550M and PLUS; B550M is the first run that
// fits and gives B550.
std::optional<std::string> chipset_of(std::string_view board_model) {
  std::size_t pos = 0;
  while (pos < board_model.size()) {
    if (!is_ascii_alnum(board_model[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < board_model.size() && is_ascii_alnum(board_model[end])) ++end;
    const std::string run = ascii_upper(board_model.substr(pos, end - pos));
    pos = end;
    // The length test must come first, as the next line reads run[1] to run[3].
    if (run.size() < 4 || std::string_view("ABHQWXZ").find(run[0]) == std::string_view::npos) continue;
    if (is_ascii_digit(run[1]) && is_ascii_digit(run[2]) && is_ascii_digit(run[3])) return run.substr(0, 4);
  }
  return std::nullopt;
}

// A name without "AMD" is taken as Intel, an empty one included, so vendor is always set while gen
// may stay empty.
CpuIdentity cpu_identity(std::string_view cpu_name) {
  const std::string upper = to_upper(cpu_name);
  CpuIdentity out;
  if (contains(upper, "AMD")) {
    out.vendor = "amd";
    out.unlocked = true;
    if (contains(upper, "RYZEN")) {
      for (std::string_view word : split_words(after_first(upper, "RYZEN"))) {
        // In "Ryzen 5 5600X" the word 5 has one digit and is passed over; 5600X has four and gives
        // generation 5.
        if (leading_digit_count(word) == 4) {
          out.gen = digits_value(word.substr(0, 1));
          break;
        }
      }
    }
    return out;
  }
  out.vendor = "intel";
  const std::vector<std::string_view> words = split_words(upper);
  if (contains(upper, "ULTRA")) {
    out.gen = 15;
    // A word such as 265K fits: four characters, a digit in front and K at the end. The length
    // test runs first, so front() has a character to read.
    out.unlocked = std::any_of(words.begin(), words.end(), [](std::string_view w) {
      return count_code_points(w) >= 4 && is_ascii_digit(w.front()) && w.ends_with("K");
    });
    return out;
  }
  for (std::string_view word : words) {
    if (!(word.starts_with("I3-") || word.starts_with("I5-") || word.starts_with("I7-") || word.starts_with("I9-"))) continue;
    const std::string_view rest = word.substr(3);
    const std::size_t n = leading_digit_count(rest);
    // Five digits give the first two and four give the first, so i7-10700K is 10 and i5-9400F is
    // 9; another count leaves gen empty.
    if (n == 5) out.gen = digits_value(rest.substr(0, 2));
    if (n == 4) out.gen = digits_value(rest.substr(0, 1));
    // The K may stand anywhere after the digits, so KF and KS count as unlocked too.
    out.unlocked = contains(rest.substr(n), "K");
    break;
  }
  return out;
}

std::optional<float> bios_age_years(std::string_view bios_date, std::int64_t now_seconds) {
  const std::size_t first = bios_date.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view rest = bios_date.substr(first + 1);
  const auto year = parse_i32(bios_date.substr(0, first));
  const auto month = parse_i32(rest.substr(0, rest.find('-')));
  if (!year || !month) return std::nullopt;
  const double now = 1970.0 + static_cast<double>(now_seconds) / kSecondsPerYear;
  // January adds nothing and July adds 6/12, so 2020-07 is 2020.5; with the clock at 2024.0 the
  // age is 3.5.
  const double age = now - (static_cast<double>(*year) + static_cast<double>(*month - 1) / 12.0);
  return static_cast<float>(std::max(age, 0.0));
}

// The first module speaks for all. A type other than the two known here gives the empty text, and
// xmp_verdict then skips its DDR4 and DDR5 speed limits.
std::string ram_kind(const std::vector<RawStick>& memory) {
  if (memory.empty()) return "";
  if (memory.front().type == 26) return "DDR4";
  if (memory.front().type == 34) return "DDR5";
  return "";
}

std::string ram_channel(const std::vector<RawStick>& memory) {
  if (memory.empty()) return "unknown";
  if (memory.size() == 1) return "single";
  // From here on there are at least two modules. Unequal sizes or an odd count are "mixed"
  // whatever the slot names say.
  for (const RawStick& s : memory) {
    if (s.capacity != memory.front().capacity) return "mixed";
  }
  if (memory.size() % 2 != 0) return "mixed";
  std::optional<char32_t> first_mark;
  bool all_equal = true;
  for (const RawStick& s : memory) {
    const std::string upper = to_upper(s.locator);
    // One slot name without a channel mark makes the comparison impossible, so an even set of
    // equal modules is taken as dual.
    if (!contains(upper, "CHANNEL")) return "dual";
    std::string_view rest = after_first(upper, "CHANNEL");
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '-' || rest.front() == '_')) rest.remove_prefix(1);
    if (rest.empty()) return "dual";
    std::size_t pos = 0;
    // "ChannelA-DIMM1" gives A and "Channel B" gives B. A whole code point is read so that a mark
    // outside ASCII is compared complete.
    const char32_t mark = next_code_point(rest, pos);
    if (!first_mark) first_mark = mark;
    all_equal = all_equal && mark == *first_mark;
  }
  return all_equal ? "single" : "dual";
}

XmpVerdict xmp_verdict(const RawHw& hw, std::string_view cpu_name, const CpuIdentity& cpu,
                       const std::optional<std::string>& chipset) {
  if (hw.pcType == 2) return {"na", std::nullopt};
  if (cpu.vendor == "intel" && cpu.gen) {
    const bool z_or_w = chipset && (chipset->starts_with("Z") || chipset->starts_with("W"));
    const bool h_entry = chipset && (*chipset == "H510" || *chipset == "H610");
    // Up to generation 10 an unknown chipset counts as locked too; from 11 on only H510 and H610
    // do. This comes before the speed comparison because slow memory on a locked board would
    // otherwise read as "off", as if XMP could be turned on.
    if ((*cpu.gen <= 10 && !z_or_w) || (*cpu.gen >= 11 && h_entry)) {
      return {"locked", locked_reason(chipset, locked_memory_limit(*cpu.gen, to_upper(cpu_name)))};
    }
  }
  std::int64_t rated = 0;
  std::int64_t running = 0;
  if (!hw.memory.empty()) {
    rated = hw.memory.front().speed;
    running = hw.memory.front().configured;
    // The highest rating is set against the lowest actual speed, so one slow module decides; a
    // module whose speed reads 0 pulls running to 0 and leads to "check".
    for (const RawStick& s : hw.memory) {
      rated = std::max<std::int64_t>(rated, s.speed);
      running = std::min<std::int64_t>(running, s.configured);
    }
  }
  // The margin of 50 absorbs rounding between the two figures, such as 2667 and 2666; 3600 rated
  // with 2133 running is "off".
  if (running != 0 && running + 50 < rated) return {"off", std::nullopt};
  const std::string kind = ram_kind(hw.memory);
  // Here the speed is close to the rating or unknown. Close to the rating at 2666 or less for
  // DDR4, or 4800 or less for DDR5, does not show that a profile is active, so the answer is
  // "check" and not "on". No modules at all also ends here.
  if (running == 0 || (kind == "DDR4" && running <= 2666) || (kind == "DDR5" && running <= 4800)) {
    return {"check", std::nullopt};
  }
  return {"on", std::nullopt};
}

std::vector<GpuInfo> hardware_gpus(const std::vector<GpuInfo>& adapters) {
  std::vector<GpuInfo> out;
  std::copy_if(adapters.begin(), adapters.end(), std::back_inserter(out),
               [](const GpuInfo& g) { return g.dedicatedMemory >= kRebarMinimumMemory; });
  return out;
}

std::string rebar_verdict(platform::Machine& machine, const std::vector<GpuInfo>& adapters) {
  const std::vector<GpuInfo> remaining = hardware_gpus(adapters);
  if (remaining.empty()) return "unknown";
  const GpuInfo& first = remaining.front();
  if (!rebar_capable(first)) return "unsupported";
  if (first.vendor == "NVIDIA") {
    const auto smi = query_nvidia_smi(machine);
    if (!smi || !smi->bar1_total_mib) return "unknown";
    // A BAR1 of 256 MiB is the usual size without Resizable BAR, so only a larger one counts as
    // on.
    return *smi->bar1_total_mib > 256 ? "on" : "off";
  }
  const WindowsVersion version = windows_build(machine.registry());
  const std::vector<RebarStatus> states = rebar_states(machine.graphics(), version.build);
  if (states.empty()) return "unknown";
  switch (states.front().state) {
    case RebarState::active: return "on";
    case RebarState::inactive: return "off";
    case RebarState::unknown: return "unknown";
  }
  return "unknown";
}

HardwareReport derive_hardware_report(platform::Machine& machine, const RawHw& hw) {
  HardwareReport r;
  r.boardMaker = hw.boardMaker;
  r.boardModel = hw.boardModel;
  r.isLaptop = hw.pcType == 2;
  r.boardBrand = board_brand(hw.boardMaker, r.isLaptop);
  r.chipset = chipset_of(hw.boardModel);
  r.biosVersion = hw.biosVersion;
  r.biosDate = hw.biosDate;
  const auto now = std::chrono::floor<std::chrono::seconds>(machine.clock().now().time_since_epoch()).count();
  r.biosAgeYears = bios_age_years(hw.biosDate, now);
  r.cpu = collapse_white_space(hw.cpu);
  const CpuIdentity cpu = cpu_identity(hw.cpu);
  r.cpuVendor = cpu.vendor;
  r.cpuGen = cpu.gen;
  r.cpuUnlocked = cpu.unlocked;
  r.cores = static_cast<std::uint32_t>(hw.cores);
  r.threads = static_cast<std::uint32_t>(hw.threads);
  r.model = hw.model;
  std::uint64_t total = 0;
  for (const RawStick& s : hw.memory) {
    r.sticks.push_back({static_cast<std::uint32_t>(s.capacity >> 30), static_cast<std::uint32_t>(s.speed),
                        static_cast<std::uint32_t>(s.configured), s.locator});
    // Bytes are summed and shifted once at the end; adding the rounded module sizes would lose the
    // fractions.
    total += s.capacity;
  }
  r.ramTotalGb = static_cast<std::uint32_t>(total >> 30);
  r.ramKind = ram_kind(hw.memory);
  r.ramChannel = ram_channel(hw.memory);
  XmpVerdict xmp = xmp_verdict(hw, hw.cpu, cpu, r.chipset);
  r.xmp = std::move(xmp.xmp);
  r.xmpLockedReason = std::move(xmp.reason);
  const std::vector<GpuInfo> adapters = list_gpu_adapters(machine.graphics());
  for (const GpuInfo& g : hardware_gpus(adapters)) {
    // Adding half a GiB rounds to the nearest: 7.8 GiB shows as 8, and the smallest accepted size,
    // 512 MiB, as 1.
    r.gpus.push_back({g.name, g.vendor, static_cast<std::uint32_t>((g.dedicatedMemory + kGiB / 2) / kGiB)});
  }
  // Takes the unfiltered list, as rebar_verdict applies the 512 MiB limit itself.
  r.rebar = rebar_verdict(machine, adapters);
  r.firmware = hw.firmware;
  // The script sends -1 when the registry gives no value, which lands in "unknown".
  r.secureBoot = hw.secureBoot == 1 ? "on" : hw.secureBoot == 0 ? "off" : "unknown";
  r.virtualization = hw.virtualization;
  r.gpuResets7d = static_cast<std::uint32_t>(hw.gpuResets7d);
  return r;
}

HardwareReport scan_hardware(platform::Machine& machine) { return derive_hardware_report(machine, run_hardware_script(machine)); }

}  // namespace quorvel
