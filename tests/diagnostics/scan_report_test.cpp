/*
 * Tests what turns findings into a report: the score, the order of the findings, the JSON text,
 * and the join that tells which games lie on a hard disk. The functions are called directly on
 * hand-made values, so no PC is simulated. The helpers build findings in which only id and
 * severity matter to the test; the other fields are fillers.
 */
#include "diagnostics/scan_report.hpp"

#include <gtest/gtest.h>

#include "diagnostics/checkup_games.hpp"

namespace quorvel {
namespace {

// Keeps the order of the list, which the sorting test relies on. Impact and fix stay unset.
std::vector<Finding> findings_of(std::initializer_list<std::pair<const char*, Severity>> list) {
  std::vector<Finding> out;
  for (const auto& [id, severity] : list) out.push_back(Finding{id, severity, Category::windows, "t", "d", {}, {}});
  return out;
}

// Numbers the ids f0, f1 and so on, so that no two findings of a row share one.
std::vector<Finding> many(Severity severity, int count) {
  std::vector<Finding> out;
  for (int i = 0; i < count; ++i) out.push_back(Finding{"f" + std::to_string(i), severity, Category::windows, "", "", {}, {}});
  return out;
}

TEST(ScanScore, SumsThePenaltiesBetweenFiveAndAHundred) {
  using S = Severity;
  struct Row {
    const char* name;
    std::vector<Finding> findings;
    std::uint8_t score;
  };
  // The rows fix the penalties: 18 for a critical finding, 7 for a warning, 2 for an info, 0 for a
  // good one. One critical and two warnings cost 18 + 14 = 32 and leave 68. Thirteen warnings cost
  // 91 and leave 9, still above the floor; fourteen would leave 2 and are raised to 5. With
  // fifteen the penalties exceed 100, which must not wrap around in the unsigned score.
  const Row rows[] = {
      {"no finding", {}, 100},
      {"only good findings", findings_of({{"a", S::good}, {"b", S::good}}), 100},
      {"one critical", findings_of({{"a", S::critical}}), 82},
      {"one info", findings_of({{"a", S::info}}), 98},
      {"one critical and two warnings", findings_of({{"a", S::critical}, {"b", S::warning}, {"c", S::warning}}), 68},
      {"fourteen warnings (98) floor at 5", many(S::warning, 14), 5},
      {"fifteen warnings (105)", many(S::warning, 15), 5},
      {"six criticals", many(S::critical, 6), 5},
      {"thirteen warnings (91)", many(S::warning, 13), 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(scan_score(r.findings), r.score);
  }
}

TEST(ScanReport, FindingsSortBySeverityKeepingCheckOrder) {
  using S = Severity;
  // Starts with the finding that must end up last, and mixes the severities so that a sort that is
  // not stable can show: crit-1 before crit-2, warn-1 before warn-2, info-1 before info-2.
  std::vector<Finding> list = findings_of({{"good-first", S::good},
                                           {"warn-1", S::warning},
                                           {"info-1", S::info},
                                           {"crit-1", S::critical},
                                           {"warn-2", S::warning},
                                           {"crit-2", S::critical},
                                           {"info-2", S::info}});
  sort_findings(list);
  std::vector<std::string> ids;
  for (const Finding& f : list) ids.push_back(f.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"crit-1", "crit-2", "warn-1", "warn-2", "info-1", "info-2", "good-first"}));
  EXPECT_TRUE(severity_order(S::critical, S::warning));
  // Equal severities must compare false both ways. The standard sorts require such a strict order,
  // and it is what lets a stable sort keep the check order.
  EXPECT_FALSE(severity_order(S::info, S::info));
  EXPECT_FALSE(severity_order(S::good, S::info));
}

// The keys are always there, in their order; an absent impact or fix is null.
TEST(ScanReport, JsonForm) {
  ScanReport report;
  report.score = 82;
  report.scannedAt = 1709294400;
  report.model = "Dell Inc. XPS 8960";
  // One finding with impact and fix and one without either, to show both the filled and the null
  // form.
  report.findings = {
      Finding{"fix:cpu_boost", Severity::critical, Category::windows, "Turbo do processador desligado", "d",
              "+20% a 40% de velocidade do processador", FindingFix{FixKind::admin, "cpu_boost", "Ligar o turbo"}},
      Finding{"uptime", Severity::info, Category::windows, "t", "d", std::nullopt, std::nullopt},
  };
  report.displays = {DisplayInfo{"\\\\.\\DISPLAY1", "LG", true, 1920, 1080, 60, 144}};
  // Compares the text and not parsed JSON, because equality of parsed objects would not notice a
  // changed key order. The device name \\.\DISPLAY1 has each backslash doubled once more by JSON.
  // The last two numbers of DisplayInfo come out as currentHz and maxHz.
  EXPECT_EQ(dump_compact(to_json(report)),
            R"({"score":82,"scannedAt":1709294400,"model":"Dell Inc. XPS 8960","findings":[)"
            R"({"id":"fix:cpu_boost","severity":"critical","category":"windows","title":"Turbo do processador desligado",)"
            R"("detail":"d","impact":"+20% a 40% de velocidade do processador",)"
            R"("fix":{"kind":"admin","target":"cpu_boost","label":"Ligar o turbo"}},)"
            R"({"id":"uptime","severity":"info","category":"windows","title":"t","detail":"d","impact":null,"fix":null}],)"
            R"("displays":[{"device":"\\\\.\\DISPLAY1","name":"LG","primary":true,"width":1920,"height":1080,)"
            R"("currentHz":60,"maxHz":144}]})");
}

TEST(GamesOnHardDisk, JoinsTheGamesDriveToItsPartitionAndDisk) {
  RawScan scan;
  // The second last number is the media kind: 3 is the hard disk, 4 the SSD, and 0 a disk of
  // unknown kind, which must not be reported as a hard disk.
  scan.disks = {RawDisk{"0", "SSD", 4, 17}, RawDisk{"1", "HD", 3, 11}, RawDisk{"2", "Outro", 0, 0}};
  // The odd entries are traps. F points to a disk that is not in the list. "GH" must not match a
  // game on G:, since the whole letter text counts. The second D entry points to the SSD and must
  // not take the games on D: off the list.
  scan.partitions = {RawPartition{"C", "0"}, RawPartition{"D", "1"}, RawPartition{"E", "2"}, RawPartition{"F", "9"},
                     RawPartition{"GH", "1"}, RawPartition{"D", "0"}};
  const auto game = [](const char* name, const char* dir) {
    gameopt::GameInfo g;
    g.name = name;
    g.installDir = dir;
    return g;
  };
  const std::vector<gameopt::GameInfo> games = {
      game("Hollow Knight", "d:\\Jogos\\Hollow Knight"),  // a lower-case letter
      game("Counter-Strike 2", "C:\\Program Files (x86)\\Steam\\steamapps\\common\\cs2"),
      game("Sem pasta", "D"),                             // shorter than two bytes
      game("Vazio", ""),
      game("Disco sem tipo", "E:\\Jogo"),
      game("Disco que sumiu", "F:\\Jogo"),
      game("Letra dupla", "G:\\Jogo"),
      game("Apex Legends", "D:\\SteamLibrary\\steamapps\\common\\Apex Legends"),
      game("Sem letra", "\\\\servidor\\jogos\\x"),
  };
  // Only D: leads to disk 1, in either letter case, and the names keep the order of the games. A
  // network path has no drive letter and is passed over.
  EXPECT_EQ(games_on_hard_disk(games, scan), (std::vector<std::string>{"Hollow Knight", "Apex Legends"}));
  // An empty scan, as a failed one gives, names no game rather than guessing.
  EXPECT_TRUE(games_on_hard_disk(games, RawScan{}).empty());
}

}  // namespace
}  // namespace quorvel
