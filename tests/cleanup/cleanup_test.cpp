#include <gtest/gtest.h>

#include <functional>

#include "cleanup/cleanup.hpp"
#include "support/test_pc.hpp"

namespace quorvel {

void PrintTo(const CleanupResult& r, std::ostream* os) {
  *os << "{freed " << r.freed << ", deleted " << r.deleted << ", skipped " << r.skipped << "}";
}

namespace {

using nlohmann::json;
using testing::TestPc;

constexpr std::int64_t kNowMs = std::chrono::duration_cast<std::chrono::milliseconds>(testing::kTestEpoch).count();
constexpr std::int64_t kCutoffMs = kNowMs - 86'400'000;
const std::string kTemp = "C:\\Users\\Jogador\\AppData\\Local\\Temp\\";
const std::string kLocal = "C:\\Users\\Jogador\\AppData\\Local\\";
const std::string kSave = "C:\\Users\\Jogador\\Documents\\Jogos\\save.dat";

// A temporary folder with one of each kind of entry, and the user's documents beside it.
json temp_machine() {
  return {{"files",
           {{kTemp + "velho.tmp", {{"size", 1000}, {"modified_ms", kCutoffMs - 1}}},
            {kTemp + "no-limite.tmp", {{"size", 2000}, {"modified_ms", kCutoffMs}}},
            {kTemp + "novo.tmp", {{"size", 4000}, {"age_days", 0.5}}},
            {kTemp + "somente-leitura.tmp", {{"size", 8000}, {"age_days", 3}, {"attributes", {"readonly"}}}},
            {kTemp + "em-uso.tmp", {{"size", 16000}, {"age_days", 3}, {"fail", {{"remove", 32}}}}},
            {kTemp + "instalador\\", {{"dir", true}, {"age_days", 10}}},
            {kTemp + "instalador\\pacote.bin", {{"size", 32000}, {"age_days", 10}}},
            {kTemp + "logs\\", {{"dir", true}, {"age_days", 10}}},
            {kTemp + "logs\\hoje.log", {{"size", 64000}, {"age_days", 0.1}}},
            {kTemp + "jogos", {{"link_to", "C:\\Users\\Jogador\\Documents\\Jogos"}, {"reparse_tag", 0xA0000003u}, {"age_days", 40}}},
            {kTemp + "save-link.dat", {{"link_to", kSave}, {"reparse_tag", 0xA000000Cu}, {"age_days", 40}}},
            {kSave, {{"size", 128000}, {"age_days", 30}}}}}};
}

bool exists(TestPc& pc, const std::string& path) { return pc->files().link_metadata(path).has_value(); }

std::vector<std::string> ids_of(const std::vector<CleanupCategory>& categories) {
  std::vector<std::string> out;
  for (const CleanupCategory& c : categories) out.push_back(c.id);
  return out;
}

TEST(Cleanup, MeasuresAndDeletesOnlyOldFilesInsideTheFolder) {
  TestPc pc(temp_machine());
  const auto before = scan_cleanup(*pc);
  ASSERT_EQ(before.front().id, "temp");
  EXPECT_EQ(before.front().path, kTemp);
  // velho, somente-leitura, em-uso and instalador\pacote.bin; not the file at the cutoff, the
  // new ones, the links or what they lead to.
  EXPECT_EQ(before.front().size, 57000u);
  EXPECT_EQ(before.front().files, 4u);

  EXPECT_EQ(run_cleanup(*pc, {"temp"}), (CleanupResult{41000, 3, 1}));

  struct Row {
    std::string path;
    bool kept;
  };
  const Row rows[] = {
      {kTemp + "velho.tmp", false},
      {kTemp + "somente-leitura.tmp", false},  // read-only: deleted after clearing the flag
      {kTemp + "instalador", false},           // old, and empty once its file went
      {kTemp + "no-limite.tmp", true},         // written exactly at the cutoff
      {kTemp + "novo.tmp", true},
      {kTemp + "em-uso.tmp", true},  // held open by another program
      {kTemp + "logs\\hoje.log", true},
      {kTemp + "logs", true},  // old, but not empty
      {kTemp + "jogos", true},
      {kTemp + "save-link.dat", true},
      {kSave, true},
      {kTemp, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(exists(pc, r.path), r.kept);
  }
  // The scan can promise more than the run frees: the locked file stays.
  const auto after = scan_cleanup(*pc);
  EXPECT_EQ(after.front().size, 16000u);
  EXPECT_EQ(after.front().files, 1u);
}

// A subfolder goes only when it is empty and was itself last written before the cutoff, as the
// listing gave it: a new one stays even when it is empty or the run emptied it.
TEST(Cleanup, AnEmptySubfolderGoesOnlyWhenItIsOld) {
  TestPc pc(json{{"files",
                  {{kTemp + "velha-vazia\\", {{"dir", true}, {"age_days", 3}}},
                   {kTemp + "nova-vazia\\", {{"dir", true}, {"age_days", 0.5}}},
                   {kTemp + "no-limite\\", {{"dir", true}, {"modified_ms", kCutoffMs}}},
                   {kTemp + "nova-esvaziada\\", {{"dir", true}, {"age_days", 0.5}}},
                   {kTemp + "nova-esvaziada\\velho.tmp", {{"size", 100}, {"age_days", 3}}}}}});
  EXPECT_EQ(run_cleanup(*pc, {"temp"}), (CleanupResult{100, 1, 0}));
  struct Row {
    std::string path;
    bool kept;
  };
  const Row rows[] = {
      {kTemp + "velha-vazia", false},
      {kTemp + "nova-vazia", true},
      {kTemp + "no-limite", true},  // written exactly at the cutoff: not old
      {kTemp + "nova-esvaziada\\velho.tmp", false},
      {kTemp + "nova-esvaziada", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(exists(pc, r.path), r.kept);
  }
}

TEST(Cleanup, AReadOnlyFileThatStillCannotBeDeletedKeepsItsFlag) {
  TestPc pc(json{{"files", {{kTemp + "preso.tmp", {{"size", 10}, {"age_days", 2}, {"attributes", {"readonly"}}, {"fail", {{"remove", 5}}}}}}}});
  EXPECT_EQ(run_cleanup(*pc, {"temp"}), (CleanupResult{0, 0, 1}));
  const auto info = pc->files().link_metadata(kTemp + "preso.tmp");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->is_read_only());
}

TEST(Cleanup, TheCatalogue) {
  struct Row {
    const char* name;
    json files;
    std::vector<std::string> ids;
  };
  const Row rows[] = {
      {"no FiveM: three folders, the crash dumps even when missing", json::object(), {"temp", "crash_dumps", "error_reports"}},
      {"with both FiveM caches",
       {{kLocal + "FiveM\\FiveM.app\\data\\cache\\", {{"dir", true}}},
        {kLocal + "FiveM\\FiveM.app\\data\\server-cache\\", {{"dir", true}}}},
       {"temp", "crash_dumps", "error_reports", "fivem_cache", "fivem_server_cache"}},
      {"only the server cache", {{kLocal + "FiveM\\FiveM.app\\data\\server-cache\\", {{"dir", true}}}},
       {"temp", "crash_dumps", "error_reports", "fivem_server_cache"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(json{{"files", r.files}});
    const auto categories = scan_cleanup(*pc);
    EXPECT_EQ(ids_of(categories), r.ids);
    EXPECT_EQ(categories[1], (CleanupCategory{"crash_dumps", "Despejos de falhas",
                                              "Cópias de memória criadas quando um programa trava.",
                                              "C:\\Users\\Jogador\\AppData\\Local\\CrashDumps", 0, 0}));
  }
  TestPc pc(json::object());
  const auto targets = cleanup_targets(pc->env(), pc->files());
  ASSERT_EQ(targets.size(), 5u);
  EXPECT_EQ(targets[0].name, "Arquivos temporários");
  EXPECT_EQ(targets[0].description, "Restos de instaladores e programas. Arquivos em uso são ignorados.");
  EXPECT_EQ(targets[2].path, "C:\\Users\\Jogador\\AppData\\Local\\Microsoft\\Windows\\WER");
  EXPECT_EQ(targets[2].description, "Relatórios antigos de erros que o Windows já processou.");
  EXPECT_EQ(targets[3].description,
            "Arquivos baixados dos servidores. O FiveM baixa de novo o que precisar. Feche o FiveM antes.");
  EXPECT_EQ(targets[4].name, "Cache de servidores do FiveM");
  EXPECT_EQ(targets[4].description, "Mapas e recursos de servidores que você já visitou. Resolve muitas travadas ao entrar.");
  EXPECT_EQ(targets[3].path, std::nullopt);

  TestPc no_local(json{{"env", {{"LOCALAPPDATA", nullptr}}}});
  EXPECT_EQ(ids_of(scan_cleanup(*no_local)), std::vector<std::string>{"temp"});
}

TEST(Cleanup, WhichFoldersARunCleans) {
  const json files = {{kTemp + "a.tmp", {{"size", 1}, {"age_days", 2}}},
                      {kLocal + "CrashDumps\\jogo.exe.1.dmp", {{"size", 10}, {"age_days", 2}}}};
  struct Row {
    const char* name;
    std::vector<std::string> ids;
    CleanupResult result;
  };
  const Row rows[] = {
      {"temp twice cleans it once", {"temp", "temp"}, {1, 1, 0}},
      {"ids in any order", {"crash_dumps", "temp"}, {11, 2, 0}},
      {"ids are compared exactly", {"TEMP", "Crash_Dumps"}, {0, 0, 0}},
      {"a FiveM cache this PC does not have", {"fivem_cache"}, {0, 0, 0}},
      {"no ids", {}, {0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(json{{"files", files}});
    EXPECT_EQ(run_cleanup(*pc, r.ids), r.result);
  }
}

// A cleaned folder that is itself a junction leads out of where the files belong: it is neither
// measured nor cleaned.
TEST(Cleanup, AFolderThatIsAJunctionIsNotFollowed) {
  TestPc pc(json{{"files",
                  {{kSave, {{"size", 128000}, {"age_days", 30}}},
                   {kLocal + "CrashDumps", {{"link_to", "C:\\Users\\Jogador\\Documents\\Jogos"}, {"reparse_tag", 0xA0000003u}}}}}});
  const auto categories = scan_cleanup(*pc);
  EXPECT_EQ(categories[1].id, "crash_dumps");
  EXPECT_EQ(categories[1].size, 0u);
  EXPECT_EQ(run_cleanup(*pc, {"crash_dumps"}), CleanupResult{});
  EXPECT_TRUE(exists(pc, kSave));
}

// The temporary folder as Windows reports it can be the profile itself (no TMP nor TEMP) or a
// drive root: cleaning it would delete the user's own old files, so it is not offered.
TEST(Cleanup, ATemporaryFolderThatHoldsTheUsersFoldersIsNotCleaned) {
  struct Row {
    const char* name;
    json env;
    bool offered;
  };
  const Row rows[] = {
      {"no TMP nor TEMP: the profile", {{"TMP", nullptr}, {"TEMP", nullptr}}, false},
      {"a drive root", {{"TMP", "C:\\"}}, false},
      {"the local application data", {{"TMP", "C:\\Users\\Jogador\\AppData\\Local"}}, false},
      {"the Windows folder, spelt another way", {{"TMP", "c:/windows/system32/.."}}, false},
      {"a folder of its own on another drive", {{"TMP", "D:\\Temp"}}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(json{{"env", r.env}, {"drives", {"C", "D"}}, {"files", {{kSave, {{"size", 128000}, {"age_days", 30}}}, {"D:\\Temp\\", {{"dir", true}}}}}});
    const auto ids = ids_of(scan_cleanup(*pc));
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "temp") != ids.end(), r.offered);
    (void)run_cleanup(*pc, {"temp"});
    EXPECT_TRUE(exists(pc, kSave));
  }
}

// GetTempPathW often answers 8.3 short names: a folder given by its short name is the folder of
// that long name, for the guard as for the walk.
TEST(Cleanup, ATemporaryFolderGivenByItsShortNameIsJudgedByItsLongName) {
  const std::string profile = "C:\\Users\\Jogador Silva";
  const std::string save = profile + "\\Documents\\Jogos\\save.dat";
  const std::string old_temp_file = profile + "\\AppData\\Local\\Temp\\velho.tmp";
  struct Row {
    const char* name;
    const char* tmp;
    bool offered;
  };
  const Row rows[] = {
      {"the profile", "C:\\Users\\JOGADO~1", false},
      {"the profile, in lower case and with a separator at the end", "c:\\users\\jogado~1\\", false},
      {"the local application data", "C:\\Users\\JOGADO~1\\AppData\\Local", false},
      {"the documents' parent through dot-dot", "C:\\Users\\JOGADO~1\\AppData\\..", false},
      {"the Temp folder inside it", "C:\\Users\\JOGADO~1\\AppData\\Local\\Temp", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(json{{"user", {{"name", "Jogador Silva"}}},
                   {"env", {{"TMP", r.tmp}}},
                   {"files",
                    {{save, {{"size", 128000}, {"age_days", 30}}},
                     {old_temp_file, {{"size", 1000}, {"age_days", 30}}}}}});
    // The simulated PC answers the short name as Windows makes it.
    ASSERT_EQ(*pc->files().long_path("C:\\Users\\JOGADO~1\\Documents"), profile + "\\Documents");
    const auto categories = scan_cleanup(*pc);
    const auto ids = ids_of(categories);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "temp") != ids.end(), r.offered);
    (void)run_cleanup(*pc, {"temp"});
    EXPECT_TRUE(exists(pc, save));
    EXPECT_EQ(exists(pc, old_temp_file), !r.offered);
  }
}

// Files delegating to the simulated PC, with a hook after each listing: another program acting
// between the listing and the deletion.
class RacingFiles final : public platform::Files {
 public:
  RacingFiles(platform::Files& inner, std::function<void(std::string_view)> after_list)
      : inner_(inner), after_list_(std::move(after_list)) {}

  platform::OsResult<platform::FileInfo> metadata(std::string_view p) override { return inner_.metadata(p); }
  platform::OsResult<platform::FileInfo> link_metadata(std::string_view p) override { return inner_.link_metadata(p); }
  platform::OsResult<std::vector<platform::DirEntry>> list(std::string_view dir) override {
    auto listed = inner_.list(dir);
    after_list_(dir);
    return listed;
  }
  platform::OsResult<std::string> read(std::string_view p) override { return inner_.read(p); }
  platform::OsResult<std::string> read_tail(std::string_view p, std::uint64_t n) override { return inner_.read_tail(p, n); }
  platform::OsStatus write(std::string_view p, std::string_view b, platform::WriteMode m, bool f) override {
    return inner_.write(p, b, m, f);
  }
  platform::OsStatus rename(std::string_view a, std::string_view b) override { return inner_.rename(a, b); }
  platform::OsStatus remove_file(std::string_view p) override { return inner_.remove_file(p); }
  platform::OsStatus remove_dir(std::string_view p) override { return inner_.remove_dir(p); }
  platform::OsResult<bool> remove_within(std::string_view p, const platform::Removal& r) override {
    return inner_.remove_within(p, r);
  }
  platform::OsStatus create_dir(std::string_view p) override { return inner_.create_dir(p); }
  platform::OsStatus create_dir_all(std::string_view p) override { return inner_.create_dir_all(p); }
  platform::OsStatus set_attributes(std::string_view p, std::uint32_t a) override { return inner_.set_attributes(p, a); }
  std::optional<std::string> native_path(std::string_view p) override { return inner_.native_path(p); }

 private:
  platform::Files& inner_;
  std::function<void(std::string_view)> after_list_;
};

TEST(Cleanup, WhatChangedSinceTheListingIsLeftAlone) {
  TestPc pc(json{{"files",
                  {{kTemp + "reescrito.tmp", {{"size", 100}, {"age_days", 3}}},
                   {kTemp + "instalador\\pacote.bin", {{"size", 1000}, {"age_days", 3}}},
                   {kSave, {{"size", 128000}, {"age_days", 30}}}}}});
  bool raced = false;
  RacingFiles files(pc->files(), [&](std::string_view dir) {
    if (raced || dir != kTemp) return;
    raced = true;
    // A program rewrites one old file, and a folder is swapped for a junction to the documents.
    ASSERT_TRUE(pc->sim_files().set_modified(kTemp + "reescrito.tmp", kNowMs));
    ASSERT_TRUE(pc->files().remove_file(kTemp + "instalador\\pacote.bin"));
    ASSERT_TRUE(pc->files().remove_dir(kTemp + "instalador"));
    ASSERT_TRUE(pc->sim_files().make_link(kTemp + "instalador", "C:\\Users\\Jogador\\Documents\\Jogos", 0xA0000003u));
  });
  CleanupResult result;
  delete_old_files(files, kTemp, cleanup_cutoff_ms(pc->clock()), result);
  EXPECT_TRUE(raced);
  EXPECT_EQ(result, CleanupResult{});
  EXPECT_TRUE(exists(pc, kTemp + "reescrito.tmp"));
  EXPECT_TRUE(exists(pc, kSave));
}

// The folder is swapped for a junction after it was checked and listed, before its files are
// deleted: a deletion by path would follow the junction (one in the middle of a path always
// is) and delete the same-named file outside the temporary folder.
TEST(Cleanup, AFolderSwappedForAJunctionAfterItsListingLeadsNowhereOutside) {
  const std::string outside = "C:\\Users\\Jogador\\Documents\\Jogos\\";
  for (const std::string& swapped : {kTemp + "instalador", kTemp + "instalador\\fundo"}) {
    SCOPED_TRACE(swapped);
    TestPc pc(json{{"files",
                    {{kTemp + "instalador\\pacote.bin", {{"size", 1000}, {"age_days", 3}}},
                     {kTemp + "instalador\\fundo\\dados.bin", {{"size", 10}, {"age_days", 3}}},
                     {outside + "pacote.bin", {{"size", 1000}, {"age_days", 30}}},
                     {outside + "fundo\\dados.bin", {{"size", 10}, {"age_days", 30}}}}}});
    bool raced = false;
    RacingFiles files(pc->files(), [&](std::string_view dir) {
      if (raced || dir != swapped) return;
      raced = true;
      // Listed: another program moves the folder away and leaves a junction to the documents.
      const std::string moved = swapped + "-movido";
      ASSERT_TRUE(pc->files().rename(swapped, moved));
      const std::string target = swapped == kTemp + "instalador" ? outside.substr(0, outside.size() - 1) : outside + "fundo";
      ASSERT_TRUE(pc->sim_files().make_link(swapped, target, 0xA0000003u));
    });
    CleanupResult result;
    delete_old_files(files, kTemp, cleanup_cutoff_ms(pc->clock()), result);
    EXPECT_TRUE(raced);
    EXPECT_TRUE(exists(pc, outside + "pacote.bin"));
    EXPECT_TRUE(exists(pc, outside + "fundo\\dados.bin"));
    EXPECT_TRUE(exists(pc, outside)) << "nor any folder out there";
    EXPECT_TRUE(exists(pc, outside + "fundo"));
  }
}

}  // namespace
}  // namespace quorvel
