/*
 * Checks how games are matched to profiles and how executable names are collected from their
 * install folders. Indexing yields two results with different rules: a map from lower-cased
 * executable name to game name, filtered and small, and a wider set of names that also holds the
 * executables of the whole profile table. A single walk of each folder feeds both, bounded by
 * depth and by a cap for each result. The helpers build a simulated PC, and a counting wrapper
 * around its files shows how far a walk went.
 */
#include "gameopt/game_index.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "support/test_machine.hpp"
#include "support/test_pc.hpp"

namespace quorvel::gameopt {
namespace {

using nlohmann::json;
using quorvel::testing::make_test_machine;
using testing::Pc;

GameInfo game(std::string id, std::string name, std::string install_dir = "") {
  GameInfo g;
  g.id = std::move(id);
  g.name = std::move(name);
  g.installDir = std::move(install_dir);
  return g;
}

// The text belongs to the profile found, so the pointer is good only while that profile exists. No
// profile gives an empty string, which lets the rows compare with EXPECT_STREQ without a null
// case.
const char* profile_id(const GameInfo& g) {
  const gamecfg::GameProfile* p = find_game_profile(g);
  return p != nullptr ? p->id.c_str() : "";
}

TEST(FindGameProfile, IdentityBeforeNameThenTableOrder) {
  struct Row {
    const char* name;
    GameInfo game;
    const char* profile;
  };
  // The name "Outro" holds no profile key, so in those rows a match can come from the id alone.
  // When several name keys match, a sequel's key beats the older game's, as with "Grand Theft Auto
  // V Enhanced"; between unrelated keys the table order decides. "Roblox Call of Duty Tycoon"
  // gives roblox although the other key is longer.
  const Row rows[] = {
      {"a Steam app id wins over a name key", game("steam:1172470", "Counter-Strike 2 Apex"), "apex"},
      {"the second app id of a profile", game("steam:3606480", "Black Ops"), "cod"},
      {"an Epic AppName ignores ASCII case", game("epic:FORTNITE", "Outro"), "fortnite"},
      {"the Epic AppName of another profile", game("epic:sugar", "Rocket League®"), "rocketleague"},
      {"a fixed rule's id", game("quorvel:freefire_ld", "Free Fire (LDPlayer)"), "freefire_ld"},
      {"a fixed rule's id is exact", game("quorvel:CS2", "Outro"), ""},
      {"a Steam id is exact", game("steam:730 ", "Outro"), ""},
      {"an id from another store is not a Steam id", game("epic:730", "Outro"), ""},
      {"a name key inside the name", game("steam:1", "Counter-Strike 2: Edição Especial"), "cs2"},
      {"names are lower-cased in full Unicode", game("epic:x", "BATTLEFIELD™ 6"), "bf6"},
      {"the sequel's full name is not the older game", game("epic:9d2d0eb64d5c44529cece33fe2a46482", "Grand Theft Auto V Enhanced"),
       "gta5enhanced"},
      {"the sequel's short name", game("epic:x", "GTA V Enhanced"), "gta5enhanced"},
      {"the older game by its own name", game("epic:x", "Grand Theft Auto V"), "gta5"},
      {"unrelated keys: the first profile in table order", game("epic:x", "Valorant: Apex Legends Crossover"),
       "valorant"},
      {"unrelated keys, whatever their length", game("epic:x", "Roblox Call of Duty Tycoon"), "roblox"},
      {"no key", game("steam:1", "Hollow Knight"), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(profile_id(row.game), row.profile);
  }
}

// An index of the given games on a PC that holds these files.
GameIndex index_of(const Pc& pc, std::vector<GameInfo> games) {
  // The machine is destroyed on return, while the tests go on using the index: nothing in the
  // result may refer back to the PC's files.
  auto machine = make_test_machine(pc.machine);
  return index_games(machine->files(), std::move(games));
}

TEST(GameIndex, ProfileNamesAndWalkedNames) {
  Pc pc;
  // The folders test depth. With the install folder as depth 0, quatro.exe lies at depth 4,
  // cinco.exe at 5 and seis.exe at 6: the map stops after 4 and the set after 5. The crash handler
  // and the uninstaller are real executables that the map's name filter drops, pasta.exe is a
  // folder, and Extra.EXE shows that the extension ignores case.
  pc.file("C:\\Jogos\\Valorant\\VALORANT.exe")
      .file("C:\\Jogos\\Valorant\\ShooterGame\\Binaries\\Win64\\VALORANT-Win64-Shipping.exe")
      .file("C:\\Jogos\\Valorant\\UnityCrashHandler64.exe")
      .file("C:\\Jogos\\Valorant\\unins000.exe")
      .file("C:\\Jogos\\Valorant\\notas.txt")
      .file("C:\\Jogos\\Valorant\\Extra.EXE")
      .folder("C:\\Jogos\\Valorant\\pasta.exe\\")
      .file("C:\\Jogos\\Outro\\1\\2\\3\\4\\quatro.exe")
      .file("C:\\Jogos\\Outro\\1\\2\\3\\4\\5\\cinco.exe")
      .file("C:\\Jogos\\Outro\\1\\2\\3\\4\\5\\6\\seis.exe")
      .file("C:\\Emulador\\HD-Player.exe")
      .file("C:\\Emulador\\HD-Adb.exe");
  const GameIndex index = index_of(pc, {game("quorvel:valorant", "VALORANT", "C:\\Jogos\\Valorant"),
                                        game("steam:1", "Outro", "C:\\Jogos\\Outro"),
                                        game("quorvel:freefire_bs", "Free Fire (BlueStacks)", "C:\\Emulador"),
                                        game("steam:2", "Sumiu", "C:\\Jogos\\Sumiu")});
  EXPECT_EQ(index.game_by_exe, (GameByExe{{"valorant.exe", "VALORANT"},
                                          {"valorant-win64-shipping.exe", "VALORANT"},
                                          {"extra.exe", "VALORANT"},
                                          {"quatro.exe", "Outro"},
                                          {"hd-player.exe", "Free Fire (BlueStacks)"}}));
  // The set skips the name filter, so the crash handler, the uninstaller and hd-adb.exe are in it.
  // The last three names have no file on this PC and come from the profile table.
  for (const char* exe : {"unitycrashhandler64.exe", "unins000.exe", "extra.exe", "quatro.exe", "cinco.exe", "hd-adb.exe",
                          "hd-player.exe", "cs2.exe", "dnplayer.exe", "gta5_enhanced.exe"}) {
    EXPECT_TRUE(index.profile_exes.contains(exe)) << exe;
  }
  for (const char* exe : {"seis.exe", "pasta.exe", "notas.txt"}) EXPECT_FALSE(index.profile_exes.contains(exe)) << exe;
  // The game whose folder is missing adds no names but stays in the list.
  EXPECT_EQ(index.games.size(), 4u);
}

TEST(GameIndex, TheSetHoldsEveryProfilesExecutablesOnAnEmptyPc) {
  const GameIndex index = index_of(Pc(), {});
  std::size_t names = 0;
  // The sum equals the size of the set only while no two profiles share an executable name,
  // because the set keeps a name once. A shared name added to the table makes this test fail.
  for (const gamecfg::GameProfile& p : gamecfg::game_profiles()) names += p.exe_names.size();
  EXPECT_EQ(index.profile_exes.size(), names);
  EXPECT_TRUE(index.profile_exes.contains("league of legends.exe"));
  EXPECT_TRUE(index.game_by_exe.empty());
}

TEST(GameIndex, WhoGetsANameFoundTwice) {
  Pc pc;
  pc.file("C:\\A\\comum.exe").file("C:\\B\\comum.exe").file("C:\\B\\cs2.exe").file("C:\\C\\cs2.exe");
  // The fourth game's folder does not exist, yet it gets cs2.exe: a profile's names are mapped
  // without looking for the files. They also win over the cs2.exe that the walk finds in C:\C,
  // whose game has no profile.
  const GameIndex index = index_of(pc, {game("steam:1", "A", "C:\\A"), game("steam:730", "Counter-Strike 2", "C:\\B"),
                                        game("steam:2", "B", "C:\\C"), game("epic:x", "Counter-Strike 2 (Epic)", "C:\\D")});
  EXPECT_EQ(index.game_by_exe.at("comum.exe"), "A") << "a walked name stays with the first game";
  EXPECT_EQ(index.game_by_exe.at("cs2.exe"), "Counter-Strike 2 (Epic)") << "a profile's names go to the last game of it";
}

// A folder with `count` executables that pass the name filter, named so the listing gives them
// in number order, plus whatever `extra` adds.
Pc folder_of_exes(const std::string& folder, int count) {
  Pc pc;
  // Three digits keep text order equal to number order up to 999; jogo1000 would sort before
  // jogo101.
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "\\jogo%03d.exe", i);
    pc.file(folder + name);
  }
  return pc;
}

TEST(GameIndex, TheMapTakesFortyNamesPerFolderInWalkOrder) {
  Pc pc = folder_of_exes("C:\\Grande", 50);
  pc.file("C:\\Antes\\jogo000.exe");
  // The second folder's forty are jogo000 to jogo039. If the name already taken by the first game
  // did not count, jogo040 would be mapped too. The set has its own larger cap, so it still gets
  // jogo049.
  const GameIndex index =
      index_of(pc, {game("steam:1", "Antes", "C:\\Antes"), game("steam:2", "Grande", "C:\\Grande")});
  EXPECT_EQ(index.game_by_exe.at("jogo000.exe"), "Antes");
  EXPECT_EQ(index.game_by_exe.at("jogo039.exe"), "Grande") << "the name already mapped used one of the forty";
  EXPECT_FALSE(index.game_by_exe.contains("jogo040.exe"));
  EXPECT_TRUE(index.profile_exes.contains("jogo049.exe"));
}

TEST(GameIndex, TheLastPushedFolderIsWalkedFirst) {
  // Files of a folder come before its sub-folders, and of two sub-folders the one listed last
  // is walked first.
  Pc pc = folder_of_exes("C:\\Jogo\\b", 30);
  for (int i = 0; i < 20; ++i) pc.file("C:\\Jogo\\a\\a" + std::to_string(100 + i) + ".exe");
  for (int i = 0; i < 5; ++i) pc.file("C:\\Jogo\\r" + std::to_string(i) + ".exe");
  // The forty names are the 5 files of the folder itself, then the 30 of b, which leaves room for
  // 5 of a: a100 to a104.
  const GameIndex index = index_of(pc, {game("steam:1", "Jogo", "C:\\Jogo")});
  EXPECT_TRUE(index.game_by_exe.contains("r4.exe"));
  EXPECT_TRUE(index.game_by_exe.contains("jogo029.exe"));
  EXPECT_TRUE(index.game_by_exe.contains("a104.exe"));
  EXPECT_FALSE(index.game_by_exe.contains("a105.exe"));
}

TEST(GameIndex, TheSetTakesFourHundredNamesPerFolder) {
  Pc pc = folder_of_exes("C:\\Enorme", 410);
  // The names that the profile table puts in the set do not use up the four hundred, so jogo399
  // still fits.
  const GameIndex index = index_of(pc, {game("steam:1", "Enorme", "C:\\Enorme")});
  EXPECT_TRUE(index.profile_exes.contains("jogo399.exe"));
  EXPECT_FALSE(index.profile_exes.contains("jogo400.exe"));
}

// Counts the folders listed; everything else goes to the PC.
class CountingFiles final : public platform::Files {
 public:
  // The wrapped files are held by reference, so the machine that owns them must outlive this
  // object.
  explicit CountingFiles(platform::Files& inner) : inner_(inner) {}
  std::vector<std::string> listed;

  platform::OsResult<platform::FileInfo> metadata(std::string_view p) override { return inner_.metadata(p); }
  platform::OsResult<platform::FileInfo> link_metadata(std::string_view p) override { return inner_.link_metadata(p); }
  platform::OsResult<std::vector<platform::DirEntry>> list(std::string_view dir) override {
    // Recorded before the call is passed on, so a folder that cannot be listed counts as well, and
    // one listed twice appears twice.
    listed.emplace_back(dir);
    return inner_.list(dir);
  }
  platform::OsResult<std::string> read(std::string_view p) override { return inner_.read(p); }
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

 private:
  platform::Files& inner_;
};

TEST(GameIndex, AWalkEndsOnceItsCapsAreReached) {
  // The game's folder holds far more executables than both caps, and sub-folders after them.
  Pc pc = folder_of_exes("C:\\Cheio", 450);
  pc.file("C:\\Cheio\\sub\\depois.exe").file("C:\\Cheio\\sub\\mais\\fundo.exe");
  auto machine = make_test_machine(pc.machine);
  CountingFiles files(machine->files());
  const GameIndex index = index_games(files, {game("steam:1", "Cheio", "C:\\Cheio")});
  // One listing fills both caps, since 450 names exceed 40 and 400, and the sub-folder is not
  // opened. It also shows that the map and the set share a walk: two walks would list the folder
  // twice.
  EXPECT_EQ(files.listed, std::vector<std::string>{"C:\\Cheio"});
  EXPECT_FALSE(index.profile_exes.contains("depois.exe"));
}

TEST(GameIndex, ADriveAsInstallFolderIsWalkedOnlyToItsCaps) {
  // An install folder that names a whole drive is walked like any other: five levels at most,
  // and no further once both caps are full.
  Pc pc = folder_of_exes("C:\\Windows\\System32", 450);
  for (int i = 0; i < 50; ++i) pc.file("C:\\Windows\\SysWOW64\\x" + std::to_string(i) + ".exe");
  auto machine = make_test_machine(pc.machine);
  CountingFiles files(machine->files());
  (void)index_games(files, {game("epic:x", "Drive", "C:\\")});
  // Four listings are enough whichever of the two large folders is walked first: the drive,
  // Windows, SysWOW64 and System32, whose 450 names fill both caps.
  EXPECT_LE(files.listed.size(), 4u);
}

TEST(GameIndex, LinksToFoldersAreEnteredAndCyclesEndAtTheDepthLimit) {
  Pc pc;
  pc.file("C:\\Jogo\\bin\\jogo.exe").file("D:\\Dados\\dados.exe");
  pc.machine["files"]["C:\\Jogo\\dados"] = {{"link_to", "D:\\Dados"}, {"reparse_tag", 0xA0000003u}};
  // This link points back to the install folder, so following it without a depth limit would not
  // end.
  pc.machine["files"]["C:\\Jogo\\bin\\volta"] = {{"link_to", "C:\\Jogo"}, {"reparse_tag", 0xA0000003u}};
  auto machine = make_test_machine(pc.machine);
  CountingFiles files(machine->files());
  const GameIndex index = index_games(files, {game("steam:1", "Jogo", "C:\\Jogo")});
  EXPECT_EQ(index.game_by_exe.at("dados.exe"), "Jogo");
  EXPECT_EQ(index.game_by_exe.at("jogo.exe"), "Jogo");
  // C:\Jogo, then each loop through "volta" goes two levels deeper, up to five.
  EXPECT_LE(files.listed.size(), 12u);
}

TEST(GameIndex, TheDefaultPc) {
  auto machine = make_test_machine(quorvel::testing::machine_file("default.json"));
  const GameIndex index = build_game_index(*machine, "https://covers.example");
  EXPECT_EQ(index.game_by_exe.at("cs2.exe"), "Counter-Strike 2");
  EXPECT_EQ(index.game_by_exe.at("hd-player.exe"), "Free Fire (BlueStacks)");
  EXPECT_EQ(index.game_by_exe.at("okami.exe"), "Ōkami HD");
  EXPECT_FALSE(index.game_by_exe.contains("larilauncher.exe"));
  EXPECT_FALSE(index.game_by_exe.contains("hd-multiinstancemanager.exe")) << "the emulator's folder is not mapped";
  // The set takes names from the emulator's folder even though the map does not.
  EXPECT_TRUE(index.profile_exes.contains("hd-multiinstancemanager.exe"));
  EXPECT_TRUE(index.profile_exes.contains("unitycrashhandler64.exe"));
}

}  // namespace
}  // namespace quorvel::gameopt
