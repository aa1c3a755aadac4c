/*
 * Answers questions about process names by searching the constant lists, with a substring search
 * added for anti-cheat programs. Only is_game_or_anticheat lower-cases its argument; the other
 * tests need a name already lowered.
 */
#include "session/process_names.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace quorvel {
namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool is_anticheat_process(std::string_view lowered) {
  if (listed(anticheat_names, lowered)) return true;
  // A name missing from the whole-name list can still match: "myanticheat.exe" contains
  // "anticheat".
  return std::any_of(anticheat_fragments.begin(), anticheat_fragments.end(),
                     [&](std::string_view fragment) { return lowered.find(fragment) != std::string_view::npos; });
}

bool is_game_or_anticheat(std::string_view name, const std::set<std::string>& profile_exes) {
  const std::string lowered = to_lower(name);
  // The set is searched with the lowered name, so its entries must be lower case.
  if (!profile_exes.empty() && profile_exes.contains(lowered)) return true;
  return is_anticheat_process(lowered);
}

bool is_system_process_name(std::string_view lowered) { return listed(system_process_names, lowered); }

bool is_never_freeze_name(std::string_view lowered) { return listed(never_freeze_names, lowered); }

}  // namespace quorvel
