#pragma once

// What the freeze-list picker offers: the running programs a game session may freeze that use
// more than 30 MiB, then the names already in the freeze list that are not among them.

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "session/process_control.hpp"

namespace quorvel {

struct FreezeCandidate {
  std::string name;         // the group's name, or the freeze list's spelling
  std::uint64_t memory = 0; // the group's memory; 0 for a freeze-list row
  bool running = false;     // from the running processes, not only from the freeze list

  bool operator==(const FreezeCandidate&) const = default;
};

[[nodiscard]] Json to_json(const FreezeCandidate& candidate);

// A running group qualifies with more memory than this.
inline constexpr std::uint64_t kFreezeMemoryThreshold = 31457280;  // 30 MiB

// Running rows from `table` (in its order, largest memory first), then the freeze list's names
// that match no row so far, ignoring ASCII case only, in the list's order.
[[nodiscard]] std::vector<FreezeCandidate> freeze_candidates(const std::vector<ProcessGroup>& table,
                                                             const std::vector<std::string>& freeze_list);

}  // namespace quorvel
