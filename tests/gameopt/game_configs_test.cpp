/*
 * Applies and reverts a game's settings on a simulated PC and checks the files and the saved state
 * afterwards. An apply reads and copies every file, puts the copies on record under "game:" plus
 * the game's id, and only then edits; the FPS cap is remembered last. A revert checks the record
 * and reads the copies before it writes anything back, then drops the entry. Some tests inject a
 * failure at one step of this order and check what is left behind and whether the call can be
 * repeated.
 */
#include "gameopt/game_configs.hpp"

#include <gtest/gtest.h>

#include "gameopt/opt_pc.hpp"
#include "lib/registry_writer.hpp"
#include "platform/sim/sim_files.hpp"

namespace quorvel::gameopt {
namespace {

using nlohmann::json;
using platform::sim::FileOp;
using namespace testing;

// The folder is named after the id "steam:359550" with its colon turned into an underscore, as
// game_backup_folder does it.
const std::string kR6Copies = kBackupRoot + "\\steam_359550";

// Leaving out the cap is a choice of its own: the file then gets FPSLimit=0 and a cap remembered
// earlier is dropped.
Result<std::uint32_t> apply(OptPc& t, const GameInfo& g, std::optional<std::uint32_t> cap = std::nullopt) {
  return apply_game_configs(*t.pc, t.store.lock(), kBackupRoot, g, cap);
}
Status revert(OptPc& t, const GameInfo& g) { return revert_game_configs(*t.pc, t.store.lock(), kBackupRoot, g); }

// A game without an entry and an entry whose data is no valid list both give an empty vector, so
// callers compare the size or the whole content rather than take "empty" for "no entry".
std::vector<FileBackup> entry_files(const Store& store, const std::string& id) {
  const auto it = store.backups.find("game:" + id);
  if (it == store.backups.end()) return {};
  return read_file_backups(it->second.data).value_or(std::vector<FileBackup>{});
}

TEST(ApplyGameConfigs, FirstApplyCopiesEveryFileThenEditsThem) {
  // The two files differ by one line, so copies that were swapped would show when they are read
  // back.
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}, {r6_file("beta"), kR6Text + "FPSLimit=0\r\n"}}));
  const auto written = apply(t, rainbow_six());
  ASSERT_TRUE(written) << written.error().text;
  EXPECT_EQ(*written, 2u);
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Applied);

  // The number in front of a copy's name is its place in the record: alpha is found first and gets
  // 0, beta gets 1.
  const std::vector<FileBackup> expected{{r6_file("alpha"), kR6Copies + "\\0-GameSettings.ini.bak"},
                                         {r6_file("beta"), kR6Copies + "\\1-GameSettings.ini.bak"}};
  const Store saved = t.saved();
  EXPECT_EQ(entry_files(saved, "steam:359550"), expected);
  EXPECT_EQ(saved.backups.at("game:steam:359550").applied_at, 1709294400u);
  EXPECT_EQ(t.read(expected[0].backup), kR6Text);
  EXPECT_EQ(t.read(expected[1].backup), kR6Text + "FPSLimit=0\r\n");
  const std::string state = t.read(kDataDir + "\\quorvel-state.json");
  // dump() puts the path in quotes and doubles its backslashes, as it stands in the state file.
  // The searched text also fixes the line break and the indent of ten spaces, so a change in how
  // the state is laid out fails here too.
  EXPECT_NE(state.find("\"backup\": " + json(expected[0].backup).dump() + ",\n          \"path\": "), std::string::npos)
      << "each object keeps the keys backup, then path: " << state;
}

TEST(ApplyGameConfigs, LaterApplyTakesNoCopiesAndKeepsTheEntry) {
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}}));
  ASSERT_TRUE(apply(t, rainbow_six()));
  const Backup first = t.saved().backups.at("game:steam:359550");
  // Time passes and the copy gets a text of its own, so that a renewed applied_at or a copy taken
  // again would show below. Copying again would be the worse of the two: the file is already
  // edited, and its original would be lost.
  t.pc.clock().advance(std::chrono::hours(5));
  t.write(first.data[0]["backup"].get<std::string>(), "the copy as the first apply left it");

  const auto again = apply(t, rainbow_six());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u) << "every value is already in the editor's form";
  EXPECT_EQ(t.saved().backups.at("game:steam:359550"), first);
  EXPECT_EQ(t.read(first.data[0]["backup"].get<std::string>()), "the copy as the first apply left it");
}

// Both ends of the range count. A cap outside it is no error: the apply succeeds as if no cap had
// been given.
TEST(ApplyGameConfigs, FpsCapWithinThirtyToAThousand) {
  struct Row {
    const char* name;
    std::optional<std::uint32_t> cap;
    const char* limit_line;
    std::optional<std::uint32_t> stored;
  };
  const Row rows[] = {
      {"no cap", std::nullopt, "FPSLimit=0", std::nullopt},
      {"29 is too low", 29, "FPSLimit=0", std::nullopt},
      {"30 counts", 30, "FPSLimit=30", 30},
      {"1000 counts", 1000, "FPSLimit=1000", 1000},
      {"1001 is too high", 1001, "FPSLimit=0", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}}));
    // An older cap is on record before each apply. For 29 it must be gone afterwards, not left at
    // 144; for 30 it must be replaced by 30.
    t.store.lock()->game_caps["steam:359550"] = 144;
    ASSERT_TRUE(apply(t, rainbow_six(), r.cap));
    // The line breaks on both sides make this a match of the whole line: without them
    // "FPSLimit=30" would also be found in "FPSLimit=300".
    EXPECT_NE(t.read(r6_file("alpha")).find(std::string("\r\n") + r.limit_line + "\r\n"), std::string::npos);
    const auto caps = t.saved().game_caps;
    EXPECT_EQ(caps.contains("steam:359550") ? std::optional(caps.at("steam:359550")) : std::nullopt, r.stored);
  }
}

TEST(ApplyGameConfigs, CapOnlyWhereTheProfileKeepsItInASection) {
  // Rocket League has no cap key: the cap is remembered, never written.
  OptPc rl(pc_with_files({{kRocketLeagueFile, kRocketLeagueText}}));
  ASSERT_TRUE(apply(rl, rocket_league_steam(), 141));
  EXPECT_EQ(rl.read(kRocketLeagueFile).find("141"), std::string::npos);
  EXPECT_EQ(rl.saved().game_caps.at("steam:252950"), 141u);

  // A cap key before the first section header is not the game's cap.
  OptPc r6(pc_with_files({{r6_file("alpha"), "FPSLimit=0\r\n[DISPLAY_SETTINGS]\r\nVSync=1\r\n"}}));
  ASSERT_TRUE(apply(r6, rainbow_six(), 141));
  // Only VSync changes, from 1 to 0. The line above the header stays at 0, and no cap key is added
  // to the section.
  EXPECT_EQ(r6.read(r6_file("alpha")), "FPSLimit=0\r\n[DISPLAY_SETTINGS]\r\nVSync=0\r\n");
}

TEST(ApplyGameConfigs, BooleanWordsKeepTheFilesSpelling) {
  OptPc t(pc_with_files({{r6_file("alpha"),
                          "[CUSTOM_QUALITY]\nReflection=False\nAO=false\nDOF=1\nVFX=\"TRUE\"\n[DISPLAY_SETTINGS]\nVSync=True\n"}}));
  ASSERT_TRUE(apply(t, rainbow_six()));
  // Values that already mean "off" are left as they are, so AO keeps its lower-case "false". The
  // others are switched off in the form they had: DOF=1 becomes 0, VSync=True becomes False, and
  // VFX keeps its quotes although its capitals become "False".
  EXPECT_EQ(t.read(r6_file("alpha")),
            "[CUSTOM_QUALITY]\nReflection=False\nAO=false\nDOF=0\nVFX=\"False\"\n[DISPLAY_SETTINGS]\nVSync=False\n");
}

TEST(ApplyGameConfigs, ReadOnlyFileIsWrittenAndStaysReadOnly) {
  OptPc t(pc_with_files({{r6_file("alpha"), {{"text", kR6Text}, {"attributes", {"readonly", "archive"}}}}}));
  ASSERT_TRUE(apply(t, rainbow_six()));
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Applied);
  // 0x21 is the read-only bit 0x01 together with the archive bit 0x20. Comparing the masked value
  // with 0x21 asks for both, where a plain test for non-zero would pass with one of them.
  EXPECT_EQ(t.files().metadata(r6_file("alpha"))->attributes & 0x21u, 0x21u);
  ASSERT_TRUE(revert(t, rainbow_six()));
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Text);
  EXPECT_TRUE(t.files().metadata(r6_file("alpha"))->is_read_only());
}

TEST(ApplyGameConfigs, RefusalsTouchNothing) {
  struct Row {
    const char* name;
    GameInfo game;
    // Name of a process started before the apply; empty when none runs.
    std::string running;
    std::string error;
  };
  const Row rows[] = {
      {"no profile", game("steam:1086940", "Baldur's Gate 3"), "", "Este jogo ainda não tem perfil no Quorvel."},
      {"a profile that only advises", game("quorvel:valorant", "VALORANT"), "",
       "As regras do VALORANT proíbem editar os arquivos do jogo. Aplique os valores no menu do jogo."},
      {"the game runs, any letter case", rainbow_six(), "rainbowsix.EXE",
       "Feche o Tom Clancy's Rainbow Six Siege antes de otimizar (ele regrava as configurações ao sair)."},
      {"no configuration file", rocket_league_steam(), "",
       "Não achei o arquivo de configuração. Abra o Rocket League uma vez, feche e tente de novo."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The Rainbow Six file is present in every row, whichever game is applied, so the Rocket
    // League row fails for want of its own file and the others for the reason in their name.
    OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}}));
    if (!r.running.empty()) t.start(r.running);
    const auto answer = apply(t, r.game, 60);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, r.error);
    EXPECT_EQ(t.read(r6_file("alpha")), kR6Text);
    EXPECT_FALSE(t.exists(kBackupRoot));
    // The cap of 60 passed above would be part of the saved state, so this also shows that a
    // refused apply does not remember it.
    EXPECT_FALSE(t.exists(kDataDir + "\\quorvel-state.json")) << "nothing saved";
  }
}

// The failure sits on the second file on purpose: alpha can be read, so an apply that went file by
// file would have edited it before it came to beta.
TEST(ApplyGameConfigs, AFileThatCannotBeReadStopsTheApplyBeforeAnyEdit) {
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}, {r6_file("beta"), kR6Text}}));
  t.pc->sim_files().inject_failure(r6_file("beta"), FileOp::read, 32);
  const auto answer = apply(t, rainbow_six());
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().text.starts_with("Não consegui ler " + r6_file("beta") + ": ")) << answer.error().text;
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Text) << "no file is edited before every file is read and copied";
  EXPECT_FALSE(t.store.lock()->backups.contains("game:steam:359550"));

  // An error of 0 lifts the injected failure. beta gets a new text before the second try, so the
  // revert at the end shows that the copies hold what the files were at the apply that went
  // through.
  t.pc->sim_files().inject_failure(r6_file("beta"), FileOp::read, 0);
  t.write(r6_file("beta"), "[DISPLAY_SETTINGS]\r\nVSync=1\r\n");
  ASSERT_TRUE(apply(t, rainbow_six()));
  ASSERT_TRUE(revert(t, rainbow_six()));
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Text);
  EXPECT_EQ(t.read(r6_file("beta")), "[DISPLAY_SETTINGS]\r\nVSync=1\r\n");
}

TEST(ApplyGameConfigs, AFailedWriteLeavesEveryEditedFileWithItsCopy) {
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}, {r6_file("beta"), kR6Text}}));
  t.pc->sim_files().inject_failure(r6_file("beta"), FileOp::write, 5);
  const auto answer = apply(t, rainbow_six(), 120);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().text.starts_with("Não consegui salvar " + r6_file("beta") + ": ")) << answer.error().text;
  // The expected text is the applied one with its cap line changed: the 10 replaced characters are
  // exactly "FPSLimit=0".
  std::string capped = kR6Applied;
  capped.replace(capped.find("FPSLimit=0"), 10, "FPSLimit=120");
  EXPECT_EQ(t.read(r6_file("alpha")), capped) << "the first file was edited";
  EXPECT_EQ(entry_files(t.saved(), "steam:359550").size(), 2u) << "both copies were on record before the first edit";
  EXPECT_FALSE(t.saved().game_caps.contains("steam:359550")) << "the cap counts only once every file went through";

  t.pc->sim_files().inject_failure(r6_file("beta"), FileOp::write, 0);
  // The entry lists both files although only alpha was edited. The revert writes both, which
  // leaves beta with the text it already had.
  ASSERT_TRUE(revert(t, rainbow_six()));
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Text);
  EXPECT_EQ(t.read(r6_file("beta")), kR6Text);
}

// Each row breaks one write that has to succeed before the first edit: the copy itself, the list
// of folders beside it, and the state file, which is written under a .tmp name. Whichever fails,
// the game's file must still hold its original text.
TEST(ApplyGameConfigs, NoEditWithoutADurableRecord) {
  struct Row {
    const char* name;
    std::string path;
    FileOp op;
    std::string error_start;
  };
  const Row rows[] = {
      {"the copy cannot be written", kR6Copies + "\\0-GameSettings.ini.bak", FileOp::write,
       "Não consegui salvar o backup: "},
      {"the folders the paths stood for cannot be written", kR6Copies + "\\folders.json", FileOp::write,
       "Não consegui salvar o backup: "},
      {"the state file cannot be saved", kDataDir + "\\quorvel-state.tmp", FileOp::write,
       "Não foi possível salvar o estado: "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The folder for the copies exists from the start, so the injected failure is the only thing
    // in the way.
    OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}, {kR6Copies + "\\", {{"dir", true}}}}));
    t.pc->sim_files().inject_failure(r.path, r.op, 112);
    const auto answer = apply(t, rainbow_six());
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().text.starts_with(r.error_start)) << answer.error().text;
    EXPECT_EQ(t.read(r6_file("alpha")), kR6Text);
    // An entry left in memory would claim that the originals are on record when the copy or the
    // saved state is not there.
    EXPECT_FALSE(t.store.lock()->backups.contains("game:steam:359550")) << "nor in memory";
  }
}

TEST(ApplyGameConfigs, AFileThatAppearedLaterIsCopiedBeforeItIsEdited) {
  OptPc t(pc_with_files({{r6_file("beta"), kR6Text}}));
  ASSERT_TRUE(apply(t, rainbow_six()));
  const std::uint64_t applied_at = t.saved().backups.at("game:steam:359550").applied_at;
  // A second account signs in: its file sorts before the first one's.
  t.write(r6_file("alpha"), kR6Text + "; alpha\r\n");
  t.pc.clock().advance(std::chrono::hours(1));
  const auto later = apply(t, rainbow_six());
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, 1u);

  // A new file is added at the end of the record, whatever its place in the sorted list. Numbering
  // by sorted order would give alpha the 0 and write its copy over beta's original.
  const std::vector<FileBackup> expected{{r6_file("beta"), kR6Copies + "\\0-GameSettings.ini.bak"},
                                         {r6_file("alpha"), kR6Copies + "\\1-GameSettings.ini.bak"}};
  EXPECT_EQ(entry_files(t.saved(), "steam:359550"), expected);
  // An hour has passed, yet the time stays that of the first apply: the entry is extended, not
  // replaced.
  EXPECT_EQ(t.saved().backups.at("game:steam:359550").applied_at, applied_at);
  EXPECT_EQ(t.read(expected[0].backup), kR6Text) << "the first copy is never written over";

  ASSERT_TRUE(revert(t, rainbow_six()));
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Text + "; alpha\r\n");
  EXPECT_EQ(t.read(r6_file("beta")), kR6Text);
}

TEST(ApplyGameConfigs, CopiesOfFilesWithTheSameNameNeverMeet) {
  // EA SPORTS FC keeps a file of one name in three folders.
  const std::string fc26 = kProfileDir + "\\AppData\\Local\\EA SPORTS FC 26\\fcsetup.ini";
  const std::string fc27 = kProfileDir + "\\AppData\\Local\\EA SPORTS FC 27\\fcsetup.ini";
  const std::string docs = kDocuments + "\\FC 27\\fcsetup.ini";
  // Only one of the three files is there for the first apply, so its copy takes number 0 and the
  // two that appear later take 1 and 2.
  OptPc t(pc_with_files({{fc27, "STRAND_BASED_HAIR = 1\r\n"}}));
  const GameInfo fc = game("steam:3405690", "EA SPORTS FC 26");
  ASSERT_TRUE(apply(t, fc));
  t.write(fc26, "STRAND_BASED_HAIR = 2\r\n");
  t.write(docs, "STRAND_BASED_HAIR = 3\r\n");
  ASSERT_TRUE(apply(t, fc));
  // All three files are called fcsetup.ini, so the number alone keeps their copies apart. The
  // different values 1, 2 and 3 would show at the revert if one copy had gone to the wrong file.
  const auto files = entry_files(t.saved(), "steam:3405690");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].backup, kBackupRoot + "\\steam_3405690\\0-fcsetup.ini.bak");
  EXPECT_EQ(files[1].backup, kBackupRoot + "\\steam_3405690\\1-fcsetup.ini.bak");
  EXPECT_EQ(files[2].backup, kBackupRoot + "\\steam_3405690\\2-fcsetup.ini.bak");

  ASSERT_TRUE(revert(t, fc));
  EXPECT_EQ(t.read(fc26), "STRAND_BASED_HAIR = 2\r\n");
  EXPECT_EQ(t.read(fc27), "STRAND_BASED_HAIR = 1\r\n");
  EXPECT_EQ(t.read(docs), "STRAND_BASED_HAIR = 3\r\n");
}

// Steam and Epic ids can stand for the same file on disk. Each id has its own entry, and either
// one must be able to bring the original back.
TEST(ApplyGameConfigs, TwoIdsOfOneGameShareTheOriginals) {
  struct Row {
    const char* name;
    bool steam_reverted_first;
  };
  for (const Row r : {Row{"reverted in the order applied", true}, Row{"reverted the other way round", false}}) {
    SCOPED_TRACE(r.name);
    OptPc t(pc_with_files({{kRocketLeagueFile, kRocketLeagueText}}));
    ASSERT_TRUE(apply(t, rocket_league_steam()));
    const std::string edited = t.read(kRocketLeagueFile);
    ASSERT_NE(edited, kRocketLeagueText);
    // The file already holds the edited values, so nothing is written and a copy taken now would
    // be of edited text. The Epic entry names the copy of the Steam apply instead.
    const auto second = apply(t, rocket_league_epic());
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 0u);
    const auto epic = entry_files(t.saved(), "epic:Sugar");
    ASSERT_EQ(epic.size(), 1u);
    EXPECT_EQ(epic[0].backup, entry_files(t.saved(), "steam:252950")[0].backup) << "one copy of the original";
    EXPECT_FALSE(t.exists(kBackupRoot + "\\epic_Sugar\\0-TASystemSettings.ini.bak")) << "no copy of edited text";

    const GameInfo first = r.steam_reverted_first ? rocket_league_steam() : rocket_league_epic();
    const GameInfo other = r.steam_reverted_first ? rocket_league_epic() : rocket_league_steam();
    // The first revert restores the file and drops its own entry only. The other id still relies
    // on the shared copy, which is why a revert must leave the copies on disk: the apply and
    // revert that follow have to work in both orders.
    ASSERT_TRUE(revert(t, first));
    EXPECT_EQ(t.read(kRocketLeagueFile), kRocketLeagueText);
    ASSERT_TRUE(apply(t, other));
    ASSERT_TRUE(revert(t, other));
    EXPECT_EQ(t.read(kRocketLeagueFile), kRocketLeagueText);
    EXPECT_TRUE(t.saved().backups.empty());
  }
}

TEST(ApplyGameConfigs, ACopyThatIsGoneIsNotShared) {
  OptPc t(pc_with_files({{kRocketLeagueFile, kRocketLeagueText}}));
  ASSERT_TRUE(apply(t, rocket_league_steam()));
  // With the Steam copy deleted, its entry names a file that no longer exists. Sharing it would
  // give the Epic entry nothing to restore from, so the apply has to look at the disk and not just
  // at the record.
  ASSERT_TRUE(t.files().remove_file(kBackupRoot + "\\steam_252950\\0-TASystemSettings.ini.bak"));
  ASSERT_TRUE(apply(t, rocket_league_epic()));
  // The outer parentheses keep the commas inside the braces from being read as separators of the
  // macro's arguments.
  EXPECT_EQ(entry_files(t.saved(), "epic:Sugar"),
            (std::vector<FileBackup>{{kRocketLeagueFile, kBackupRoot + "\\epic_Sugar\\0-TASystemSettings.ini.bak"}}))
      << "its own copy, so that its revert has something to put back";
}

// A revert writes back whole files, not single values, so anything changed in them since the apply
// is replaced as well, and a read-only mark does not stop it.
TEST(RevertGameConfigs, PutsBackEveryFileAsItWas) {
  struct Row {
    const char* name;
    std::function<void(OptPc&)> after_apply;
  };
  const Row rows[] = {
      {"the user edited the file", [](OptPc& t) { t.write(r6_file("alpha"), "[DISPLAY_SETTINGS]\nVSync=1\n"); }},
      {"the user made the file read-only",
       [](OptPc& t) { ASSERT_TRUE(t.files().set_attributes(r6_file("alpha"), platform::file_attr::READONLY)); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}, {r6_file("beta"), kR6Text + ";beta\r\n"}}));
    ASSERT_TRUE(apply(t, rainbow_six(), 200));
    // The cap, the accepted drift and the backup entry are kept in three separate maps under the
    // game's id. All three must be gone after the revert, or the game would still carry traces of
    // being optimized.
    t.store.lock()->drift_ok["steam:359550"] = "DISPLAY_SETTINGS/VSync=1";
    r.after_apply(t);
    const auto answer = revert(t, rainbow_six());
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(t.read(r6_file("alpha")), kR6Text);
    EXPECT_EQ(t.read(r6_file("beta")), kR6Text + ";beta\r\n");
    const Store saved = t.saved();
    EXPECT_TRUE(saved.backups.empty());
    EXPECT_TRUE(saved.game_caps.empty());
    EXPECT_TRUE(saved.drift_ok.empty());
    EXPECT_TRUE(t.exists(kR6Copies + "\\0-GameSettings.ini.bak")) << "the copies stay";
  }
}

// A file the game no longer has is not made again: the game writes its own defaults when it
// finds none, and the entry stays for a revert once the file is back.
TEST(RevertGameConfigs, AConfigurationFileThatIsGoneIsNeverMade) {
  struct Row {
    const char* name;
    std::function<void(OptPc&)> after_apply;
  };
  const Row rows[] = {
      {"the game deleted the file", [](OptPc& t) { ASSERT_TRUE(t.files().remove_file(r6_file("alpha"))); }},
      {"the whole folder went away",
       [](OptPc& t) {
         ASSERT_TRUE(t.files().remove_file(r6_file("alpha")));
         ASSERT_TRUE(t.files().remove_dir(kR6Folder + "\\alpha"));
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}, {r6_file("beta"), kR6Text + ";beta\r\n"}}));
    ASSERT_TRUE(apply(t, rainbow_six(), 200));
    const Store before = t.saved();
    r.after_apply(t);
    // The expected message is taken from the simulated system itself, since a missing file and a
    // missing folder may be reported in different words.
    const auto gone = t.files().metadata(r6_file("alpha"));
    ASSERT_FALSE(gone);

    const auto answer = revert(t, rainbow_six());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, gone.error().text()) << "the system's message alone";
    EXPECT_FALSE(t.exists(r6_file("alpha"))) << "nothing made";
    EXPECT_EQ(t.saved().backups, before.backups) << "the entry stays";
    EXPECT_EQ(t.saved().game_caps, before.game_caps);
    EXPECT_EQ(t.read(kR6Copies + "\\0-GameSettings.ini.bak"), kR6Text) << "and its copies";

    // The game wrote its file again: the same revert now puts back both.
    t.write(r6_file("alpha"), "[DISPLAY_SETTINGS]\r\nVSync=1\r\n");
    const auto again = revert(t, rainbow_six());
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(t.read(r6_file("alpha")), kR6Text);
    EXPECT_EQ(t.read(r6_file("beta")), kR6Text + ";beta\r\n");
    EXPECT_TRUE(t.saved().backups.empty());
  }
}

TEST(RevertGameConfigs, AMissingCopyEndsTheEntryAfterTheOthersAreRestored) {
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}, {r6_file("beta"), kR6Text + ";beta\r\n"}}));
  ASSERT_TRUE(apply(t, rainbow_six()));
  // A copy that is gone will not come back, so keeping the entry would make every later revert
  // fail as well. The revert restores what it can, ends the entry and still answers with an error
  // that names the file left as it is.
  ASSERT_TRUE(t.files().remove_file(kR6Copies + "\\0-GameSettings.ini.bak"));
  const auto answer = revert(t, rainbow_six());
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().text.starts_with(
      "O Quorvel restaurou os outros arquivos do Tom Clancy's Rainbow Six Siege e deixou de considerá-lo otimizado, "
      "mas não achou a cópia de " +
      r6_file("alpha") + ": "))
      << answer.error().text;
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Applied) << "nothing to restore it from";
  EXPECT_EQ(t.read(r6_file("beta")), kR6Text + ";beta\r\n");
  EXPECT_TRUE(t.saved().backups.empty()) << "the game is no longer optimized";
}

TEST(RevertGameConfigs, ACopyThatCannotBeReadChangesNothing) {
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}, {r6_file("beta"), kR6Text}}));
  ASSERT_TRUE(apply(t, rainbow_six()));
  // Here the copy still exists and only reading it fails, so the entry is kept, unlike for a copy
  // that is gone. The failure is on the second copy, which shows whether the first file is written
  // too early.
  t.pc->sim_files().inject_failure(kR6Copies + "\\1-GameSettings.ini.bak", FileOp::read, 32);
  const auto answer = revert(t, rainbow_six());
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().text.starts_with("Backup não encontrado: ")) << answer.error().text;
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Applied) << "no file is written before every copy is read";
  EXPECT_TRUE(t.saved().backups.contains("game:steam:359550")) << "the revert can be repeated";
}

// The record is data read from the state file, so a revert has to check both sides of each pair:
// the path must be one of the game's files, and the backup must lie in the program's backup
// folder. Otherwise a changed state file could make it write any file on the PC.
TEST(RevertGameConfigs, OnlyTheGamesFilesFromTheProgramsCopies) {
  const std::string hosts = "C:\\Windows\\System32\\drivers\\etc\\hosts";
  const std::string planted = kProfileDir + "\\Downloads\\settings.bak";
  const std::string forgotten =
      "O registro do backup do Tom Clancy's Rainbow Six Siege no estado do Quorvel não é válido. Nenhum arquivo foi "
      "alterado, e o jogo deixou de constar como otimizado.";
  const std::string kept =
      "O registro do backup do Tom Clancy's Rainbow Six Siege no estado do Quorvel não corresponde aos arquivos do "
      "jogo neste PC. Nenhum arquivo foi alterado, e as cópias dos originais continuam guardadas.";
  struct Row {
    const char* name;
    json data;
    bool kept;  // one of the program's copies is named and exists: the record stays with it
  };
  // Two rows begin with an allowed folder and leave it again through "..", so comparing the start
  // of the text is not enough. The row with copy number 7 differs from the first only in that this
  // copy does not exist: there is no original to keep, and the record is dropped.
  const Row rows[] = {
      {"a file that is not the game's",
       json::array({{{"backup", kR6Copies + "\\0-GameSettings.ini.bak"}, {"path", hosts}}}), true},
      {"a copy outside the backup folder", json::array({{{"backup", planted}, {"path", r6_file("alpha")}}}), false},
      {"a copy that climbs out of it",
       json::array({{{"backup", kBackupRoot + "\\..\\..\\..\\..\\Downloads\\settings.bak"}, {"path", r6_file("alpha")}}}),
       false},
      {"a path that climbs out of the game's folder",
       json::array({{{"backup", kR6Copies + "\\0-GameSettings.ini.bak"},
                     {"path", kR6Folder + "\\alpha\\..\\..\\..\\..\\..\\..\\Windows\\System32\\drivers\\etc\\hosts"}}}),
       true},
      {"a file that is not the game's, from a copy that is gone",
       json::array({{{"backup", kR6Copies + "\\7-GameSettings.ini.bak"}, {"path", hosts}}}), false},
      {"not a list of copies", json{{"path", r6_file("alpha")}}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OptPc t(pc_with_files({{r6_file("alpha"), kR6Applied},
                           {hosts, "127.0.0.1 localhost\r\n"},
                           {planted, "[DISPLAY_SETTINGS]\r\nVSync=1\r\n"},
                           {kR6Copies + "\\0-GameSettings.ini.bak", "not the hosts file\r\n"}}));
    // The record goes straight into memory without being saved. A state file found afterwards was
    // therefore written by the revert, which happens only where the record is dropped.
    t.store.lock()->backups["game:steam:359550"] = Backup{1, r.data};
    const auto answer = revert(t, rainbow_six());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, r.kept ? kept : forgotten);
    EXPECT_EQ(t.read(hosts), "127.0.0.1 localhost\r\n");
    EXPECT_EQ(t.read(r6_file("alpha")), kR6Applied);
    if (r.kept) {
      EXPECT_TRUE(t.store.lock()->backups.contains("game:steam:359550"));
      EXPECT_FALSE(t.exists(kDataDir + "\\quorvel-state.json")) << "nothing saved";
    } else {
      EXPECT_TRUE(t.saved().backups.empty());
    }
  }
}

// OneDrive's folder backup points "Personal" (the Documents folder) somewhere else after the
// game was optimized: the record still names the files where the apply found them.
void move_documents(OptPc& t, const std::string& to) {
  // A failed ASSERT leaves only this helper, not the test that called it. The value may hold a
  // variable such as %USERPROFILE%, which is expanded when the game's paths are worked out.
  ASSERT_TRUE(write_registry_value(t.pc->registry(), RegistryHive::HKEY_CURRENT_USER,
                                   "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                                   "Personal", RegData::sz(to)));
}

// The copy goes back to the file the game reads: where the record found it while it is there,
// else under the folders the game's paths stand for now; a file is never made at the old place.
TEST(RevertGameConfigs, AGenuineRecordIsRestoredAfterTheDocumentsFolderMoved) {
  const std::string moved = kProfileDir + "\\OneDrive\\Documents\\My Games\\Rainbow Six - Siege\\alpha\\GameSettings.ini";
  struct Row {
    const char* name;
    bool files_moved;  // the folder's files went along (they did with OneDrive)
    bool files_left;   // the files are still at the old place too
    std::string restored;
  };
  // The recorded place wins while its file exists, even when the new folder has one too. Only when
  // the old file is gone does the copy go to the same file under the present Documents folder.
  const Row rows[] = {
      {"files moved along", true, false, moved},
      {"files left where they were", false, true, r6_file("alpha")},
      {"files copied along: the recorded file is still there", true, true, r6_file("alpha")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}}));
    ASSERT_TRUE(apply(t, rainbow_six()));
    move_documents(t, "%USERPROFILE%\\OneDrive\\Documents");
    // This has to come before the removal below, because the text is read from the old place.
    if (r.files_moved) t.write(moved, t.read(r6_file("alpha")));
    if (!r.files_left) {
      ASSERT_TRUE(t.files().remove_file(r6_file("alpha")));
      ASSERT_TRUE(t.files().remove_dir(kR6Folder + "\\alpha"));
    }
    const auto answer = revert(t, rainbow_six());
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(t.read(r.restored), kR6Text) << "the file the game reads gets its original back";
    if (!r.files_left) {
      EXPECT_FALSE(t.exists(kR6Folder + "\\alpha")) << "nothing made at the old place";
    }
    if (r.files_moved && r.files_left) {
      EXPECT_EQ(t.read(moved), kR6Applied) << "one file, one copy";
    }
    EXPECT_TRUE(t.saved().backups.empty());
  }
}

// Documents moved without its files, and the files at the old place are gone: nothing to put
// the copy into, so nothing is made at either place and the entry stays.
TEST(RevertGameConfigs, AfterAMoveWithoutTheFilesNothingIsMade) {
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}}));
  ASSERT_TRUE(apply(t, rainbow_six()));
  const Store before = t.saved();
  move_documents(t, "%USERPROFILE%\\OneDrive\\Documents");
  ASSERT_TRUE(t.files().remove_file(r6_file("alpha")));
  // The expected answer is what the system says about the recorded path, not about the new folder.
  const auto gone = t.files().metadata(r6_file("alpha"));
  ASSERT_FALSE(gone);

  const auto answer = revert(t, rainbow_six());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text, gone.error().text());
  EXPECT_FALSE(t.exists(r6_file("alpha")));
  EXPECT_FALSE(t.exists(kProfileDir + "\\OneDrive")) << "nothing made at the new place";
  EXPECT_EQ(t.saved().backups, before.backups);
}

TEST(RevertGameConfigs, ARecordWithoutItsFoldersKeepsItsCopiesAfterTheDocumentsFolderMoved) {
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}}));
  ASSERT_TRUE(apply(t, rainbow_six()));
  // As an apply of an earlier version left it: no word of where the folders were.
  ASSERT_TRUE(t.files().remove_file(kR6Copies + "\\folders.json"));
  move_documents(t, "D:\\Documentos");
  const Store before = t.saved();

  // alpha is still at its old place, but nothing tells that this folder was once the game's
  // Documents, so the path counts as foreign. Its copy exists, and for that reason the record is
  // kept and not dropped.
  const auto answer = revert(t, rainbow_six());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text,
            "O registro do backup do Tom Clancy's Rainbow Six Siege no estado do Quorvel não corresponde aos arquivos "
            "do jogo neste PC. Nenhum arquivo foi alterado, e as cópias dos originais continuam guardadas.");
  EXPECT_EQ(t.saved().backups, before.backups) << "the record stays";
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Applied);
  EXPECT_EQ(t.read(kR6Copies + "\\0-GameSettings.ini.bak"), kR6Text);

  // Back where it was, the record is genuine again.
  move_documents(t, "%USERPROFILE%\\Documents");
  ASSERT_TRUE(revert(t, rainbow_six()));
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Text);
}

// Copies taken by a later apply, after the folder moved, were found in the folder of that
// apply: both places stay genuine after the folder moves once more.
TEST(RevertGameConfigs, EachApplyThatTakesCopiesKeepsItsFolders) {
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}}));
  ASSERT_TRUE(apply(t, rainbow_six()));
  move_documents(t, "D:\\Documentos");
  const std::string gamma = "D:\\Documentos\\My Games\\Rainbow Six - Siege\\gamma\\GameSettings.ini";
  t.write(gamma, kR6Text + ";gamma\r\n");
  // This apply adds gamma to an entry that already holds alpha, found under another Documents
  // folder. Its folders must be stored next to those of the first apply: if they replaced them,
  // alpha would no longer be recognized in the revert below.
  ASSERT_TRUE(apply(t, rainbow_six()));
  move_documents(t, "%USERPROFILE%\\OneDrive\\Documents");

  const auto answer = revert(t, rainbow_six());
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Text);
  EXPECT_EQ(t.read(gamma), kR6Text + ";gamma\r\n");
  EXPECT_TRUE(t.saved().backups.empty());
}

// A forged set of folders widens nothing beyond the profile's own file names.
TEST(RevertGameConfigs, TheRecordedFoldersOnlyStandInForTheProfilesMacros) {
  const std::string hosts = "C:\\Windows\\System32\\drivers\\etc\\hosts";
  // DOCUMENTS is set to the folder that holds hosts. The game's paths still go on from there with
  // "My Games\Rainbow Six - Siege" and end in GameSettings.ini, so hosts matches none of them and
  // the revert is refused.
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Applied},
                         {hosts, "127.0.0.1 localhost\r\n"},
                         {kR6Copies + "\\0-GameSettings.ini.bak", "not the hosts file\r\n"},
                         {kR6Copies + "\\folders.json",
                          json{{"steam:359550", json::array({json{{"DOCUMENTS", "C:\\Windows\\System32\\drivers\\etc"}}})}}.dump()}}));
  t.store.lock()->backups["game:steam:359550"] =
      Backup{1, json::array({{{"backup", kR6Copies + "\\0-GameSettings.ini.bak"}, {"path", hosts}}})};
  ASSERT_FALSE(revert(t, rainbow_six()));
  EXPECT_EQ(t.read(hosts), "127.0.0.1 localhost\r\n");
  EXPECT_TRUE(t.store.lock()->backups.contains("game:steam:359550"));
}

TEST(RevertGameConfigs, NothingToDo) {
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}}));
  // A game without an entry is a success and not an error, so a revert can be asked for twice.
  ASSERT_TRUE(revert(t, rainbow_six()));
  EXPECT_FALSE(t.exists(kDataDir + "\\quorvel-state.json")) << "nothing saved";

  ASSERT_TRUE(apply(t, rainbow_six()));
  // The game writes its settings again when it closes, which would undo a revert made while it
  // runs.
  t.start("RainbowSix.exe");
  const auto running = revert(t, rainbow_six());
  ASSERT_FALSE(running);
  EXPECT_EQ(running.error().text, "Feche o Tom Clancy's Rainbow Six Siege antes de desfazer.");
  EXPECT_EQ(t.read(r6_file("alpha")), kR6Applied);
}

TEST(WriteConfigFile, AMissingFileIsNeverMade) {
  OptPc t(pc_with_files(json::object()));
  const std::string path = kR6Folder + "\\gamma\\GameSettings.ini";
  const auto refused = write_config_file(t.files(), path, "x");
  ASSERT_FALSE(refused);
  // The folder is missing as well as the file, which Windows reports as error 3, path not found.
  // The call must not create either of them.
  EXPECT_TRUE(refused.error().text.ends_with("(3)")) << refused.error().text;
  EXPECT_FALSE(t.exists(kR6Folder));
}

TEST(GameBackupFolder, OneUnderscorePerCharacter) {
  EXPECT_EQ(game_backup_folder("C:\\d", "steam:730"), "C:\\d\\steam_730");
  // The colon, the letter Ō and the slash become one underscore each, while the hyphen and the
  // digit stay. Ō takes two bytes in UTF-8, so replacing byte by byte would give three underscores
  // after "epic" instead of two.
  EXPECT_EQ(game_backup_folder("C:\\d", "epic:Ōkami/HD-1"), "C:\\d\\epic__kami_HD-1");
}

}  // namespace
}  // namespace quorvel::gameopt
