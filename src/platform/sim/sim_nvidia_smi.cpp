/*
 * Answers nvidia-smi command lines out of the machine description, so the text a caller parses
 * follows the adapters listed there. Registration settles the tool's path once and hands
 * run_nvidia_smi to the tool table; each run then reads the adapter list afresh and keeps nothing
 * between runs. A run passes a configured failure first, then the check for adapters, then the
 * match on arguments that leads to the CSV query or the memory log. The section check drives the
 * same readers and drops their results, so a defect shows up before the tool is run.
 */
#include "platform/sim/sim_nvidia_smi.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "common/text.hpp"
#include "common/winpath.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/sim_values.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

// PCI vendor id that picks the NVIDIA entries out of "gpus"; other adapters are skipped.
constexpr std::uint64_t kNvidia = 0x10DE;
constexpr const char* kNvsmiPath = "C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe";

// One adapter as both reports see it, sizes in MiB. An empty power limit is a real state, printed
// as [N/A], and not a missing value.
struct NvidiaGpu {
  std::string name;
  std::uint64_t memory_mib = 0;
  std::optional<double> power_limit_w;
  std::optional<double> max_power_limit_w;
  std::uint64_t bar1_mib = 256;
};

// Tells three cases apart: an absent key takes the fallback, an explicit null gives no value, and
// a number is read with 0 and 1e6 as its bounds.
std::optional<double> watts(const json& g, const char* key, std::optional<double> fallback) {
  const auto it = g.find(key);
  if (it == g.end()) return fallback;
  if (it->is_null()) return std::nullopt;  // the tool prints [N/A]
  return as_number(*it, std::string("gpus[].") + key, 0, 1e6);
}

std::vector<NvidiaGpu> nvidia_gpus(const json& machine) {
  std::vector<NvidiaGpu> out;
  const json& gpus = list_section(machine, "gpus");
  for (std::size_t i = 0; i < gpus.size(); ++i) {
    const json& g = gpus[i];
    const std::string where = "gpus[" + std::to_string(i) + "]";
    // An entry without vendor_id reads as 0 and is skipped. The index in `where` counts all
    // entries of "gpus", so messages point at the position in the machine file.
    if (!g.is_object() || machine_number(g.value("vendor_id", json(0)), where + ".vendor_id") != kNvidia) continue;
    NvidiaGpu gpu;
    gpu.name = field_string(g, "name", "", where);
    // Bytes to MiB, rounded down: 12884901888 becomes 12288.
    gpu.memory_mib = machine_bytes(g.value("dedicated", json(0)), where + ".dedicated") >> 20;
    gpu.power_limit_w = watts(g, "power_limit_w", 170.0);
    // Must follow the read of power_limit_w, from which the default is derived: 170 W gives 212.5
    // W. When the limit is null the maximum is empty too, unless the file gives one.
    gpu.max_power_limit_w = watts(g, "max_power_limit_w", gpu.power_limit_w ? std::optional(*gpu.power_limit_w * 1.25) : std::nullopt);
    // An explicit bar1_mib wins over rebar, and without either the 256 MiB default stays. The
    // rebar loop doubles from 1 until the memory fits: 12288 MiB gives 16384.
    if (g.contains("bar1_mib")) {
      gpu.bar1_mib = machine_number(g["bar1_mib"], where + ".bar1_mib");
    } else if (field_bool(g, "rebar", false, where)) {
      // With Resizable BAR the aperture covers the whole memory, in a power of two.
      gpu.bar1_mib = 1;
      while (gpu.bar1_mib < gpu.memory_mib) gpu.bar1_mib <<= 1;
    }
    out.push_back(std::move(gpu));
  }
  return out;
}

// The driver's version as NVIDIA writes it: the last five digits of the Windows driver version
// (31.0.15.5161 is 551.61).
std::string driver_version(const json& machine) {
  // The first NVIDIA adapter whose version holds at least five digits decides; one with fewer is
  // passed over for the next.
  for (const json& g : list_section(machine, "gpus")) {
    if (!g.is_object() || machine_number(g.value("vendor_id", json(0)), "gpus[].vendor_id") != kNvidia) continue;
    const std::string windows = field_string(section(g, "driver", "gpus[]"), "version", "31.0.15.5161", "gpus[].driver");
    std::string digits;
    // Dots go first, because the last five digits may span two groups: "31.0.15.5161" leaves
    // 310155161, and its tail 55161 takes a 5 from the third group.
    for (char c : windows) {
      if (c >= '0' && c <= '9') digits.push_back(c);
    }
    if (digits.size() >= 5) {
      digits = digits.substr(digits.size() - 5);
      return digits.substr(0, 3) + "." + digits.substr(3);
    }
  }
  return "551.61";
}

std::string fixed2(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Parses the format, then the field list, then writes the header and one row per adapter. Field
// names are checked only while a row is written, so this relies on the caller having ruled out an
// empty adapter list.
ToolOutput query_gpu(const json& machine, const std::vector<NvidiaGpu>& gpus, std::string_view fields_text,
                     std::string_view format) {
  bool header = true;
  bool units = true;
  std::string_view rest = format;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view option = rest.substr(0, comma);
    if (option == "noheader") {
      header = false;
    } else if (option == "nounits") {
      units = false;
    } else if (option != "csv") {
      return {2, "\"" + std::string(option) + "\" is not a valid format option.\r\n", ""};
    }
    // The test for npos matters: npos + 1 wraps to 0, which would keep the whole text and loop
    // forever. The field list below is cut the same way.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  std::vector<std::string> fields;
  for (std::string_view f = fields_text; !f.empty();) {
    const std::size_t comma = f.find(',');
    fields.emplace_back(f.substr(0, comma));
    f = comma == std::string_view::npos ? std::string_view() : f.substr(comma + 1);
  }
  // [N/A] carries no unit, whether or not units are asked for.
  const auto power = [&](const std::optional<double>& w) {
    if (!w) return std::string("[N/A]");
    return fixed2(*w) + (units ? " W" : "");
  };
  std::string out;
  if (header) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += ", ";
      out += fields[i];
      // The header repeats the names as the caller spelled them and puts the unit in brackets,
      // while the rows write it bare after the number.
      if (units && (fields[i].find("power") != std::string::npos)) out += " [W]";
      if (units && fields[i] == "memory.total") out += " [MiB]";
    }
    out += "\r\n";
  }
  for (const NvidiaGpu& gpu : gpus) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::string& f = fields[i];
      if (i > 0) out += ", ";
      if (f == "name") {
        out += gpu.name;
      } else if (f == "enforced.power.limit" || f == "power.limit" || f == "power.default_limit") {
        out += power(gpu.power_limit_w);
      } else if (f == "power.max_limit") {
        out += power(gpu.max_power_limit_w);
      } else if (f == "driver_version") {
        out += driver_version(machine);
      } else if (f == "memory.total") {
        out += std::to_string(gpu.memory_mib) + (units ? " MiB" : "");
      } else {
        // One unknown field fails the whole query: the header and rows gathered so far are
        // dropped.
        return {2, "Field \"" + f + "\" is not a valid field to query.\r\n\r\n", ""};
      }
    }
    out += "\r\n";
  }
  return {0, out, ""};
}

std::string memory_report(SimMachine& machine, const std::vector<NvidiaGpu>& gpus) {
  // The indent counts towards the 42 columns, so the colons line up for labels at either depth.
  const auto line = [](std::string_view label, std::size_t indent, const std::string& value) {
    std::string l(indent, ' ');
    l += label;
    while (l.size() < 42) l.push_back(' ');
    return l + ": " + value + "\r\n";
  };
  // The stamp comes from the simulated machine's clock and is written in UTC.
  const std::time_t now = std::chrono::system_clock::to_time_t(machine.clock().now());
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y", &tm);

  std::string out = "\r\n==============NVSMI LOG==============\r\n\r\n";
  out += line("Timestamp", 0, stamp);
  out += line("Driver Version", 0, driver_version(machine.machine()));
  out += line("CUDA Version", 0, "12.4");
  out += "\r\n";
  out += line("Attached GPUs", 0, std::to_string(gpus.size()));
  for (std::size_t i = 0; i < gpus.size(); ++i) {
    const NvidiaGpu& gpu = gpus[i];
    char bus[48];
    // The bus number is made from the position among the NVIDIA adapters, in hex from 01, so the
    // tenth is 0A.
    std::snprintf(bus, sizeof bus, "GPU 00000000:%02zX:00.0\r\n", i + 1);
    out += bus;
    // Invented but steady shares of the memory. Free is what remains, so the three parts add up to
    // the total despite rounding: 12288 gives 204 reserved, 2048 used and 10036 free.
    const std::uint64_t reserved = gpu.memory_mib / 60;
    const std::uint64_t used = gpu.memory_mib / 6;
    out += "    FB Memory Usage\r\n";
    out += line("Total", 8, std::to_string(gpu.memory_mib) + " MiB");
    out += line("Reserved", 8, std::to_string(reserved) + " MiB");
    out += line("Used", 8, std::to_string(used) + " MiB");
    out += line("Free", 8, std::to_string(gpu.memory_mib - reserved - used) + " MiB");
    out += "    BAR1 Memory Usage\r\n";
    out += line("Total", 8, std::to_string(gpu.bar1_mib) + " MiB");
    out += line("Used", 8, "1 MiB");
    out += line("Free", 8, std::to_string(gpu.bar1_mib - 1) + " MiB");
    out += "    Conf Compute Protected Memory Usage\r\n";
    out += line("Total", 8, "0 MiB");
    out += line("Used", 8, "0 MiB");
    out += line("Free", 8, "0 MiB");
    out += "\r\n";
  }
  return out;
}

ToolOutput run_nvidia_smi(const ProgramCall& call) {
  const json& machine = call.machine.machine();
  const json& config = section(machine, "nvidia_smi");
  // Comes before the adapters are read, so a configured exit code wins whatever the arguments or
  // the hardware.
  if (config.contains("exit")) {
    const auto code = machine_number32(config["exit"], "nvidia_smi.exit");
    return {code,
            "NVIDIA-SMI has failed because it couldn't communicate with the NVIDIA driver. Make sure that the latest "
            "NVIDIA driver is installed and running.\r\n\r\n",
            ""};
  }
  const std::vector<NvidiaGpu> gpus = nvidia_gpus(machine);
  if (gpus.empty()) return {6, "No devices were found\r\n", ""};
  const std::vector<std::string>& args = call.command.args;
  // Only this order of the two arguments matches. 12 and 9 are the lengths of the prefixes
  // "--query-gpu=" and "--format=", and must change with them.
  if (args.size() == 2 && args[0].starts_with("--query-gpu=") && args[1].starts_with("--format=")) {
    return query_gpu(machine, gpus, std::string_view(args[0]).substr(12), std::string_view(args[1]).substr(9));
  }
  if (args.size() == 3 && args[0] == "-q" && args[1] == "-d" && ascii_upper(args[2]) == "MEMORY") {
    return {0, memory_report(call.machine, gpus), ""};
  }
  return {2, "Invalid combination of input arguments. Please run 'nvidia-smi -h' for help.\r\n\r\n", ""};
}

}  // namespace

void check_nvidia_smi_section(const json& machine) {
  (void)nvidia_gpus(machine);
  (void)driver_version(machine);
  const std::string location = field_string(section(machine, "nvidia_smi"), "location", "", "nvidia_smi");
  if (const json* exit = find_field(section(machine, "nvidia_smi"), "exit")) (void)machine_number32(*exit, "nvidia_smi.exit");
  // A location left out is accepted here; nvidia_smi_path then chooses by the adapters.
  if (!location.empty() && location != "none" && location != "system32" && location != "nvsmi") {
    throw MachineFileError("nvidia_smi.location must be \"system32\", \"nvsmi\" or \"none\"");
  }
}

std::optional<std::string> nvidia_smi_path(SimMachine& machine) {
  const json& config = section(machine.machine(), "nvidia_smi");
  std::string location = field_string(config, "location", "", "nvidia_smi");
  // Only the default looks at the adapters. A location named in the file holds even without an
  // NVIDIA adapter, and the tool then runs and reports that no devices were found.
  if (location.empty()) location = nvidia_gpus(machine.machine()).empty() ? "none" : "system32";
  if (location == "none") return std::nullopt;
  if (location == "system32") return winpath::join(machine.sim_env().tool_folder(), "nvidia-smi.exe");
  if (location == "nvsmi") return std::string(kNvsmiPath);
  throw MachineFileError("nvidia_smi.location must be \"system32\", \"nvsmi\" or \"none\"");
}

void register_nvidia_smi(SimMachine& machine) {
  // The path is fixed at registration, but the handler gets the machine with each call.
  if (const auto path = nvidia_smi_path(machine)) machine.sim_tools().add_program(*path, run_nvidia_smi);
}

}  // namespace quorvel::platform::sim
