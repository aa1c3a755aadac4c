/*
 * Gathers a description of the PC from the registry, system calls and the metrics sampler. The
 * processor list and memory total come from the sampler's snapshot as it stands, while the
 * adapters are probed anew and stored back. Since this writes to the sampler, it must not overlap
 * with a sample being taken. A value that cannot be read becomes a fallback text, an empty string
 * or null.
 */
#include "hardware/system_info.hpp"

#include "common/text.hpp"
#include "lib/registry_reader.hpp"

namespace quorvel {
namespace {

constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::optional<std::string> read_text(platform::Registry& registry, const char* name) {
  const auto value = read_registry_value(registry, RegistryHive::HKEY_LOCAL_MACHINE, kCurrentVersionKey, name);
  // A value of another registry type counts as missing. The test must come before std::get, which
  // throws when the variant holds something other than a string.
  if (!value || !value->is_sz()) return std::nullopt;
  return std::get<std::string>(value->value);
}

std::optional<std::uint64_t> physical_cores(platform::SystemInfo& system) {
  const auto relations = system.logical_processor_information_ex();
  if (!relations) return std::nullopt;
  std::uint64_t cores = 0;
  for (const platform::ProcessorRelation& r : *relations) {
    // Windows lists one such relation per physical core, however many logical processors it
    // carries: 8 cores with 16 threads count as 8.
    if (r.relationship == platform::ProcessorRelationship::processor_core) ++cores;
  }
  return cores;
}

}  // namespace

// Takes digits only, after at most one plus sign: "22631" and "+22631" give 22631, while "", "+",
// "-1" and "22631 " give none.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so `value` never exceeds 4294967295 before the next one and the
    // multiplication cannot overflow 64 bits. "4294967296" gives none.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string windows_product_name(std::string product_name, std::optional<std::uint32_t> build) {
  // The registry's product name still says Windows 10 on Windows 11, whose builds start at 22000.
  // "Windows 10 Pro" on build 22631 becomes "Windows 11 Pro"; with an unknown build the name stays
  // as it is.
  if (!build || *build < 22000) return product_name;
  // The blank at the end is part of the match, so a name that is just "Windows 10" is not changed.
  constexpr std::string_view from = "Windows 10 ";
  constexpr std::string_view to = "Windows 11 ";
  for (std::size_t at = product_name.find(from); at != std::string::npos; at = product_name.find(from, at + to.size())) {
    product_name.replace(at, from.size(), to);
  }
  return product_name;
}

SystemInfo collect_system_info(platform::Machine& machine, MetricsSampler& sampler) {
  SystemInfo info;
  // The adapter probe runs first and its answer replaces the sampler's list for every other
  // reader, so a GPU installed since start-up shows from here on.
  sampler.adapters = list_gpu_adapters(machine.graphics());

  const auto& cpus = sampler.system.cpus();
  info.cpuName = cpus.empty() ? "Processador desconhecido" : std::string(trim(cpus.front().brand));

  platform::Registry& registry = machine.registry();
  const auto build_text = read_text(registry, "CurrentBuildNumber");
  const std::optional<std::uint32_t> build = build_text ? parse_u32_decimal(*build_text) : std::nullopt;
  const auto product = read_text(registry, "ProductName");
  info.osName = product ? windows_product_name(*product, build) : "Windows";
  // The text is shown as stored, so a build number that did not parse above still appears here.
  info.osVersion = read_text(registry, "CurrentBuildNumber").value_or("");

  info.hostName = machine.system_info().get_computer_name_ex(platform::ComputerNameFormat::physical_dns_hostname).value_or("");
  info.cpuPhysicalCores = physical_cores(machine.system_info());
  info.gpus = sampler.adapters;
  info.cpuLogicalCores = cpus.size();
  info.ramTotal = sampler.system.total_memory();
  info.isAdmin = machine.shell().is_admin();
  info.battery = read_battery(machine.system_info());
  // Milliseconds become whole seconds, the rest dropped: 90,500 gives 90.
  info.uptimeSecs = machine.system_info().get_tick_count64() / 1000;
  return info;
}

Json to_json(const SystemInfo& s) {
  Json j = Json::object();
  j["osName"] = s.osName;
  j["osVersion"] = s.osVersion;
  j["hostName"] = s.hostName;
  j["cpuName"] = s.cpuName;
  j["cpuPhysicalCores"] = s.cpuPhysicalCores ? Json(*s.cpuPhysicalCores) : Json(nullptr);
  j["cpuLogicalCores"] = s.cpuLogicalCores;
  j["ramTotal"] = s.ramTotal;
  Json gpus = Json::array();
  for (const GpuInfo& g : s.gpus) gpus.push_back(to_json(g));
  j["gpus"] = std::move(gpus);
  j["isAdmin"] = s.isAdmin;
  j["battery"] = s.battery ? to_json(*s.battery) : Json(nullptr);
  j["uptimeSecs"] = s.uptimeSecs;
  return j;
}

}  // namespace quorvel
