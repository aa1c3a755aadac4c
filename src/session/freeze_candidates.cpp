/*
 * Builds the picker's rows in two passes over one vector: the running groups that pass the name
 * and memory tests, then the saved names. The second pass must come last, because it looks for
 * duplicates among the rows already added.
 */
#include "session/freeze_candidates.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "session/process_names.hpp"

namespace quorvel {

Json to_json(const FreezeCandidate& c) {
  Json j = Json::object();
  j["name"] = c.name;
  j["memory"] = c.memory;
  j["running"] = c.running;
  return j;
}

std::vector<FreezeCandidate> freeze_candidates(const std::vector<ProcessGroup>& table,
                                               const std::vector<std::string>& freeze_list) {
  std::vector<FreezeCandidate> rows;
  for (const ProcessGroup& g : table) {
    if (g.protected_) continue;
    const std::string lowered = to_lower(g.name);
    // The three tests compare as given, hence the lowered copy; the row keeps the group's own
    // spelling.
    if (is_never_freeze_name(lowered) || is_system_process_name(lowered) || is_anticheat_process(lowered)) continue;
    if (g.memory > kFreezeMemoryThreshold) rows.push_back({g.name, g.memory, true});
  }
  for (const std::string& name : freeze_list) {
    // Added rows count too, so a name listed twice appears once. A listed program running with 20
    // MiB gets memory 0 and running false here.
    const bool known = std::any_of(rows.begin(), rows.end(), [&](const FreezeCandidate& row) {
      return equals_ignore_ascii_case(row.name, name);
    });
    if (!known) rows.push_back({name, 0, false});
  }
  return rows;
}

}  // namespace quorvel
