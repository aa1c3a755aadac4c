#pragma once

// Cleanup of old temporary and crash files: how much old data lies in five well-known folders
// (temporary files, crash dumps, Windows error reports, the two FiveM caches), and deleting the
// old files of the folders the user chose. "Old" is last written more than 24 hours ago.
// Everything runs with the user's own rights; nothing reaches the user as an error: a folder
// that cannot be listed is passed over and a file that cannot be deleted is counted as skipped.
//
// A walk never leaves the folder it cleans: links and junctions (reparse points) are neither
// followed nor counted, the cleaned folder itself included, and a folder that would hold the
// user's own folders (a temporary folder that Windows reports as the profile or a drive root)
// is not cleaned at all. Nothing is kept between calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "platform/machine.hpp"

namespace quorvel {

struct CleanupTarget {
  std::string id;
  std::string name;
  std::string description;
  std::optional<std::string> path;  // none: this PC has no such folder to clean
};

struct CleanupCategory {
  std::string id;
  std::string name;
  std::string description;
  std::string path;
  std::uint64_t size = 0;   // bytes of old files
  std::uint64_t files = 0;  // old files

  bool operator==(const CleanupCategory&) const = default;
};

struct CleanupResult {
  std::uint64_t freed = 0;    // bytes of the deleted files
  std::uint64_t deleted = 0;
  std::uint64_t skipped = 0;  // old files whose deletion failed

  bool operator==(const CleanupResult&) const = default;
};

// {"id", "name", "description", "path", "size", "files"}.
[[nodiscard]] Json to_json(const CleanupCategory& category);
// {"freed", "deleted", "skipped"}.
[[nodiscard]] Json to_json(const CleanupResult& result);

// An entry is old when it was last written strictly before this moment: now minus 24 hours,
// in Unix milliseconds.
[[nodiscard]] std::int64_t cleanup_cutoff_ms(platform::Clock& clock);

// The five targets in their fixed order, built afresh.
[[nodiscard]] std::vector<CleanupTarget> cleanup_targets(platform::Env& env, platform::Files& files);

// Adds the size and count of the old files below `folder` (every depth) to the totals.
void measure_old_files(platform::Files& files, std::string_view folder, std::int64_t cutoff_ms, std::uint64_t& size,
                       std::uint64_t& count);

// Deletes the old files below `folder` (a read-only one after clearing the flag), then every
// old folder that this left empty; `folder` itself stays.
void delete_old_files(platform::Files& files, std::string_view folder, std::int64_t cutoff_ms, CleanupResult& result);

// One target, measured. The target must have a folder.
[[nodiscard]] CleanupCategory next_cleanup_category(platform::Files& files, const CleanupTarget& target,
                                                    std::int64_t cutoff_ms);

// scan_cleanup: one category per target that has a folder, in catalogue order.
[[nodiscard]] std::vector<CleanupCategory> scan_cleanup(platform::Machine& machine);

// run_cleanup: cleans each target whose id is among `ids` (exact case) once, in catalogue
// order; unknown ids and targets without a folder are ignored.
[[nodiscard]] CleanupResult run_cleanup(platform::Machine& machine, const std::vector<std::string>& ids);

}  // namespace quorvel
