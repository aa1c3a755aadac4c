/*
 * Keeps one record per process id between refreshes and turns the growth of its processor time
 * into a load. A refresh takes one snapshot, drops the records whose id is gone, then opens the
 * requested processes that still run. Because Windows reuses ids, name and creation time are
 * compared before the old counters are trusted. Without a snapshot nothing is dropped, and only
 * ids already recorded can be updated.
 */
#include "hardware/process_table.hpp"

#include <set>
#include <vector>

#include "common/text.hpp"

namespace quorvel {
const ProcessRecord* ProcessTable::find(std::uint32_t pid) const {
  const auto it = records_.find(pid);
  return it == records_.end() ? nullptr : &it->second;
}

void ProcessTable::refresh(platform::Processes& processes, platform::Clock& clock, std::span<const std::uint32_t> pids) {
  const auto snapshot = processes.snapshot();
  std::map<std::uint32_t, const platform::ProcessSnapshotEntry*> running;
  if (snapshot) {
    // The map points into `snapshot`, which must therefore stay alive and unchanged until the loop
    // below ends.
    for (const auto& row : *snapshot) running[row.pid] = &row;
    std::erase_if(records_, [&](const auto& record) { return !running.contains(record.first); });
  }

  const std::uint64_t now = platform::filetime_of(clock.now());
  // A set reads a repeated id once; a second reading at the same `now` would find no elapsed time
  // and overwrite the load with 0.
  const std::set<std::uint32_t> asked(pids.begin(), pids.end());
  for (const std::uint32_t pid : asked) {
    const platform::ProcessSnapshotEntry* row = nullptr;
    if (snapshot) {
      const auto it = running.find(pid);
      if (it == running.end()) continue;
      row = it->second;
    }
    std::optional<platform::ProcessTimes> times;
    std::optional<platform::ProcessMemoryCounters> memory;
    std::unique_ptr<platform::ProcessHandle> handle;
    // Id 0 is the idle process, which cannot be opened.
    if (pid != 0) {
      if (auto opened = processes.open(pid, platform::proc::PROCESS_QUERY_LIMITED_INFORMATION)) {
        handle = std::move(*opened);
        if (auto t = handle->times()) times = *t;
        if (auto m = handle->memory_info()) memory = *m;
      }
    }

    auto existing = records_.find(pid);
    if (existing == records_.end() && row == nullptr) continue;  // nothing names it
    if (existing != records_.end()) {
      const ProcessRecord& r = existing->second;
      const bool other_name = row != nullptr && to_lower(row->exe_file) != to_lower(r.name);
      // A start time missing on either side proves nothing, so the record is then kept unless the
      // name differs.
      const bool other_start = times && r.start_time != 0 && times->creation_time != r.start_time;
      if (other_name || other_start) {
        records_.erase(existing);
        existing = records_.end();
        // The id has a new owner, but without a snapshot row there is no name to start its record
        // with.
        if (row == nullptr) continue;
      }
    }
    if (existing == records_.end()) {
      ProcessRecord fresh;
      // `row` is not null here: the checks above skip an id that has neither a record nor a row.
      fresh.name = row->exe_file;
      existing = records_.emplace(pid, std::move(fresh)).first;
    }
    ProcessRecord& r = existing->second;
    if (row != nullptr) r.parent = row->parent_pid;
    if (times && r.start_time == 0) r.start_time = times->creation_time;
    if (!r.exe && handle) {
      if (auto path = handle->image_path()) r.exe = *path;
    }
    r.memory = memory ? memory->working_set_size : 0;
    if (times) {
      const std::uint64_t cpu_time = times->kernel_time + times->user_time;
      // Seen for the first time, a process reads its mean load since it started.
      const std::uint64_t since = r.cpu_time ? r.read_at : times->creation_time;
      const std::uint64_t before = r.cpu_time.value_or(0);
      // Both times count 100 ns units: 5,000,000 of processor time over 10,000,000 of wall time
      // gives 50, and two processors kept fully busy give 200. The conditions avoid a division by
      // zero and unsigned wrap-around when the clock was set back or the count fell.
      r.cpu = now > since && cpu_time >= before
                  ? static_cast<float>(100.0 * static_cast<double>(cpu_time - before) / static_cast<double>(now - since))
                  : 0.0f;
      r.cpu_time = cpu_time;
      r.read_at = now;
    } else {
      r.cpu = 0;
      // With the old count forgotten, the next successful reading again gives the mean load since
      // the process started.
      r.cpu_time.reset();
    }
  }
}

}  // namespace quorvel
