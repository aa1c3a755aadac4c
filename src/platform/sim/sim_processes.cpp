/*
 * Keeps the simulated PC's process table and answers snapshot, open and handle calls from it. The
 * table lives in a state document and is read and changed under the folder's lock, while the
 * process that opens the PC is held in memory as own_ under its own mutex. A handle stores only an
 * identity and a few fixed facts; its other calls go through with_process, which finds the live or
 * ended record, runs an edit on it and saves if something changed. Processor time and memory are
 * computed from wave descriptions at the moment of asking. Whatever changes a process's rate must
 * therefore call bank first, or the time already passed would be counted at the new rate.
 */
#include "platform/sim/sim_processes.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_values.hpp"
#include "platform/sim/win_messages.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

constexpr const char* kDocument = "processes.json";
// Ids given by the table stay below this; the processes that open the PC get theirs above it,
// from their host id, so the two never meet.
constexpr std::uint32_t kOwnPidBase = 0x10000;
// Where next_pid starts again after passing the top of the range, leaving the low ids to the
// processes listed at the start.
constexpr std::uint32_t kFirstReusedPid = 1000;
// How many ended processes stay known, so that open handles can still read exit codes and times.
// Beyond this the oldest record is dropped first.
constexpr std::size_t kEndedKept = 256;
constexpr std::size_t kNameUnits = 260;  // PROCESSENTRY32W.szExeFile
// Efficiency mode: what is left of a process's load.
constexpr double kThrottledShare = 0.35;
// A trimmed working set: what is left of it, and how long it takes to grow back while running.
constexpr double kTrimmedShare = 0.08;
constexpr double kRegrowSeconds = 90;
// FILETIME of 1970-01-01.
constexpr std::uint64_t kUnixEpochFiletime = 116444736000000000ull;

// Either of these rights is enough to read from a handle; see can_query.
constexpr std::uint32_t kQueryRights = proc::PROCESS_QUERY_LIMITED_INFORMATION | proc::PROCESS_QUERY_INFORMATION;

struct PriorityName {
  std::string_view name;
  std::uint32_t value;
};
constexpr PriorityName kPriorities[] = {
    {"idle", proc::IDLE_PRIORITY_CLASS},     {"below_normal", proc::BELOW_NORMAL_PRIORITY_CLASS},
    {"normal", proc::NORMAL_PRIORITY_CLASS}, {"above_normal", proc::ABOVE_NORMAL_PRIORITY_CLASS},
    {"high", proc::HIGH_PRIORITY_CLASS},     {"realtime", proc::REALTIME_PRIORITY_CLASS},
};

// A process's processor use, in percent of one processor: at most every processor Windows counts.
constexpr double kMostCpuPercent = 2048 * 100.0;

// Accepts exactly the values listed in kPriorities, so a new class needs just a new row there.
bool is_priority_class(std::uint32_t value) {
  return std::any_of(std::begin(kPriorities), std::end(kPriorities), [&](const PriorityName& p) { return p.value == value; });
}

OsError denied() { return win_error(win::ERROR_ACCESS_DENIED); }

// {"value", "swing", "period_s"} of plain numbers, from a number, a byte text or an object of
// either. Without a swing of its own a value moves a little, so the page looks alive.
json wave_description(const json& desc, bool bytes, double default_swing_share, double default_period,
                      const std::string& where) {
  // A memory figure may be a byte text such as "24 MiB"; a processor figure is a plain number from
  // 0 to kMostCpuPercent. The key is added to the place so that an error names the exact field.
  const auto number = [&](const json& v, const std::string& key) -> double {
    if (bytes) return static_cast<double>(machine_bytes(v, where + key));
    return as_number(v, where + key, 0, kMostCpuPercent);
  };
  json out = json::object();
  if (desc.is_object()) {
    if (!desc.contains("value")) throw MachineFileError(where, "needs a value");
    out["value"] = number(desc["value"], ".value");
    out["swing"] = desc.contains("swing") ? number(desc["swing"], ".swing") : out["value"].get<double>() * default_swing_share;
    out["period_s"] = field_number(desc, "period_s", default_period, 0.001, 1e9, where);
  } else {
    out["value"] = number(desc, "");
    out["swing"] = out["value"].get<double>() * default_swing_share;
    out["period_s"] = default_period;
  }
  // Nothing uses less than nothing.
  out["swing"] = std::min(std::abs(out["swing"].get<double>()), std::max(0.0, out["value"].get<double>()));
  // A value of 10 with a swing of 25 leaves here with a swing of 10, so the wave can't dip below
  // zero. An idle process with value 0 gets swing 0 and stays flat.
  return out;
}

// Built anew from the stored description on each call. The key holds the serial rather than the
// process id, because ids are reused, and the "mem:" and "cpu:" prefixes keep the two waves of one
// process apart.
Wave memory_wave(const SimProcess& p) {
  return Wave::parse(p.memory, "mem:" + std::to_string(p.serial), "memory", 0, 0x1p63);
}
Wave cpu_wave(const SimProcess& p) { return Wave::parse(p.cpu, "cpu:" + std::to_string(p.serial), "cpu", 0, kMostCpuPercent); }

// The factor applied to the processor wave. Suspension wins over throttling: a suspended process
// uses nothing, a throttled one 0.35 of its wave, any other the whole.
double rate_of(const SimProcess& p) {
  if (p.suspend_count > 0) return 0;
  return p.throttled ? kThrottledShare : 1.0;
}

// Counts the processor time up to `now` at the current rate, before the rate changes.
void bank(SimProcess& p, double now) {
  p.cpu_banked = sim_cpu_percent_seconds(p, now);
  p.rate_since = std::max(now, p.rate_since);
}

// The test for zero also guards the cast, as converting a negative double to an unsigned integer
// is undefined.
std::uint64_t units_100ns(double seconds) { return seconds <= 0 ? 0 : static_cast<std::uint64_t>(seconds * 1e7); }

// The limit counts UTF-16 units, not bytes or characters, so the name is converted, cut and
// converted back. The cut may split a surrogate pair, which the lossy conversion has to cope with.
std::string snapshot_name(std::string_view exe) {
  std::u16string units = utf8_to_utf16_lossy(exe);
  if (units.size() > kNameUnits) units.resize(kNameUnits);
  return utf16_to_utf8_lossy(units);
}

// ---- the state document -------------------------------------------------------------------

json render_process(const SimProcess& p) {
  // parse_process reads these same keys with at(), which throws on a missing one, so a field added
  // here must be added there too.
  json j = {{"pid", p.pid},         {"parent", p.parent},       {"serial", p.serial},
            {"exe", p.exe},         {"path", p.path},           {"user", p.user},
            {"protected", p.protected_process},                 {"threads", p.threads},
            {"memory", p.memory},   {"cpu", p.cpu},             {"priority", p.priority},
            {"started_s", p.started_s},                         {"cpu_banked", p.cpu_banked},
            {"rate_since", p.rate_since},                       {"suspend_count", p.suspend_count},
            {"throttled", p.throttled}};
  // Null stands for a working set that is not trimmed; the key itself is still written because the
  // reader expects it.
  j["trimmed_since"] = p.trimmed_since ? json(*p.trimmed_since) : json(nullptr);
  return j;
}

SimProcess parse_process(const json& j) {
  SimProcess p;
  p.pid = j.at("pid").get<std::uint32_t>();
  p.parent = j.at("parent").get<std::uint32_t>();
  p.serial = j.at("serial").get<std::uint64_t>();
  p.exe = j.at("exe").get<std::string>();
  p.path = j.at("path").get<std::string>();
  p.user = j.at("user").get<std::string>();
  p.protected_process = j.at("protected").get<bool>();
  p.threads = j.at("threads").get<std::uint32_t>();
  p.memory = j.at("memory");
  p.cpu = j.at("cpu");
  p.priority = j.at("priority").get<std::uint32_t>();
  p.started_s = j.at("started_s").get<double>();
  p.cpu_banked = j.at("cpu_banked").get<double>();
  p.rate_since = j.at("rate_since").get<double>();
  p.suspend_count = j.at("suspend_count").get<std::uint32_t>();
  p.throttled = j.at("throttled").get<bool>();
  if (!j.at("trimmed_since").is_null()) p.trimmed_since = j["trimmed_since"].get<double>();
  return p;
}

json render_table(const SimProcessTable& t) {
  json running = json::array();
  for (const SimProcess& p : t.running) running.push_back(render_process(p));
  json ended = json::array();
  for (const SimEndedProcess& e : t.ended) {
    ended.push_back({{"pid", e.pid},         {"serial", e.serial},       {"started_s", e.started_s},
                     {"ended_s", e.ended_s}, {"exit_code", e.exit_code}, {"cpu", e.cpu_percent_seconds}});
  }
  return {{"next_serial", t.next_serial}, {"last_pid", t.last_pid}, {"last_started_s", t.last_started_s},
          {"running", running},           {"ended", ended}};
}

SimProcessTable parse_table(const json& j) {
  SimProcessTable t;
  // A document without "running" has not been filled yet and gives an empty table with its default
  // counters, which seed then fills.
  if (!j.contains("running")) return t;
  t.next_serial = j.at("next_serial").get<std::uint64_t>();
  t.last_pid = j.at("last_pid").get<std::uint32_t>();
  t.last_started_s = j.at("last_started_s").get<double>();
  for (const json& p : j.at("running")) t.running.push_back(parse_process(p));
  for (const json& e : j.at("ended")) {
    t.ended.push_back({e.at("pid").get<std::uint32_t>(), e.at("serial").get<std::uint64_t>(),
                       e.at("started_s").get<double>(), e.at("ended_s").get<double>(),
                       e.at("exit_code").get<std::uint32_t>(), e.at("cpu").get<double>()});
  }
  return t;
}

// ---- handles ------------------------------------------------------------------------------

class SimProcessHandle final : public ProcessHandle {
 public:
  // Copies what can't change during a process's life, so image_path and the creation time still
  // answer after it has ended. No pointer to the record is kept, because the table's vector moves
  // its elements. The owner is held by reference and must outlive the handle.
  SimProcessHandle(SimProcesses& owner, const SimProcess& p, std::uint32_t access)
      : owner_(owner), pid_(p.pid), serial_(p.serial), access_(access), path_(p.path), started_s_(p.started_s),
        priority_(p.priority) {}

  std::uint32_t pid() override { return pid_; }

  OsResult<std::string> image_path() override {
    if (!can_query()) return os_fail(denied());
    // The image of a process never changes; it is kept with the handle.
    if (path_.empty()) return os_fail(win_error(win::ERROR_GEN_FAILURE));
    return path_;
  }

  // The creation time comes from the handle, the rest from the live or ended record. The exit time
  // is set only once the process has ended.
  OsResult<ProcessTimes> times() override {
    if (!can_query()) return os_fail(denied());
    ProcessTimes t;
    t.creation_time = sim_filetime(started_s_);
    double cpu = 0;
    run([&](SimProcesses::Live& l) {
      if (l.process != nullptr) {
        cpu = sim_cpu_percent_seconds(*l.process, l.now);
      } else if (l.ended != nullptr) {
        cpu = l.ended->cpu_percent_seconds;
        t.exit_time = sim_filetime(l.ended->ended_s);
      }
    });
    // Percent-seconds become seconds: 50 percent over 10 seconds is 500, or 5 seconds of processor
    // time. Of these 1.5 count as kernel time, and user time is the remainder of the rounded
    // total, so the two add up to it exactly.
    const double seconds = cpu / 100.0;
    t.kernel_time = units_100ns(seconds * 0.3);
    t.user_time = units_100ns(seconds) - t.kernel_time;
    return t;
  }

  OsResult<ProcessMemoryCounters> memory_info() override {
    if (!can_query()) return os_fail(denied());
    ProcessMemoryCounters m;
    run([&](SimProcesses::Live& l) {
      if (l.process == nullptr) return;
      const SimProcess& p = *l.process;
      const double centre = p.memory.at("value").get<double>();
      const double swing = p.memory.at("swing").get<double>();
      m.working_set_size = sim_working_set(p, l.now);
      // The wave's highest point is its centre plus its swing. Taking the larger of that and the
      // current size keeps the peak from ever being below the working set reported beside it.
      m.peak_working_set_size = std::max<std::uint64_t>(m.working_set_size, static_cast<std::uint64_t>(centre + swing));
      // Uses the untrimmed wave, so emptying the working set lowers the memory in use but not the
      // committed memory.
      m.pagefile_usage = static_cast<std::uint64_t>(memory_wave(p).at(l.now) * 0.82);
      // Three faults per 4096-byte page of the centre value plus 40 for each second of life: 24
      // MiB is 6144 pages, so it starts at 18432. The cap of 4.0e9 keeps the result within 32
      // bits.
      m.page_fault_count = static_cast<std::uint32_t>(std::min(4.0e9, centre / 4096.0 * 3 + (l.now - p.started_s) * 40));
    });
    return m;
  }

  OsResult<std::uint32_t> exit_code() override {
    if (!can_query()) return os_fail(denied());
    std::uint32_t code = 0;
    run([&](SimProcesses::Live& l) {
      if (l.process != nullptr) {
        code = proc::STILL_ACTIVE;
      } else if (l.ended != nullptr) {
        code = l.ended->exit_code;
      }
    });
    return code;
  }

  OsResult<std::uint32_t> priority_class() override {
    if (!can_query()) return os_fail(denied());
    // Refreshes the cached class while the process lives; after its end the handle goes on giving
    // the last one it saw.
    run([&](SimProcesses::Live& l) {
      if (l.process != nullptr) priority_ = l.process->priority;
    });
    return priority_;
  }

  OsStatus set_priority_class(std::uint32_t priority_class) override {
    if (!has(proc::PROCESS_SET_INFORMATION)) return os_fail(denied());
    if (!is_priority_class(priority_class)) return os_fail(win_error(win::ERROR_INVALID_PARAMETER));
    // Starts as a refusal and is cleared only when the edit finds a live process, so a process
    // that has ended answers access denied. The other changing calls use the same pattern.
    OsStatus out = os_fail(denied());
    run([&](SimProcesses::Live& l) {
      if (l.process == nullptr) return;
      // Without administrator rights a request for realtime succeeds but yields high, as on
      // Windows. A caller that needs to know must read the class back.
      l.process->priority =
          priority_class == proc::REALTIME_PRIORITY_CLASS && !l.admin ? proc::HIGH_PRIORITY_CLASS : priority_class;
      l.changed = true;
      out = {};
    });
    return out;
  }

  OsStatus terminate(std::uint32_t exit_code) override {
    if (!has(proc::PROCESS_TERMINATE)) return os_fail(denied());
    if (serial_ == 0) return os_fail(denied());  // this very process: not through the simulated PC
    OsStatus out = os_fail(denied());
    run([&](SimProcesses::Live& l) {
      if (l.process == nullptr) return;
      // Only notes the exit code. with_process moves the record to the ended list after the edit
      // returns, since doing it here would invalidate the process pointer in use.
      l.terminated_with = exit_code;
      l.changed = true;
      out = {};
    });
    return out;
  }

  NtStatus suspend() override {
    if (!has(proc::PROCESS_SUSPEND_RESUME)) return STATUS_ACCESS_DENIED;
    NtStatus out = proc::STATUS_PROCESS_IS_TERMINATING;
    run([&](SimProcesses::Live& l) {
      if (l.process == nullptr) return;
      SimProcess& p = *l.process;
      // Must come before the count goes up, because from then on rate_of is 0 and the running time
      // since the last change would be lost.
      bank(p, l.now);
      // A working set that has grown back whole is no longer trimmed.
      if (p.trimmed_since && p.suspend_count == 0 && l.now - *p.trimmed_since >= kRegrowSeconds) p.trimmed_since.reset();
      // Suspensions are counted, so two calls need two resumes before the process runs again.
      ++p.suspend_count;
      l.changed = true;
      out = STATUS_SUCCESS;
    });
    return out;
  }

  NtStatus resume() override {
    if (!has(proc::PROCESS_SUSPEND_RESUME)) return STATUS_ACCESS_DENIED;
    NtStatus out = proc::STATUS_PROCESS_IS_TERMINATING;
    run([&](SimProcesses::Live& l) {
      if (l.process == nullptr) return;
      SimProcess& p = *l.process;
      out = STATUS_SUCCESS;
      // Resuming a process that isn't suspended succeeds and changes nothing, so the table isn't
      // saved.
      if (p.suspend_count == 0) return;
      // Banking while the count is still above zero adds nothing but moves rate_since to now,
      // which keeps the suspended stretch out of the later total.
      bank(p, l.now);
      if (--p.suspend_count == 0 && p.trimmed_since) p.trimmed_since = l.now;  // grows back from now on
      l.changed = true;
    });
    return out;
  }

  OsStatus set_power_throttling(const PowerThrottlingState& state) override {
    if (!has(proc::PROCESS_SET_INFORMATION)) return os_fail(denied());
    if (state.version != proc::PROCESS_POWER_THROTTLING_CURRENT_VERSION) {
      return os_fail(win_error(win::ERROR_INVALID_PARAMETER));
    }
    OsStatus out = os_fail(denied());
    run([&](SimProcesses::Live& l) {
      if (l.process == nullptr) return;
      // Settles the time so far at the old rate before the flag switches it between 1.0 and 0.35.
      bank(*l.process, l.now);
      const std::uint32_t speed = proc::PROCESS_POWER_THROTTLING_EXECUTION_SPEED;
      // Throttling needs the speed bit in both masks. Control set with state clear turns it off,
      // and so does a call that leaves the bit out of the control mask.
      l.process->throttled = (state.control_mask & speed) != 0 && (state.state_mask & speed) != 0;
      l.changed = true;
      out = {};
    });
    return out;
  }

  // Needs the quota right as well as a query right. It only stamps the moment of trimming;
  // sim_working_set works out the reduced size from that, so no size is stored.
  OsStatus empty_working_set() override {
    if (!has(proc::PROCESS_SET_QUOTA) || !can_query()) return os_fail(denied());
    OsStatus out = os_fail(denied());
    run([&](SimProcesses::Live& l) {
      if (l.process == nullptr) return;
      l.process->trimmed_since = l.now;
      l.changed = true;
      out = {};
    });
    return out;
  }

 private:
  SimProcesses& owner_;
  std::uint32_t pid_;
  // Tells apart two processes that had the same id one after the other. Zero marks the process
  // that opened the PC, so the table must not give out 0.
  std::uint64_t serial_;
  std::uint32_t access_;
  std::string path_;
  double started_s_;
  // Last class seen, not the authority: the table's record is.
  std::uint32_t priority_;

  // Asks for all bits of the right, whereas can_query is content with one of the two query rights.
  [[nodiscard]] bool has(std::uint32_t right) const { return (access_ & right) == right; }
  [[nodiscard]] bool can_query() const { return (access_ & kQueryRights) != 0; }
  void run(const std::function<void(SimProcesses::Live&)>& edit) { owner_.with_process(pid_, serial_, edit); }
};

}  // namespace

// Total use since the start, in percent of one processor times seconds: the banked part plus the
// wave's area since rate_since, scaled by the current rate. This is correct only while the rate
// has been constant since rate_since, which bank ensures. A time before rate_since adds nothing.
double sim_cpu_percent_seconds(const SimProcess& p, double now) {
  const Wave w = cpu_wave(p);
  const double t = std::max(now, p.rate_since);
  return p.cpu_banked + rate_of(p) * std::max(0.0, w.integral(t) - w.integral(p.rate_since));
}

// A trimmed process drops to 8 percent of its wave and grows back in a straight line over 90
// seconds. After 45 seconds the share is 0.08 + 0.92 * 0.5 = 0.54. While suspended it touches no
// memory and stays at 8 percent; resume restarts the 90 seconds.
std::uint64_t sim_working_set(const SimProcess& p, double now) {
  const double base = std::max(0.0, memory_wave(p).at(now));
  double share = 1;
  if (p.trimmed_since) {
    share = p.suspend_count > 0
                ? kTrimmedShare
                : kTrimmedShare + (1 - kTrimmedShare) * std::clamp((now - *p.trimmed_since) / kRegrowSeconds, 0.0, 1.0);
  }
  return static_cast<std::uint64_t>(base * share);
}

// The load at one instant, for display; sim_cpu_percent_seconds gives the sum over time.
double sim_cpu_load(const SimProcess& p, double now) { return std::max(0.0, cpu_wave(p).at(now)) * rate_of(p); }

std::uint64_t sim_filetime(double unix_seconds) {
  // One second after the epoch adds 10,000,000 units of 100 ns. Times at or before the epoch all
  // give the epoch itself.
  return unix_seconds <= 0 ? kUnixEpochFiletime : kUnixEpochFiletime + units_100ns(unix_seconds);
}

// Checks one process description and fills in defaults; any defect throws with the path of the
// field. It leaves the table alone: whether an id is free is for seed or start to decide.
SimProcessLaunch process_launch_from_description(const json& desc, const std::string& where) {
  (void)as_object(desc, where);
  SimProcessLaunch s;
  if (!desc.contains("exe") || !desc["exe"].is_string()) throw MachineFileError(where, "needs an exe");
  s.exe = desc["exe"].get<std::string>();
  if (desc.contains("pid")) s.pid = machine_number32(desc["pid"], where + ".pid");
  if (s.pid && *s.pid >= kOwnPidBase) throw MachineFileError(where + ".pid", "must be below 65536");
  if (desc.contains("parent")) s.parent = machine_number32(desc["parent"], where + ".parent");
  s.path = field_string(desc, "path", "", where);
  s.user = field_string(desc, "user", "", where);
  s.protected_process = field_bool(desc, "protected", false, where);
  if (desc.contains("threads")) s.threads = machine_number32(desc["threads"], where + ".threads");
  // Without a "memory" entry the process gets 24 MiB with a swing of 2 percent, about half a MiB,
  // over 41 seconds.
  s.memory = wave_description(desc.value("memory", json("24 MiB")), true, 0.02, 41, where + ".memory");
  s.cpu = wave_description(desc.value("cpu", json(0)), false, 0.5, 17, where + ".cpu");
  if (desc.contains("priority")) {
    const json& p = desc["priority"];
    if (p.is_string()) {
      const auto it = std::find_if(std::begin(kPriorities), std::end(kPriorities),
                                   [&](const PriorityName& n) { return n.name == p.get<std::string>(); });
      if (it == std::end(kPriorities)) throw MachineFileError(where + ".priority", "is no priority class");
      s.priority = it->value;
    } else {
      // A number is accepted too, but only if it is one of the classes in kPriorities.
      s.priority = machine_number32(p, where + ".priority");
      if (!is_priority_class(s.priority)) throw MachineFileError(where + ".priority", "is no priority class");
    }
  }
  s.age_s = field_number(desc, "age_s", 0.0, 0, 1e10, where);
  return s;
}

SimProcesses::SimProcesses(StateFolder& folder, Clock& clock, const json& processes, std::string user, std::string exe,
                           std::vector<std::string> args, std::function<bool()> is_admin)
    : folder_(folder),
      clock_(clock),
      table_(folder, kDocument, parse_table, render_table),
      user_(std::move(user)),
      exe_(std::move(exe)),
      args_(std::move(args)),
      is_admin_(std::move(is_admin)) {
  // "fail" maps a call to the Windows error code it shall answer with. Names other than snapshot
  // and open are rejected, so a misspelt one can't go unnoticed.
  for (const auto& [call, code] : section(processes, "fail").items()) {
    const auto value = machine_number32(code, "processes.fail." + call);
    if (call == "snapshot") {
      snapshot_failure_ = value;
    } else if (call == "open") {
      open_failure_ = value;
    } else {
      throw MachineFileError("processes.fail", "has no call named " + call);
    }
  }
  const double now = now_s();
  // Starts at 65536, which the table's ids never reach: host id 500 gives 65536 + 2000 = 67536.
  // The factor keeps ids multiples of 4, as on Windows.
  own_.pid = kOwnPidBase + 4 * static_cast<std::uint32_t>(::getpid());
  own_.exe = std::string(winpath::file_name(exe_).value_or("quorvel.exe"));
  own_.path = exe_;
  own_.user = user_;
  own_.threads = 42;
  own_.memory = wave_description(json("188 MiB"), true, 0.04, 37, "own.memory");
  own_.cpu = wave_description(json(1.2), false, 0.8, 13, "own.cpu");
  own_.started_s = now;
  own_.rate_since = now;
}

double SimProcesses::now_s() { return clock_seconds(clock_); }

std::uint32_t SimProcesses::current_pid() { return own_.pid; }

OsResult<std::string> SimProcesses::current_exe() { return exe_; }

std::vector<std::string> SimProcesses::command_line() { return args_; }

// Looked up on each request rather than stored, so the parent follows an explorer.exe that ends
// and starts again. Gives 0 when none runs.
std::uint32_t SimProcesses::parent_of_own(const SimProcessTable& table) const {
  for (const SimProcess& p : table.running) {
    if (equals_ignore_ascii_case(p.exe, "explorer.exe")) return p.pid;
  }
  return 0;
}

// Goes up in steps of 4 from the last id given and skips those in use. After 65532 comes 1000, not
// 65536. The number of tries exceeds the ids in one round, so the throw is reached only when the
// whole round is taken. The caller records the result in last_pid.
std::uint32_t SimProcesses::next_pid(const SimProcessTable& table) const {
  std::uint32_t pid = table.last_pid;
  for (std::size_t tries = 0; tries < kOwnPidBase; ++tries) {
    pid += 4;
    if (pid >= kOwnPidBase) pid = kFirstReusedPid;
    const bool taken = std::any_of(table.running.begin(), table.running.end(), [&](const SimProcess& p) { return p.pid == pid; });
    if (!taken) return pid;
  }
  throw std::runtime_error("the simulated PC has no free process id");
}

// Builds a record and uses up a serial and a start time, but adding it to table.running is left to
// the caller. The caller must hold the folder's lock and have checked that the id is free.
SimProcess SimProcesses::make(SimProcessTable& table, const SimProcessLaunch& launch, std::uint32_t pid, double now) {
  SimProcess p;
  p.pid = pid;
  p.parent = launch.parent;
  p.serial = table.next_serial++;
  p.exe = launch.exe;
  p.path = launch.path;
  p.user = launch.user.empty() ? user_ : launch.user;
  p.protected_process = launch.protected_process;
  // A launch made in code may carry no wave description; it then gets the same defaults as an
  // entry of the machine file.
  p.memory = launch.memory.is_object() ? launch.memory : wave_description(json("24 MiB"), true, 0.02, 41, "memory");
  p.cpu = launch.cpu.is_object() ? launch.cpu : wave_description(json(0), false, 0.5, 17, "cpu");
  // One thread per 4 MiB when no count is given, between 2 and 120: 24 MiB gives 6, 1 GiB would
  // give 256 and is cut to 120.
  p.threads = launch.threads != 0
                  ? launch.threads
                  : static_cast<std::uint32_t>(std::clamp(p.memory.at("value").get<double>() / (4 << 20), 2.0, 120.0));
  p.priority = launch.priority;
  // Two processes never start at the same instant, so their creation times tell them apart.
  p.started_s = std::max(now - std::max(0.0, launch.age_s), table.last_started_s + 0.001);
  table.last_started_s = std::max(table.last_started_s, p.started_s);
  p.rate_since = p.started_s;
  return p;
}

// Fills the table from the machine file. Entries are made in file order, which also fixes the
// order of their start times, so older processes belong first.
void SimProcesses::seed(const json& processes, double uptime_s) {
  auto guard = folder_.lock();
  SimProcessTable& table = table_.current();
  const double now = now_s();
  // Windows started `uptime_s` ago; what the machine file lists was started soon after.
  table.last_started_s = now - uptime_s;
  std::size_t index = 0;
  for (const json& desc : list_section(processes, "running")) {
    const std::string where = "processes.running[" + std::to_string(index++) + "]";
    SimProcessLaunch launch = process_launch_from_description(desc, where);
    // index has already been raised, so with an uptime of 3600 seconds the first entry gets age
    // 3598 and the second 3596: started 2 and 4 seconds after Windows. Short uptimes stop at age
    // 0.
    if (!desc.contains("age_s")) launch.age_s = std::max(0.0, uptime_s - 2.0 * static_cast<double>(index));
    const std::uint32_t pid = launch.pid.value_or(next_pid(table));
    const bool taken = std::any_of(table.running.begin(), table.running.end(), [&](const SimProcess& p) { return p.pid == pid; });
    if (taken) throw MachineFileError(where, "repeats process id " + std::to_string(pid));
    table.running.push_back(make(table, launch, pid, now));
    // Keeps later automatic ids above the highest one listed, until they wrap.
    table.last_pid = std::max(table.last_pid, pid);
  }
  // Saved once after the last entry, so a defect in the list throws before this write.
  table_.save();
}

OsResult<std::uint32_t> SimProcesses::start(const SimProcessLaunch& launch) {
  auto guard = folder_.lock();
  SimProcessTable& table = table_.current();
  const std::uint32_t pid = launch.pid.value_or(next_pid(table));
  // An id chosen by the caller must lie in the table's range; 0 and the range of the own process
  // are refused with the same error as a taken id.
  const bool taken = pid == 0 || pid >= kOwnPidBase ||
                     std::any_of(table.running.begin(), table.running.end(), [&](const SimProcess& p) { return p.pid == pid; });
  if (taken) return os_fail(win_error(win::ERROR_ALREADY_EXISTS));
  table.running.push_back(make(table, launch, pid, now_s()));
  // An id chosen by the caller leaves the automatic sequence where it was.
  if (!launch.pid) table.last_pid = pid;
  table_.save();
  return pid;
}

// Moves a running process to the ended list, fixing its processor total at this moment. p refers
// into table.running, so the ended record must be complete before the erase. The caller holds the
// lock and saves afterwards.
void SimProcesses::finish(SimProcessTable& table, std::size_t index, std::uint32_t exit_code, double now) {
  const SimProcess& p = table.running[index];
  table.ended.push_back({p.pid, p.serial, p.started_s, now, exit_code, sim_cpu_percent_seconds(p, now)});
  if (table.ended.size() > kEndedKept) table.ended.erase(table.ended.begin());
  table.running.erase(table.running.begin() + static_cast<std::ptrdiff_t>(index));
}

// Ends a process from the PC's side, without a handle or any check of rights. The own process
// isn't in the table, so its id answers invalid parameter like an unknown one.
OsStatus SimProcesses::end(std::uint32_t pid, std::uint32_t exit_code) {
  auto guard = folder_.lock();
  SimProcessTable& table = table_.current();
  for (std::size_t i = 0; i < table.running.size(); ++i) {
    if (table.running[i].pid != pid) continue;
    finish(table, i, exit_code, now_s());
    table_.save();
    return {};
  }
  return os_fail(win_error(win::ERROR_INVALID_PARAMETER));
}

// One time is used for all rows, so their figures belong to the same instant. The folder's lock is
// released before own_mutex_ is taken; as the two are never held together, they can't deadlock by
// order.
std::vector<SimProcessView> SimProcesses::view() {
  std::vector<SimProcessView> out;
  const double now = now_s();
  std::uint32_t explorer = 0;
  {
    auto guard = folder_.lock();
    const SimProcessTable& table = table_.current();
    for (const SimProcess& p : table.running) out.push_back({p, sim_working_set(p, now), sim_cpu_load(p, now), false});
    explorer = parent_of_own(table);
  }
  std::lock_guard lock(own_mutex_);
  SimProcess own = own_;
  own.parent = explorer;
  out.push_back({own, sim_working_set(own, now), sim_cpu_load(own, now), true});
  return out;
}

OsResult<std::vector<ProcessSnapshotEntry>> SimProcesses::snapshot() {
  if (snapshot_failure_) return os_fail(win_error(*snapshot_failure_));
  std::vector<ProcessSnapshotEntry> rows;
  std::uint32_t explorer = 0;
  {
    auto guard = folder_.lock();
    const SimProcessTable& table = table_.current();
    rows.reserve(table.running.size() + 1);
    for (const SimProcess& p : table.running) rows.push_back({p.pid, p.parent, p.threads, snapshot_name(p.exe)});
    explorer = parent_of_own(table);
  }
  std::lock_guard lock(own_mutex_);
  // The own process comes last, with the parent found while the table was locked.
  rows.push_back({own_.pid, explorer, own_.threads, snapshot_name(own_.exe)});
  return rows;
}

OsResult<std::unique_ptr<ProcessHandle>> SimProcesses::open(std::uint32_t pid, std::uint32_t access) {
  // Tested before the configured failure and the rights checks, so the process can open itself
  // whatever the machine file says. The access asked for is still kept in the handle and limits
  // its calls.
  if (pid == own_.pid) {
    std::lock_guard lock(own_mutex_);
    return std::unique_ptr<ProcessHandle>(std::make_unique<SimProcessHandle>(*this, own_, access));
  }
  if (open_failure_) return os_fail(win_error(*open_failure_));
  // The idle process answers to no one.
  if (pid == 0) return os_fail(win_error(win::ERROR_INVALID_PARAMETER));
  auto guard = folder_.lock();
  const SimProcessTable& table = table_.current();
  const auto it = std::find_if(table.running.begin(), table.running.end(), [&](const SimProcess& p) { return p.pid == pid; });
  if (it == table.running.end()) return os_fail(win_error(win::ERROR_INVALID_PARAMETER));
  // Limited query and synchronize are open to everyone, even on protected processes. Any further
  // right is refused for a protected process even to an administrator, and for another user's
  // process unless the caller is one. The full query right counts as further.
  const std::uint32_t beyond_query = access & ~(proc::PROCESS_QUERY_LIMITED_INFORMATION | proc::SYNCHRONIZE);
  if (beyond_query != 0) {
    if (it->protected_process) return os_fail(denied());
    if (!equals_ignore_ascii_case(it->user, user_) && !is_admin_()) return os_fail(denied());
  }
  return std::unique_ptr<ProcessHandle>(std::make_unique<SimProcessHandle>(*this, *it, access));
}

// The one way from a handle to its process. The edit runs under the lock and gets a live process,
// an ended record, or neither once that record has been dropped. The pointers are valid only
// during the edit and must not be kept.
void SimProcesses::with_process(std::uint32_t pid, std::uint64_t serial, const std::function<void(Live&)>& edit) {
  Live live;
  live.now = now_s();
  live.admin = is_admin_();
  // The own process exists in memory only, so nothing is saved and a noted exit code has no effect
  // here.
  if (serial == 0) {
    std::lock_guard lock(own_mutex_);
    live.process = &own_;
    edit(live);
    return;
  }
  auto guard = folder_.lock();
  SimProcessTable& table = table_.current();
  std::size_t index = table.running.size();
  for (std::size_t i = 0; i < table.running.size(); ++i) {
    // The id alone isn't enough: after a process ends, a new one may get its id, and an old handle
    // must not act on it.
    if (table.running[i].pid == pid && table.running[i].serial == serial) index = i;
  }
  if (index == table.running.size()) {
    for (const SimEndedProcess& e : table.ended) {
      // The serial is unique in the table, so it suffices to find the ended record.
      if (e.serial == serial) live.ended = &e;
    }
    edit(live);
    return;
  }
  live.process = &table.running[index];
  edit(live);
  // Plain reads stop here and cost no write of the document.
  if (!live.changed) return;
  // From this point live.process is no longer valid, because finish erases the record it points
  // to. The save follows so that the end is written too.
  if (live.terminated_with) finish(table, index, *live.terminated_with, live.now);
  table_.save();
}

}  // namespace quorvel::platform::sim
