/*
 * Checks how process names are sorted into anti-cheat, game, system and never-freeze groups, and
 * how a request naming a game's or anti-cheat's pid is refused. The name tests hand plain strings
 * to the predicates, row by row. The guard tests run on a simulated PC built from JSON, where the
 * asked pids are looked up in a process snapshot and the names found there are judged against a
 * set of known games. The last tests feed the guard a failed snapshot and one with a repeated pid.
 */
#include <gtest/gtest.h>

#include "session/process_names.hpp"
#include "session/process_snapshot.hpp"
#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;

// The known games are held in lower case. "CS2.EXE" still matches "cs2.exe" below, so the lookup
// lowers the name it is given and relies on the set being lowered already.
const std::set<std::string> kNoGames;
const std::set<std::string> kGames = {"valorant-win64-shipping.exe", "cs2.exe"};

TEST(ProcessNames, AntiCheatGameAndProtectedTests) {
  struct Row {
    const char* name;
    bool anticheat;         // is_anticheat_process on the name exactly as given
    bool game_no_profiles;  // is_game_or_anticheat with no known games
    bool game;              // is_game_or_anticheat with the known games
    bool system;            // is_system_process_name on the name as given
  };
  // Near misses count as much as hits: "riotclient.exe" without the space and a bare "eac.exe"
  // must stay unmatched, while "game_eac.exe" matches.
  const Row rows[] = {
      {"vgc.exe", true, true, true, false},
      {"VGC.EXE", false, true, true, false},  // the anti-cheat test wants a lowered name
      {"riot client.exe", true, true, true, false},
      {"riotclient.exe", false, false, false, false},
      {"someservice_be.exe", true, true, true, false},
      {"game_eac.exe", true, true, true, false},
      {"myanticheatagent.exe", true, true, true, false},
      {"BattlEye Launcher.exe", false, true, true, false},
      {"eac.exe", false, false, false, false},
      {"cs2.exe", false, false, true, false},
      {"CS2.EXE", false, false, true, false},
      {"VALORANT-Win64-Shipping.exe", false, false, true, false},
      {"svchost.exe", false, false, false, true},
      {"Memory Compression", false, false, false, false},  // the system list holds lowered names
      {"memory compression", false, false, false, true},
      {"chrome.exe", false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(is_anticheat_process(r.name), r.anticheat);
    EXPECT_EQ(is_game_or_anticheat(r.name, kNoGames), r.game_no_profiles);
    EXPECT_EQ(is_game_or_anticheat(r.name, kGames), r.game);
    EXPECT_EQ(is_system_process_name(r.name), r.system);
  }
  // Lowered with the full Unicode mapping, not ASCII only.
  EXPECT_TRUE(is_game_or_anticheat("JOGOÇÃO.EXE", {"jogoção.exe"}));
  EXPECT_TRUE(is_never_freeze_name("quorvel.exe"));
  EXPECT_FALSE(is_never_freeze_name("onedrive.exe"));
}

json pc() {
  return {{"processes",
           {{"running",
             {{{"pid", 100}, {"exe", "notepad.exe"}},
              {{"pid", 200}, {"exe", "cs2.exe"}},
              {{"pid", 300}, {"exe", "EasyAntiCheat_EOS.exe"}}}}}}};
}

TEST(ProcessNames, GuardRefusesTheFirstGameOrAntiCheatAsked) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> pids;
    std::set<std::string> games;
    std::string error;  // empty: passes
  };
  // The error names the first refused pid in the order asked, not in snapshot order: {300, 200}
  // reports 300's name although 200 is listed earlier on the PC.
  const Row rows[] = {
      {"harmless", {100}, kGames, ""},
      {"a game after a harmless one", {100, 200}, kGames,
       "cs2.exe é um jogo ou anti-cheat: o Quorvel nunca mexe nele, para não arriscar banimento."},
      {"anti-cheat, spelled as the snapshot spells it", {300, 200}, kGames,
       "EasyAntiCheat_EOS.exe é um jogo ou anti-cheat: o Quorvel nunca mexe nele, para não arriscar banimento."},
      {"a game unknown to the index", {200}, kNoGames, ""},
      {"a process that has ended", {999}, kGames, ""},
      {"nothing asked", {}, kGames, ""},
  };
  TestPc machine(pc());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Status s = guard_game_processes(machine->processes(), r.pids, r.games);
    EXPECT_EQ(s ? std::string() : s.error().text, r.error);
  }
}

TEST(ProcessNames, WithoutASnapshotNothingIsKnownToRun) {
  json m = pc();
  // The snapshot call now fails with code 5. Pid 200 is cs2.exe and would otherwise be refused, so
  // the pass below shows that an unreadable process list does not block a request.
  m["processes"]["fail"] = {{"snapshot", 5}};
  TestPc machine(m);
  EXPECT_TRUE(snapshot_processes(machine->processes()).empty());
  const std::uint32_t game[] = {200};
  EXPECT_TRUE(guard_game_processes(machine->processes(), game, kGames));
}

TEST(ProcessNames, TheLaterOfTwoRowsWithOnePidCounts) {
  // Pid 7 is first a game, then Notepad, and passes; with the two rows swapped it is refused.
  const std::vector<ProcessEntry> snapshot = {{7, "cs2.exe"}, {7, "notepad.exe"}};
  const std::uint32_t seven[] = {7};
  EXPECT_TRUE(check_game_processes(snapshot, seven, kGames));
  EXPECT_FALSE(check_game_processes({{7, "notepad.exe"}, {7, "cs2.exe"}}, seven, kGames));
}

}  // namespace
}  // namespace quorvel
