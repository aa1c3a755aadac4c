/*
 * Covers how the list of programs offered for freezing is put together from the process table and
 * the user's freeze list. Running programs above the memory threshold come first, followed by the
 * names of the freeze list that are not shown yet. A row from the freeze list has memory 0 and
 * running false, even if that program is in the process table.
 */
#include <gtest/gtest.h>

#include "session/freeze_candidates.hpp"

namespace quorvel {
namespace {

// Sets just the fields these rows depend on; the others keep their defaults.
ProcessGroup running(const std::string& name, std::uint64_t memory, bool is_protected = false) {
  ProcessGroup g;
  g.name = name;
  g.memory = memory;
  g.protected_ = is_protected;
  return g;
}

TEST(FreezeCandidates, RunningProgramsAboveThirtyMebibytesThenTheFreezeList) {
  struct Row {
    const char* name;
    std::vector<ProcessGroup> table;
    std::vector<std::string> freeze_list;
    std::vector<FreezeCandidate> expected;
  };
  // Sizes are in bytes, so 10 << 20 is 10 MiB and stays below the threshold. Names are compared
  // ignoring the case of ASCII letters only, which is why "Ágil.exe" and "ágil.exe" become two
  // rows while "Teams.exe" and "TEAMS.exe" become one.
  const Row rows[] = {
      {"the threshold itself is not enough",
       {running("Big.exe", kFreezeMemoryThreshold + 1), running("Edge.exe", kFreezeMemoryThreshold)},
       {},
       {{"Big.exe", kFreezeMemoryThreshold + 1, true}}},
      {"a small program of the freeze list comes back as a list row",
       {running("OneDrive.exe", 10 << 20)},
       {"OneDrive.exe"},
       {{"OneDrive.exe", 0, false}}},
      {"never-freeze, protected and anti-cheat programs are only list rows",
       {running("Discord.exe", 900 << 20), running("steam.exe", 300 << 20), running("backup.exe", 90 << 20, true),
        running("svchost.exe", 200 << 20), running("FaceitService.exe", 80 << 20)},
       {"discord.exe", "steam.exe"},
       {{"discord.exe", 0, false}, {"steam.exe", 0, false}}},
      {"a list name differing only in ASCII case adds no row",
       {running("Spotify.exe", 200 << 20)},
       {"SPOTIFY.EXE"},
       {{"Spotify.exe", 200 << 20, true}}},
      {"non-ASCII letters must match exactly",
       {running("Ágil.exe", 200 << 20)},
       {"ágil.exe"},
       {{"Ágil.exe", 200 << 20, true}, {"ágil.exe", 0, false}}},
      {"the same name twice in the list, spelled as first met",
       {},
       {"Teams.exe", "TEAMS.exe", "slack.exe"},
       {{"Teams.exe", 0, false}, {"slack.exe", 0, false}}},
      {"nothing to offer", {running("tiny.exe", 1 << 20)}, {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(freeze_candidates(r.table, r.freeze_list), r.expected);
  }
  // Comparing the text fixes the order of the keys as well as their values.
  EXPECT_EQ(dump_compact(to_json(FreezeCandidate{"Big.exe", 99, true})), R"({"name":"Big.exe","memory":99,"running":true})");
}

}  // namespace
}  // namespace quorvel
