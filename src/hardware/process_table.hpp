#pragma once

// The metrics sampler's picture of the running processes: per process id its name, executable
// path, parent, resident memory and processor load since the previous refresh. Only the
// processes a caller asks about are refreshed. Kept in the sampler and used under its lock;
// not safe from several threads by itself.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "platform/clock.hpp"
#include "platform/processes.hpp"

namespace quorvel {

struct ProcessRecord {
  std::string name;                    // the executable's file name as the snapshot reports it
  std::optional<std::string> exe;      // its full path, once it could be read
  std::optional<std::uint32_t> parent; // the creator's id as the snapshot reports it
  std::uint64_t memory = 0;            // working set in bytes
  float cpu = 0;                       // percent of one logical processor since the previous reading
  // The process's creation time (FILETIME), 0 when it could not be read: with the name it tells
  // this process from a later one that was given the same id.
  std::uint64_t start_time = 0;

  // Processor time (100 ns) and wall time (FILETIME) of the previous reading; none before it.
  std::optional<std::uint64_t> cpu_time;
  std::uint64_t read_at = 0;
};

class ProcessTable {
 public:
  // Reads the processes of `pids` afresh: memory, processor load since their previous reading
  // (the first time, since they started), and the executable path when it is not known yet. A process id now
  // held by another process than the one recorded (another name or creation time) starts a new
  // record. Records of processes that no longer run are dropped, whether asked about or not.
  // A process that cannot be opened keeps its name and parent with no memory or load.
  void refresh(platform::Processes& processes, platform::Clock& clock, std::span<const std::uint32_t> pids);

  // Every record, by process id.
  [[nodiscard]] const std::map<std::uint32_t, ProcessRecord>& records() const { return records_; }
  [[nodiscard]] const ProcessRecord* find(std::uint32_t pid) const;

 private:
  std::map<std::uint32_t, ProcessRecord> records_;
};

}  // namespace quorvel
