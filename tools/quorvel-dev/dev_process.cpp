/*
 * Lists, starts and ends processes of the simulated PC from command-line text. run_process picks
 * the action; start gathers its options into a JSON description, fills in what was left out, and
 * has the simulator turn that into a launch. Malformed numbers and unknown options give the usage
 * error (exit 2), and a refusal by the simulator gives its text and exit 1.
 */
#include <charconv>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "common/winpath.hpp"
#include "dev_sim.hpp"

namespace quorvel::dev {
namespace {

namespace sim = platform::sim;
namespace proc = platform::proc;

const DevCommand kSelf{"process",
                       "process | process start EXE [--path WINPATH] [--parent PID] [--pid PID] [--memory BYTES]\n"
                       "  [--cpu PERCENT] [--user NAME] [--priority LEVEL] | process end PID [EXIT_CODE]",
                       nullptr};

// Accepts only text that is wholly decimal digits and fits 32 bits: 4120 passes, while an empty
// text, -1, 12x and 4294967296 all give nullopt. The check on end is what rejects 12x, since
// from_chars stops at the x without an error.
std::optional<std::uint32_t> number(const std::string& text) {
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

const char* priority_name(std::uint32_t priority_class) {
  switch (priority_class) {
    case proc::IDLE_PRIORITY_CLASS: return "idle";
    case proc::BELOW_NORMAL_PRIORITY_CLASS: return "below_normal";
    case proc::NORMAL_PRIORITY_CLASS: return "normal";
    case proc::ABOVE_NORMAL_PRIORITY_CLASS: return "above_normal";
    case proc::HIGH_PRIORITY_CLASS: return "high";
    case proc::REALTIME_PRIORITY_CLASS: return "realtime";
    default: return "?";
  }
}

// The marks in the last column add up, so a process can show several at once. Memory is the
// working set in units of 1 << 20 bytes: 67108864 prints as 64.0 M.
int list(sim::SimMachine& m) {
  std::printf("%6s %6s  %-28s %-16s %10s %6s  %-12s %s\n", "PID", "PARENT", "EXECUTABLE", "USER", "MEMORY", "CPU%",
              "PRIORITY", "STATE");
  for (const sim::SimProcessView& v : m.sim_processes().view()) {
    const sim::SimProcess& p = v.process;
    std::string state;
    if (p.suspend_count > 0) state += "suspended ";
    if (p.throttled) state += "efficiency ";
    if (p.trimmed_since) state += "trimmed ";
    if (p.protected_process) state += "protected ";
    if (v.own) state += "(this tool) ";
    std::printf("%6u %6u  %-28s %-16s %8.1f M %6.1f  %-12s %s\n", p.pid, p.parent, p.exe.c_str(), p.user.c_str(),
                static_cast<double>(v.working_set) / (1 << 20), v.cpu_now, priority_name(p.priority), state.c_str());
  }
  return 0;
}

// args[0] is the executable, since the caller has cut off the word start; everything after it is
// read as option and value pairs, and an option left without its value is a usage error.
int start(sim::SimMachine& m, Args args) {
  nlohmann::json desc = {{"exe", args[0]}};
  std::optional<std::uint32_t> parent;
  for (std::size_t i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage_error(kSelf);
    const std::string& option = args[i];
    const std::string& value = args[i + 1];
    if (option == "--path") {
      desc["path"] = value;
    } else if (option == "--parent" || option == "--pid") {
      const auto n = number(value);
      if (!n) return usage_error(kSelf);
      if (option == "--parent") parent = *n;
      else desc["pid"] = *n;
    } else if (option == "--memory") {
      // A plain count such as 1048576 goes in as a JSON number; any other text, such as 3.2 GiB,
      // goes in as a string for the simulator's description reader to interpret. A count too large
      // for 32 bits also takes the string way.
      desc["memory"] = number(value) ? nlohmann::json(*number(value)) : nlohmann::json(value);
    } else if (option == "--cpu") {
      // stod throws on text that does not begin with a number; the exception is caught in
      // dispatch, which prints it and exits with 2.
      desc["cpu"] = std::stod(value);
    } else if (option == "--user") {
      desc["user"] = value;
    } else if (option == "--priority") {
      desc["priority"] = value;
    } else {
      return usage_error(kSelf);
    }
  }
  if (!desc.contains("path")) desc["path"] = "C:\\Program Files\\" + winpath::with_extension(args[0], "") + "\\" + args[0];
  if (!desc.contains("memory")) desc["memory"] = "64 MiB";
  if (!parent) {
    // Started from the desktop, as a user starts a program.
    for (const sim::SimProcessView& v : m.sim_processes().view()) {
      // The loop runs to the end, so with several explorer.exe processes the last one in the view
      // becomes the parent; with none, the parent is 0.
      if (v.process.exe == "explorer.exe") parent = v.process.pid;
    }
  }
  desc["parent"] = parent.value_or(0);
  const sim::SimProcessLaunch launch = sim::process_launch_from_description(desc, "process start");
  const auto pid = m.sim_processes().start(launch);
  if (!pid) {
    std::fprintf(stderr, "%s\n", pid.error().text().c_str());
    return 1;
  }
  std::printf("%u\n", *pid);
  return 0;
}

}  // namespace

int run_process(DevContext& context, Args args) {
  if (args.empty()) return list(sim_machine(context));
  if (args[0] == "start" && args.size() >= 2) return start(sim_machine(context), args.subspan(1));
  if (args[0] == "end" && (args.size() == 2 || args.size() == 3)) {
    const auto pid = number(args[1]);
    // Without an exit code the process ends with 0; a code that was given but cannot be read stays
    // nullopt and is refused below.
    const auto code = args.size() == 3 ? number(args[2]) : std::optional<std::uint32_t>(0);
    if (!pid || !code) return usage_error(kSelf);
    if (auto ended = sim_machine(context).sim_processes().end(*pid, *code); !ended) {
      std::fprintf(stderr, "%s\n", ended.error().text().c_str());
      return 1;
    }
    return 0;
  }
  return usage_error(kSelf);
}

}  // namespace quorvel::dev
