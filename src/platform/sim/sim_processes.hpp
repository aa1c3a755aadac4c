#pragma once

// The processes of the simulated PC. The table lives in the state folder ("processes.json"),
// so the desktop application, its elevated instance and quorvel-dev see and change the same
// processes; it starts from the machine file's "processes" section (machines/README.md) and
// changes with what is done to it: ended, suspended and resumed, re-prioritised, put into
// efficiency mode, trimmed, and started or ended by hand through quorvel-dev.
//
// The process that opens the PC is in every snapshot too, as the program's own executable
// (its id from current_pid()); it is not kept in the state folder, since it lives only as long
// as this process does.
//
// What a process uses moves with the machine's clock: its memory is a value of the machine
// file that swings around its centre, and its processor time is the integral of its load
// since it started, paused while it is suspended and slowed in efficiency mode. A trimmed
// process reads a small working set that grows back while it runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/clock.hpp"
#include "platform/processes.hpp"
#include "platform/sim/state_document.hpp"
#include "platform/sim/state_folder.hpp"

namespace quorvel::platform::sim {

// One simulated process as the state folder keeps it.
struct SimProcess {
  std::uint32_t pid = 0;
  std::uint32_t parent = 0;
  std::uint64_t serial = 0;  // never given twice: tells apart two processes that had one pid
  std::string exe;           // the file name the snapshot reports
  std::string path;          // the full image path; empty for the kernel's pseudo-processes
  std::string user;          // the account it runs as
  bool protected_process = false;  // grants only limited query access, even to administrators
  std::uint32_t threads = 1;
  nlohmann::json memory;     // {"value", "swing", "period_s"}: working set in bytes
  nlohmann::json cpu;        // {"value", "swing", "period_s"}: percent of one logical processor
  std::uint32_t priority = proc::NORMAL_PRIORITY_CLASS;
  double started_s = 0;      // on the machine's clock
  double cpu_banked = 0;     // percent-seconds of processor time up to `rate_since`
  double rate_since = 0;
  std::uint32_t suspend_count = 0;
  bool throttled = false;    // efficiency mode
  std::optional<double> trimmed_since;  // working set emptied; growing back since then
};

// A process that has ended, kept a while so that handles to it can read how it ended.
struct SimEndedProcess {
  std::uint32_t pid = 0;
  std::uint64_t serial = 0;
  double started_s = 0;
  double ended_s = 0;
  std::uint32_t exit_code = 0;
  double cpu_percent_seconds = 0;
};

struct SimProcessTable {
  std::uint64_t next_serial = 1;
  std::uint32_t last_pid = 0;  // the id given last; new ones follow it
  double last_started_s = 0;
  std::vector<SimProcess> running;  // in the order the snapshot lists them
  std::vector<SimEndedProcess> ended;
};

// What starts a process: a machine file's entry or quorvel-dev's arguments.
struct SimProcessLaunch {
  std::optional<std::uint32_t> pid;  // none: the next free id
  std::uint32_t parent = 0;
  std::string exe;
  std::string path;
  std::string user;  // empty: the machine's user
  bool protected_process = false;
  std::uint32_t threads = 0;  // 0: a count that suits the memory
  nlohmann::json memory;      // normalised description
  nlohmann::json cpu;
  std::uint32_t priority = proc::NORMAL_PRIORITY_CLASS;
  double age_s = 0;  // how long it has been running already
};

// A machine file's process entry: {"pid"?, "parent"?, "exe", "path"?, "user"?, "protected"?,
// "threads"?, "memory"?, "cpu"?, "priority"?, "age_s"?}. Memory is a byte count or
// {"value", "swing", "period_s"} of byte counts; cpu a load in percent of one logical
// processor; priority "idle", "below_normal", "normal", "above_normal", "high", "realtime"
// or a class number. Throws std::runtime_error naming `where` for what it cannot read.
[[nodiscard]] SimProcessLaunch process_launch_from_description(const nlohmann::json& desc, const std::string& where);

// One process as quorvel-dev shows it.
struct SimProcessView {
  SimProcess process;
  std::uint64_t working_set = 0;
  double cpu_now = 0;  // percent of one logical processor at this moment
  bool own = false;    // the process that opened the PC
};

class SimProcesses final : public Processes {
 public:
  // `processes` is the machine file's "processes" section; `user` the machine's user name;
  // `exe` this process's executable. Throws std::runtime_error for a section it cannot read.
  SimProcesses(StateFolder& folder, Clock& clock, const nlohmann::json& processes, std::string user, std::string exe,
               std::vector<std::string> args, std::function<bool()> is_admin);

  std::uint32_t current_pid() override;
  OsResult<std::string> current_exe() override;
  std::vector<std::string> command_line() override;
  OsResult<std::vector<ProcessSnapshotEntry>> snapshot() override;
  OsResult<std::unique_ptr<ProcessHandle>> open(std::uint32_t pid, std::uint32_t access) override;

  // Fills the table of a new state folder from the machine file; the processes have been
  // running for their age (default: since shortly after Windows started, `uptime_s` ago).
  void seed(const nlohmann::json& processes, double uptime_s);

  // Starts a process. ERROR_ALREADY_EXISTS when the id asked for is taken.
  [[nodiscard]] OsResult<std::uint32_t> start(const SimProcessLaunch& launch);
  // The process exits by itself with the code. ERROR_INVALID_PARAMETER when none has the id.
  [[nodiscard]] OsStatus end(std::uint32_t pid, std::uint32_t exit_code);
  // Every running process with what it uses now, this one included, in snapshot order.
  [[nodiscard]] std::vector<SimProcessView> view();

  // Used by the handles: each runs `edit` on the live process (nullptr once it has ended, with
  // the record of its end when it is still known) under the state folder's lock and saves the
  // table when `edit` says it changed it.
  struct Live {
    SimProcess* process = nullptr;
    const SimEndedProcess* ended = nullptr;
    double now = 0;
    bool admin = false;
    bool changed = false;
    std::optional<std::uint32_t> terminated_with;  // set by the edit: the process ends with this code
  };
  void with_process(std::uint32_t pid, std::uint64_t serial, const std::function<void(Live&)>& edit);

 private:
  StateFolder& folder_;
  Clock& clock_;
  StateDocument<SimProcessTable> table_;
  std::string user_;
  std::string exe_;
  std::vector<std::string> args_;
  std::function<bool()> is_admin_;
  std::optional<std::uint32_t> snapshot_failure_;
  std::optional<std::uint32_t> open_failure_;

  std::mutex own_mutex_;
  SimProcess own_;  // this process; serial 0

  double now_s();
  std::uint32_t parent_of_own(const SimProcessTable& table) const;
  std::uint32_t next_pid(const SimProcessTable& table) const;
  SimProcess make(SimProcessTable& table, const SimProcessLaunch& launch, std::uint32_t pid, double now);
  void finish(SimProcessTable& table, std::size_t index, std::uint32_t exit_code, double now);
};

// Processor time of a process up to `now`, in percent-seconds (100 is one second of one
// logical processor).
[[nodiscard]] double sim_cpu_percent_seconds(const SimProcess& process, double now);
// Its working set in bytes at `now`.
[[nodiscard]] std::uint64_t sim_working_set(const SimProcess& process, double now);
// Its load at `now`, in percent of one logical processor.
[[nodiscard]] double sim_cpu_load(const SimProcess& process, double now);

// FILETIME of a moment of the machine's clock (seconds since 1970).
[[nodiscard]] std::uint64_t sim_filetime(double unix_seconds);

}  // namespace quorvel::platform::sim
