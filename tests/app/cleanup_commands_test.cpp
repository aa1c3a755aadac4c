/*
 * Runs scan_cleanup and run_cleanup against a simulated default PC and checks both the answers and
 * the files left behind. A scan gives the sizes, a run deletes, and a second scan together with
 * direct file lookups shows what stayed. Refused arguments are followed by a scan too, which has
 * to give the untouched size.
 */
#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using shell::Answer;

// Keeps the order of the answer, so a comparison with the result also pins the order of the
// categories.
std::vector<std::pair<std::string, std::uint64_t>> sizes(const Json& categories) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const Json& c : categories) out.emplace_back(c["id"].get<std::string>(), c["size"].get<std::uint64_t>());
  return out;
}

// The default PC's old files go, and nothing else: the recent ones and the one in use stay.
TEST(CleanupCommands, ScanThenRunOnTheDefaultPc) {
  testing::TestApp a(testing::machine_file("default.json"));
  const Answer scan = a.call("scan_cleanup");
  ASSERT_TRUE(scan.resolved) << dump_compact(scan.value);
  EXPECT_EQ(dump_compact(scan.value[0]),
            R"({"id":"temp","name":"Arquivos temporários","description":"Restos de instaladores e programas. Arquivos em )"
            R"(uso são ignorados.","path":"C:\\Users\\Jogador\\AppData\\Local\\Temp\\","size":191893504,"files":4})");
  EXPECT_EQ(sizes(scan.value), (std::vector<std::pair<std::string, std::uint64_t>>{{"temp", 191893504},
                                                                                 {"crash_dumps", 361758720},
                                                                                 {"error_reports", 24576},
                                                                                 {"fivem_cache", 734003200},
                                                                                 {"fivem_server_cache", 1258291200}}));

  const Answer run = a.call("run_cleanup", {{"ids", {"temp", "crash_dumps", "error_reports", "fivem_cache", "fivem_server_cache"}}});
  ASSERT_TRUE(run.resolved) << dump_compact(run.value);
  // The five scanned sizes add up to 2545971200 bytes. The skipped file keeps its 4096, which
  // leaves 2545967104 freed, and the next scan finds those 4096 bytes under temp.
  EXPECT_EQ(dump_compact(run.value), R"({"freed":2545967104,"deleted":8,"skipped":1})");

  const Answer again = a.call("scan_cleanup");
  EXPECT_EQ(sizes(again.value), (std::vector<std::pair<std::string, std::uint64_t>>{
                                    {"temp", 4096}, {"crash_dumps", 0}, {"error_reports", 0}, {"fivem_cache", 0}, {"fivem_server_cache", 0}}));
  platform::Files& files = a.pc->files();
  // The run reported one skipped file, yet two are still in Temp: the recent one was no candidate
  // and appears in neither count.
  EXPECT_TRUE(files.metadata("C:\\Users\\Jogador\\AppData\\Local\\Temp\\log-recente.txt"));
  EXPECT_TRUE(files.metadata("C:\\Users\\Jogador\\AppData\\Local\\Temp\\chrome_BITS_5512_1428\\download.tmp"));
  EXPECT_TRUE(files.metadata("C:\\Users\\Jogador\\AppData\\Local\\FiveM\\FiveM.app\\data\\cache\\crashometry"));
  EXPECT_TRUE(files.metadata("C:\\Program Files (x86)\\Steam\\steam.exe"));
  EXPECT_FALSE(files.metadata("C:\\Users\\Jogador\\AppData\\Local\\Temp\\{4C7D2E91-8A3B-4F0E-9D12-6B5E0A7C3F48}"));
}

TEST(CleanupCommands, RunRejectsIdsThatAreNotAListOfText) {
  // The last row begins with a valid id, so the whole list must be checked before any deletion
  // starts.
  const std::pair<json, const char*> rows[] = {
      {json::object(), "invalid args `ids` for command `run_cleanup`: command run_cleanup missing required key ids"},
      {{{"ids", "temp"}}, "invalid args `ids` for command `run_cleanup`: invalid type: string \"temp\", expected a sequence"},
      {{{"ids", {"temp", 1}}}, "invalid args `ids` for command `run_cleanup`: invalid type: integer `1`, expected a string"},
  };
  // One app serves the three rows, so a deletion by one of them would lower the size compared at
  // the end.
  testing::TestApp a(testing::machine_file("default.json"));
  for (const auto& [args, text] : rows) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(a.call("run_cleanup", args), (Answer{false, text}));
  }
  // Nothing was deleted.
  EXPECT_EQ(sizes(a.call("scan_cleanup").value)[0], (std::pair<std::string, std::uint64_t>{"temp", 191893504}));
}

}  // namespace
}  // namespace quorvel
