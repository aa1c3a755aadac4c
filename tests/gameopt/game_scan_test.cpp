/*
 * Checks which installed games are found on a simulated PC, and with what details and in what
 * order. Steam games come from library manifests, Epic games from manifest files, and the
 * remaining titles from fixed rules that look at the registry, settings files and known folders.
 * One scan runs all of these sources, drops a fixed-rule entry when a store lists the same game,
 * and puts games with a profile first. The helpers write the manifests and folders, then build a
 * new machine from that description for each scan, so a test can change the PC and scan it again.
 */
#include "gameopt/game_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.hpp"
#include "gamecfg/game_folders.hpp"
#include "support/test_machine.hpp"
#include "support/test_pc.hpp"

namespace quorvel::gameopt {
namespace {

using nlohmann::json;
using quorvel::testing::make_test_machine;
using testing::fixture;
using testing::Pc;

// The scan puts this in front of the path of a Steam game's cover image.
constexpr const char* kOrigin = "https://covers.example";
const std::string kSteam = "C:\\Program Files (x86)\\Steam";
const std::string kSteamKey = "HKCU\\Software\\Valve\\Steam";
const std::string kManifests = "C:\\ProgramData\\Epic\\EpicGamesLauncher\\Data\\Manifests";

// Values go into the text without escaping, so a caller that wants one backslash in a value must
// pass two. `extra` lands inside the AppState block and has to be complete lines.
std::string acf(const std::string& app_id, const std::string& name, const std::string& install_dir,
                const std::string& extra = "") {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + app_id + "\"\n\t\"name\"\t\t\"" + name + "\"\n\t\"installdir\"\t\t\"" +
         install_dir + "\"\n" + extra + "}\n";
}

// A PC with Steam at its usual place and the given library folders file.
Pc steam_pc(const std::string& library_folders = "") {
  Pc pc;
  // The registry value is in lower case with forward slashes, unlike kSteam. That is why install
  // folders expected further down begin with c:\program files (x86)\steam while the files are
  // created under the other spelling.
  pc.value(kSteamKey, "SteamPath", "c:/program files (x86)/steam").file(kSteam + "\\steam.exe");
  // Without this file the Steam folder itself still counts as a library, which the tests with one
  // library rely on.
  if (!library_folders.empty()) pc.file(kSteam + "\\steamapps\\libraryfolders.vdf", library_folders);
  return pc;
}

// A Steam game in a library: its manifest and its folder with one file in it.
void steam_game(Pc& pc, const std::string& library, const std::string& manifest_name, const std::string& text,
                const std::string& install_dir) {
  pc.file(library + "\\steamapps\\" + manifest_name, text);
  // An empty folder name writes the manifest alone, which stands for a game whose files are gone
  // or whose folder another call creates.
  if (!install_dir.empty()) pc.file(library + "\\steamapps\\common\\" + install_dir + "\\game.exe");
}

// The machine lives only during the scan; the returned games are used after it is gone.
std::vector<GameInfo> scan(const Pc& pc) {
  auto machine = make_test_machine(pc.machine);
  return scan_games(*machine, kOrigin);
}

// Keeps the order of the scan, so comparing ids also checks the sorting.
std::vector<std::string> ids(const std::vector<GameInfo>& games) {
  std::vector<std::string> out;
  for (const GameInfo& g : games) out.push_back(g.id);
  return out;
}

using Ids = std::vector<std::string>;

TEST(SteamRoot, TheUsersPathFirstAndOnlyWhenItExists) {
  struct Row {
    const char* name;
    Pc pc;
    std::optional<std::string> root;
  };
  const std::string machine_key = "HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam";
  // The source is chosen first and its folder is looked for afterwards. A non-empty user value is
  // final: if its folder is missing the answer is no Steam, even with a good machine value. An
  // absent or empty user value lets the machine's value in.
  const Row rows[] = {
      {"forward slashes become backslashes", Pc().value(kSteamKey, "SteamPath", "c:/program files (x86)/steam").folder(kSteam + "\\"),
       "c:\\program files (x86)\\steam"},
      {"a missing user folder is not replaced by the machine's",
       Pc().value(kSteamKey, "SteamPath", "c:/steam").value(machine_key, "InstallPath", kSteam).folder(kSteam + "\\"),
       std::nullopt},
      {"without the user's value the machine's", Pc().value(machine_key, "InstallPath", kSteam).folder(kSteam + "\\"), kSteam},
      {"an empty user value counts as none",
       Pc().value(kSteamKey, "SteamPath", "").value(machine_key, "InstallPath", kSteam).folder(kSteam + "\\"), kSteam},
      {"a number is no path", Pc().value(kSteamKey, "SteamPath", json{{"dword", 1}}).folder(kSteam + "\\"), std::nullopt},
      {"no Steam", Pc(), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto machine = make_test_machine(row.pc.machine);
    EXPECT_EQ(gamecfg::steam_install_path(*machine), row.root);
  }
}

TEST(SteamScan, EveryLibraryOnceWithItsManifests) {
  Pc pc = steam_pc(fixture("libraryfolders.vdf"));
  steam_game(pc, kSteam, "appmanifest_730.acf", acf("730", "Counter-Strike 2", "Counter-Strike Global Offensive",
                                                       "\t\"SizeOnDisk\"\t\t\"+1024\"\n"),
             "Counter-Strike Global Offensive");
  // The manifest's file name matches in any letter case.
  steam_game(pc, kSteam, "APPMANIFEST_10.ACF", acf("10", "Counter-Strike", "Half-Life"), "Half-Life");
  // A name that goes on after .acf is read as well, so steam:20 is expected below. It passes no
  // folder of its own because it shares Half-Life with the game above.
  steam_game(pc, kSteam, "appmanifest_20.acf.bak", acf("20", "Team Fortress Classic", "Half-Life"), "");
  // The second library is written with a trailing backslash and the key "Path".
  steam_game(pc, "D:\\SteamLibrary", "appmanifest_570.acf", fixture("appmanifest_570.acf"), "dota 2 beta");
  const auto games = scan(pc);
  // Two groups, each by name: Counter-Strike 2 and Dota 2 have profiles, Counter-Strike and Team
  // Fortress Classic do not. Without the grouping, steam:10 would come first.
  EXPECT_EQ(ids(games), (Ids{"steam:730", "steam:570", "steam:10", "steam:20"}));

  const GameInfo& cs2 = games[0];
  EXPECT_EQ(cs2.name, "Counter-Strike 2");
  EXPECT_EQ(cs2.launcher, "steam");
  // The library part keeps the registry's spelling and the last part the manifest's.
  EXPECT_EQ(cs2.installDir, "c:\\program files (x86)\\steam\\steamapps\\common\\Counter-Strike Global Offensive");
  EXPECT_EQ(cs2.sizeBytes, 1024u);
  EXPECT_EQ(cs2.imageUrl, "https://covers.example/steam/apps/730/header.jpg");
  EXPECT_EQ(cs2.launchTarget, "steam://rungameid/730");
  EXPECT_TRUE(cs2.hasProfile);
  EXPECT_TRUE(cs2.canLaunch);

  const GameInfo& dota = games[1];
  EXPECT_EQ(dota.name, "Dota 2") << "the top-level name, not the depot's";
  EXPECT_EQ(dota.installDir, "D:\\SteamLibrary\\steamapps\\common\\dota 2 beta");
  // More than 32 bits can hold, so a narrower size anywhere on the way would change this number.
  EXPECT_EQ(dota.sizeBytes, 42123987424u);
  // A manifest without SizeOnDisk gives no size, which is distinct from a size of zero.
  EXPECT_EQ(games[2].sizeBytes, std::nullopt);
}

TEST(SteamScan, TheFormatBefore2021NamesNoPathSoOnlyTheRootIsRead) {
  Pc pc = steam_pc(fixture("libraryfolders_old.vdf"));
  steam_game(pc, kSteam, "appmanifest_730.acf", acf("730", "Counter-Strike 2", "cs"), "cs");
  // This game is complete and would be listed if its library were read, so its absence shows that
  // the old format gave no path.
  steam_game(pc, "D:\\SteamLibrary", "appmanifest_570.acf", fixture("appmanifest_570.acf"), "dota 2 beta");
  EXPECT_EQ(ids(scan(pc)), Ids{"steam:730"});
}

TEST(SteamScan, ManifestsThatGiveNoGame) {
  struct Row {
    const char* name;
    std::string text;
    std::string folder;  // created inside steamapps\common when not empty
  };
  // Most rows create the folder they name, so the manifest's content alone must rule the game out.
  // The install folder has to be a single plain name: a drive, dots with or without blanks, and a
  // separator are refused. In "a/../.." the first part exists, which shows that the check does not
  // depend on the path failing to resolve.
  const Row rows[] = {
      {"no appid", "\"AppState\"\n{\n\t\"name\"\t\t\"X\"\n\t\"installdir\"\t\t\"X\"\n}\n", "X"},
      {"no name", "\"AppState\"\n{\n\t\"appid\"\t\t\"1\"\n\t\"installdir\"\t\t\"X\"\n}\n", "X"},
      {"no installdir", "\"AppState\"\n{\n\t\"appid\"\t\t\"1\"\n\t\"name\"\t\t\"X\"\n}\n", "X"},
      {"a truncated manifest", fixture("appmanifest_truncated.acf"), "Rust"},
      {"a Steam runtime by app id", acf("228980", "Steamworks Common Redistributables", "X"), "X"},
      {"a Proton version", acf("2805730", "Proton 9.0", "Proton 9.0"), "Proton 9.0"},
      {"a Steam Linux Runtime", acf("1628350", "Steam Linux Runtime 3.0 (sniper)", "X"), "X"},
      {"Steamworks Common in a name", acf("5", "Outros Steamworks Common Redistributables", "X"), "X"},
      {"the install folder is missing", acf("730", "Counter-Strike 2", "Counter-Strike Global Offensive"), ""},
      {"an app id that is not digits", fixture("appmanifest_bad_appid.acf"), "Counter-Strike Global Offensive"},
      {"an empty app id", acf("", "X", "X"), "X"},
      {"an installdir that climbs out of the library", fixture("appmanifest_escape_dir.acf"), ""},
      {"an installdir naming a whole drive", acf("730", "Counter-Strike 2", "C:\\\\"), ""},
      {"an installdir of dots", acf("730", "Counter-Strike 2", ".."), ""},
      {"an installdir of dots and blanks", acf("730", "Counter-Strike 2", ". ."), ""},
      {"an installdir with a separator", acf("730", "Counter-Strike 2", "a/../.."), "a"},
      {"a manifest that is not UTF-8", acf("730", "Counter-Strike \xff", "X"), "X"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Pc pc = steam_pc();
    // The file name always carries the number 1. The row without an appid shows that this number
    // does not stand in for a missing one.
    steam_game(pc, kSteam, "appmanifest_1.acf", row.text, row.folder);
    EXPECT_EQ(ids(scan(pc)), Ids{});
  }
  // A folder whose name fits the manifest pattern must be skipped without disturbing the scan.
  Pc folder_named_like_a_manifest = steam_pc();
  folder_named_like_a_manifest.folder(kSteam + "\\steamapps\\appmanifest_1.acf\\").folder(kSteam + "\\steamapps\\common\\X\\");
  EXPECT_EQ(ids(scan(folder_named_like_a_manifest)), Ids{});
}

TEST(SteamScan, KeysIgnoreCaseAndTheFirstOfTwoWins) {
  Pc pc = steam_pc();
  // "NAME" and "name" are the same key once case is ignored, so the later line is a duplicate and
  // its value is dropped.
  steam_game(pc, kSteam, "appmanifest_1.acf",
             "\"AppState\"\n{\n\t\"AppID\"\t\t\"730\"\n\t\"NAME\"\t\t\"Counter-Strike 2\"\n\t\"InstallDir\"\t\t\"cs2\"\n"
             "\t\"name\"\t\t\"Outro nome\"\n}\n",
             "cs2");
  const auto games = scan(pc);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].name, "Counter-Strike 2");
}

TEST(SteamScan, AnAppInTwoLibrariesComesFromTheFirst) {
  // The list names just the second library. The Steam folder is still read, and before it, which
  // decides which copy wins in both halves of this test. The path has doubled backslashes because
  // the format escapes them.
  const std::string folders = "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\Lib\"\n\t}\n}\n";
  Pc both = steam_pc(folders);
  steam_game(both, kSteam, "appmanifest_730.acf", acf("730", "Counter-Strike 2", "cs"), "cs");
  steam_game(both, "D:\\Lib", "appmanifest_730.acf", acf("730", "Counter-Strike 2 (D)", "cs"), "cs");
  const auto games = scan(both);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].name, "Counter-Strike 2");

  Pc first_missing = steam_pc(folders);
  steam_game(first_missing, kSteam, "appmanifest_730.acf", acf("730", "Counter-Strike 2", "cs"), "");
  // The copy on D: is complete and has its folder, so nothing but the repeated app id can keep it
  // out.
  steam_game(first_missing, "D:\\Lib", "appmanifest_730.acf", acf("730", "Counter-Strike 2 (D)", "cs"), "cs");
  EXPECT_EQ(ids(scan(first_missing)), Ids{}) << "the app id is taken before its folder is looked for";
}

TEST(SteamScan, SizeOnDisk) {
  struct Row {
    const char* text;
    std::optional<std::uint64_t> size;
  };
  // One leading plus is accepted, then digits alone. The largest 64-bit value,
  // 18446744073709551615, still parses; one more overflows and gives no size instead of wrapping
  // to zero. The empty text and a lone plus have no digits and give none either.
  const Row rows[] = {
      {"1024", 1024u},       {"+1024", 1024u},  {"0", 0u},  {"18446744073709551615", UINT64_MAX},
      {"-1", std::nullopt},  {"1 024", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
      {"++1", std::nullopt}, {"18446744073709551616", std::nullopt}, {"1e3", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parse_size_on_disk(row.text), row.size);
  }
}

TEST(EpicScan, GameManifestsWithAnExistingFolder) {
  Pc pc;
  // The Fortnite manifest is present under four file names and must still give one game. The last
  // three files create the install folders, including the engine's, so the engine's manifest is
  // not dropped for want of a folder. G7.item is well formed, but its folder does not exist.
  pc.file(kManifests + "\\A1.item", fixture("fortnite.item"))
      .file(kManifests + "\\B2.item", fixture("rocketleague_bom.item"))
      .file(kManifests + "\\C3.item", fixture("engine_not_a_game.item"))
      .file(kManifests + "\\D4.item", fixture("truncated.item"))
      .file(kManifests + "\\E5.ITEM", fixture("fortnite.item"))
      .file(kManifests + "\\F6.item.bak", fixture("fortnite.item"))
      .file(kManifests + "\\.item", fixture("fortnite.item"))
      .file(kManifests + "\\G7.item",
            R"({"AppCategories":["games"],"InstallLocation":"C:\\Sumiu","AppName":"Gone","DisplayName":"Sumiu"})")
      .file("C:\\Program Files\\Epic Games\\Fortnite\\FortniteLauncher.exe")
      .file("C:\\Program Files\\Epic Games\\rocketleague\\RocketLeague.exe")
      .file("C:\\Program Files\\Epic Games\\UE_5.4\\x.txt");
  const auto games = scan(pc);
  EXPECT_EQ(ids(games), (Ids{"epic:Fortnite", "epic:Sugar"}));
  EXPECT_EQ(games[0].launcher, "epic");
  EXPECT_EQ(games[0].installDir, "C:\\Program Files\\Epic Games\\Fortnite");
  EXPECT_EQ(games[0].sizeBytes, 104526118912u);
  // Epic games carry no cover address, while Steam ones get theirs from the app id.
  EXPECT_EQ(games[0].imageUrl, std::nullopt);
  EXPECT_TRUE(games[0].canLaunch);
  EXPECT_TRUE(games[1].hasProfile) << "AppName Sugar is Rocket League's";

  // The manifests remain on the PC and only the variable that leads to them is removed, so the
  // scan must not fall back to a fixed path.
  pc.env("PROGRAMDATA", nullptr);
  EXPECT_EQ(ids(scan(pc)), Ids{}) << "without PROGRAMDATA there is no manifest folder";
}

TEST(RiotInstallPath, TheProductsSettingsLine) {
  struct Row {
    const char* name;
    std::string text;
    std::optional<std::string> path;
  };
  // The line is split at its first colon, so the drive's colon and the one in "E:/Riot: Games"
  // stay in the value. Blanks and the carriage return around the value go first, then the quotes,
  // which are optional, and slashes become backslashes.
  const Row rows[] = {
      {"quoted with forward slashes", "product_install_full_path: \"C:/Riot Games/VALORANT/live\"\n",
       "C:\\Riot Games\\VALORANT\\live"},
      {"blanks around the name and the value", "  product_install_full_path  :   D:/Jogos/VALORANT  \r\n",
       "D:\\Jogos\\VALORANT"},
      {"the first colon splits", "product_install_full_path: \"E:/Riot: Games\"\n", "E:\\Riot: Games"},
      {"the first matching line wins",
       "product_install_root: \"C:/x\"\nproduct_install_full_path: \"C:/a\"\nproduct_install_full_path: \"C:/b\"\n", "C:\\a"},
      {"no such line", "product_install_root: \"C:/Riot Games\"\n", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto machine = make_test_machine(
        Pc().file("C:\\ProgramData\\Riot Games\\Metadata\\valorant.live\\valorant.live.product_settings.yaml", row.text).machine);
    EXPECT_EQ(riot_install_path(*machine, "valorant.live"), row.path);
  }
  // A PC without the settings file gives no path, the same answer as a file without the line.
  auto no_file = make_test_machine(Pc().machine);
  EXPECT_EQ(riot_install_path(*no_file, "valorant.live"), std::nullopt);
}

TEST(FindUninstallEntry, TheProductCodeInsideTheUninstallCommand) {
  const std::string native = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const std::string wow = "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const std::string user = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  struct Row {
    const char* name;
    Pc pc;
    std::optional<std::string> location;
  };
  // The code is searched for anywhere in the command, so "auks" also matches "auks_beta". In the
  // row about root order the native key is named Z and the 32-bit one A, which proves that the
  // roots are searched one after the other and not merged by key name. A match lacking a location
  // is passed over, while an empty location is returned as it is, so callers must handle an empty
  // path.
  const Row rows[] = {
      {"a longer code holds the code", Pc().value(wow + "Call of Duty Beta", "UninstallString", "x.exe --uid=auks_beta")
                                           .value(wow + "Call of Duty Beta", "InstallLocation", "D:\\CoD Beta"),
       "D:\\CoD Beta"},
      {"a match without a location does not stop the search",
       Pc().value(native + "A", "UninstallString", "--uid=auks")
           .value(wow + "B", "UninstallString", "--uid=auks")
           .value(wow + "B", "InstallLocation", "D:\\Jogos\\CoD"),
       "D:\\Jogos\\CoD"},
      {"the native root before the 32-bit one",
       Pc().value(native + "Z", "UninstallString", "--uid=auks")
           .value(native + "Z", "InstallLocation", "C:\\Nativo")
           .value(wow + "A", "UninstallString", "--uid=auks")
           .value(wow + "A", "InstallLocation", "C:\\32"),
       "C:\\Nativo"},
      {"the user's root last", Pc().value(user + "CoD", "UninstallString", "--uid=auks").value(user + "CoD", "InstallLocation", "E:\\CoD"),
       "E:\\CoD"},
      {"the code is case-sensitive", Pc().value(wow + "CoD", "UninstallString", "--uid=AUKS").value(wow + "CoD", "InstallLocation", "D:\\x"),
       std::nullopt},
      {"the location as stored, even empty",
       Pc().value(wow + "CoD", "UninstallString", "--uid=auks").value(wow + "CoD", "InstallLocation", ""), ""},
      {"nothing installed", Pc(), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto machine = make_test_machine(row.pc.machine);
    // An empty string and no value are different results here, and the comparison keeps them
    // apart.
    EXPECT_EQ(find_uninstall_entry(machine->registry(), "auks"), row.location);
  }
}

TEST(FixedRules, EachTitlesFolderAndMarker) {
  const std::string local = "C:\\Users\\Jogador\\AppData\\Local";
  // The same title can be registered under the 32-bit or the native root; the rows use both to
  // show that a blank location in each leads on to the default folder.
  const std::string tarkov_wow = "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EscapeFromTarkov";
  const std::string tarkov_native = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EscapeFromTarkov";
  struct Row {
    const char* name;
    Pc pc;
    std::vector<std::string> found;  // "id|name|launcher|installDir"
  };
  // Each rule picks a folder and then wants proof that the game is there: the folder itself, or a
  // marker such as options.txt, bf6.exe or dnplayer.exe. Where the registry or a settings file
  // names a folder, a failed proof ends the search, and the default is tried only when no folder
  // was named. The emulator rows are different: their proof is bluestacks.conf under ProgramData,
  // so the install folder they report need not exist on this PC.
  const Row rows[] = {
      {"VALORANT where Riot says",
       Pc().file("C:\\ProgramData\\Riot Games\\Metadata\\valorant.live\\valorant.live.product_settings.yaml",
                 "product_install_full_path: \"D:/Riot/VALORANT/live\"\n")
           .folder("D:\\Riot\\VALORANT\\live\\"),
       {"quorvel:valorant|VALORANT|riot|D:\\Riot\\VALORANT\\live"}},
      {"VALORANT in its default folder", Pc().folder("C:\\Riot Games\\VALORANT\\live\\"),
       {"quorvel:valorant|VALORANT|riot|C:\\Riot Games\\VALORANT\\live"}},
      {"a Riot path that does not exist is not replaced by the default",
       Pc().file("C:\\ProgramData\\Riot Games\\Metadata\\valorant.live\\valorant.live.product_settings.yaml",
                 "product_install_full_path: \"D:/Sumiu\"\n")
           .folder("C:\\Riot Games\\VALORANT\\live\\"),
       {}},
      {"League in its default folder", Pc().folder("C:\\Riot Games\\League of Legends\\"),
       {"quorvel:league|League of Legends|riot|C:\\Riot Games\\League of Legends"}},
      {"Call of Duty and Overwatch from Battle.net",
       Pc().value("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Call of Duty", "UninstallString",
                  "\"C:\\ProgramData\\Battle.net\\Agent\\Blizzard Uninstaller.exe\" --lang=ptBR --uid=auks")
           .value("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Call of Duty", "InstallLocation", "D:\\CoD")
           .value("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Overwatch", "UninstallString", "--uid=prometheus")
           .value("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Overwatch", "InstallLocation", "D:\\Sumiu")
           .folder("D:\\CoD\\"),
       {"quorvel:cod|Call of Duty|battlenet|D:\\CoD"}},
      {"Rainbow Six from Ubisoft's registry",
       Pc().value("HKLM\\SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\635", "InstallDir", "C:/Ubisoft/R6/")
           .folder("C:\\Ubisoft\\R6\\"),
       {"quorvel:r6|Rainbow Six Siege X|ubisoft|C:\\Ubisoft\\R6\\"}},
      {"Minecraft needs its options file", Pc().folder("C:\\Users\\Jogador\\AppData\\Roaming\\.minecraft\\"), {}},
      {"Minecraft with its options file", Pc().file("C:\\Users\\Jogador\\AppData\\Roaming\\.minecraft\\options.txt"),
       {"quorvel:minecraft|Minecraft: Java Edition|other|C:\\Users\\Jogador\\AppData\\Roaming\\.minecraft"}},
      {"Roblox, FiveM and Warframe under LOCALAPPDATA",
       Pc().folder(local + "\\Roblox\\Versions\\").file(local + "\\FiveM\\FiveM.exe").folder(local + "\\Warframe\\Downloaded\\Public\\"),
       {"quorvel:roblox|Roblox|other|" + local + "\\Roblox\\Versions", "quorvel:fivem|FiveM|other|" + local + "\\FiveM",
        "quorvel:warframe|Warframe|other|" + local + "\\Warframe\\Downloaded\\Public"}},
      {"no LOCALAPPDATA, no Roblox", Pc().folder(local + "\\Roblox\\Versions\\").env("LOCALAPPDATA", nullptr), {}},
      {"Battlefield 6 from EA's registry",
       Pc().value("HKLM\\SOFTWARE\\EA Games\\Battlefield 6", "Install Dir", "E:\\BF6").file("E:\\BF6\\bf6.exe"),
       {"quorvel:bf6|Battlefield 6|ea|E:\\BF6"}},
      {"a registered Battlefield folder without the game is not replaced",
       Pc().value("HKLM\\SOFTWARE\\EA Games\\Battlefield 6", "Install Dir", "E:\\BF6")
           .file("C:\\Program Files\\EA Games\\Battlefield 6\\bf6.exe"),
       {}},
      {"Battlefield 6 in Program Files", Pc().file("C:\\Program Files\\EA Games\\Battlefield 6\\bf6.exe"),
       {"quorvel:bf6|Battlefield 6|ea|C:\\Program Files\\EA Games\\Battlefield 6"}},
      {"a Tarkov location of blanks falls through to the default",
       Pc().value(tarkov_wow, "InstallLocation", "   ").value(tarkov_native, "InstallLocation", " \t").file(
           "C:\\Battlestate Games\\EFT\\EscapeFromTarkov.exe"),
       {"quorvel:tarkov|Escape from Tarkov|other|C:\\Battlestate Games\\EFT"}},
      {"a Tarkov location trimmed",
       Pc().value(tarkov_native, "InstallLocation", " D:\\EFT ").file("D:\\EFT\\EscapeFromTarkov.exe"),
       {"quorvel:tarkov|Escape from Tarkov|other|D:\\EFT"}},
      {"BlueStacks before MSI App Player",
       Pc().file("C:\\ProgramData\\BlueStacks_nxt\\bluestacks.conf").file("C:\\ProgramData\\BlueStacks_msi5\\bluestacks.conf"),
       {"quorvel:freefire_bs|Free Fire (BlueStacks)|emulator|C:\\Program Files\\BlueStacks_nxt"}},
      {"MSI App Player alone, its folder from the registry as stored",
       Pc().file("C:\\ProgramData\\BlueStacks_msi5\\bluestacks.conf")
           .value("HKLM\\SOFTWARE\\BlueStacks_msi5", "InstallDir", "D:\\MSI\\Player\\"),
       {"quorvel:freefire_bs|Free Fire (MSI App Player)|emulator|D:\\MSI\\Player\\"}},
      {"LDPlayer 9 before 14",
       Pc().file("C:\\LDPlayer\\LDPlayer9\\dnplayer.exe").file("C:\\LDPlayer\\LDPlayer14\\dnplayer.exe"),
       {"quorvel:freefire_ld|Free Fire (LDPlayer)|emulator|C:\\LDPlayer\\LDPlayer9"}},
      {"LDPlayer 14 when 9 lacks the player",
       Pc().folder("C:\\LDPlayer\\LDPlayer9\\").file("C:\\LDPlayer\\LDPlayer14\\dnplayer.exe"),
       {"quorvel:freefire_ld|Free Fire (LDPlayer)|emulator|C:\\LDPlayer\\LDPlayer14"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> found;
    // The whole scan runs, not one rule, so an unexpected entry from any other rule or store fails
    // the row.
    for (const GameInfo& g : scan(row.pc)) {
      EXPECT_TRUE(g.hasProfile);
      // Fixed-rule games have no store address, so they cannot be started from the list.
      EXPECT_FALSE(g.canLaunch);
      EXPECT_EQ(g.sizeBytes, std::nullopt);
      EXPECT_EQ(g.imageUrl, std::nullopt);
      found.push_back(g.id + "|" + g.name + "|" + g.launcher + "|" + g.installDir);
    }
    std::vector<std::string> expected = row.found;
    // Order is not the subject here. Both lists are sorted so that a row may name its games in any
    // order.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
  }
}

TEST(ScanMerge, AStoreEntryOfTheSameGameRemovesTheFixedRulesOne) {
  Pc pc = steam_pc();
  // Call of Duty owned on Steam (its app id is the profile's) and installed through Battle.net.
  steam_game(pc, kSteam, "appmanifest_1938090.acf", acf("1938090", "Call of Duty®", "Call of Duty HQ"), "Call of Duty HQ");
  // This installation would be listed as quorvel:cod by itself, since its folder exists. The Steam
  // entry with the same profile removes it, although the two names differ by the ® sign.
  pc.value("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Call of Duty", "UninstallString", "--uid=auks")
      .value("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Call of Duty", "InstallLocation", "D:\\CoD")
      .folder("D:\\CoD\\");
  // A store game named like a fixed rule, ignoring ASCII case.
  steam_game(pc, kSteam, "appmanifest_5.acf", acf("5", "roblox", "Roblox"), "Roblox");
  pc.folder("C:\\Users\\Jogador\\AppData\\Local\\Roblox\\Versions\\");
  // A fixed-rule title that no store lists stays.
  pc.file("C:\\ProgramData\\BlueStacks_nxt\\bluestacks.conf").file("C:\\ProgramData\\BlueStacks_msi5\\bluestacks.conf");
  // Both emulators are present but give one entry, and it stays because no store game shares its
  // profile. The names order the result: call of duty, free fire, roblox.
  EXPECT_EQ(ids(scan(pc)), (Ids{"steam:1938090", "quorvel:freefire_bs", "steam:5"}));
}

TEST(ScanOrder, ProfilesFirstThenByLowerCasedName) {
  Pc pc = steam_pc();
  steam_game(pc, kSteam, "appmanifest_1.acf", acf("1", "b", "b"), "b");
  steam_game(pc, kSteam, "appmanifest_2.acf", acf("2", "A", "A"), "A");
  // The name "c" matches no profile key, so this game has its profile through the app id alone and
  // must come first in spite of its name.
  steam_game(pc, kSteam, "appmanifest_730.acf", acf("730", "c", "c"), "c");
  steam_game(pc, kSteam, "appmanifest_3.acf", acf("3", "Ōkami HD", "Okami"), "Okami");
  steam_game(pc, kSteam, "appmanifest_4.acf", acf("4", "Zelda", "Zelda"), "Zelda");
  steam_game(pc, kSteam, "appmanifest_5.acf", acf("5", "Éter", "Eter"), "Eter");
  steam_game(pc, kSteam, "appmanifest_6.acf", acf("6", "ab", "ab"), "ab");
  // Equal names keep the scan's order: Steam before Epic.
  pc.file(kManifests + "\\x.item", R"({"AppCategories":["games"],"InstallLocation":"C:\\E","AppName":"b","DisplayName":"B"})")
      .folder("C:\\E\\");
  const auto games = scan(pc);
  // After the profile game the lower-cased names are a, ab, b, b, zelda, éter, ōkami hd. Letters
  // outside ASCII sort after z, and among themselves by code point, not as a dictionary would
  // place them; comparing without lower-casing would put Zelda before ab.
  EXPECT_EQ(ids(games), (Ids{"steam:730", "steam:2", "steam:6", "steam:1", "epic:b", "steam:4", "steam:5", "steam:3"}));
}

TEST(ScanDefaultPc, TheLibraryOfTheSimulatedDesktop) {
  auto machine = make_test_machine(quorvel::testing::machine_file("default.json"));
  const auto games = scan_games(*machine, kOrigin);
  std::vector<std::string> rows;
  for (const GameInfo& g : games) {
    // A launch address is added only for games that can be launched, so a fixed-rule title shows
    // its id and the profile mark and nothing more.
    rows.push_back(g.id + (g.hasProfile ? " profile" : "") + (g.canLaunch ? " " + g.launchTarget : ""));
  }
  // The order is by name and not by id, which is why steam:1172470, Apex, leads the list. The last
  // three entries have no profile and start their own alphabetical run. In the Epic addresses %3A
  // is an encoded colon: it joins three parts, the last of which is the app name that also appears
  // in the id.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "steam:1172470 profile steam://rungameid/1172470",
                      "quorvel:cod profile",
                      "steam:730 profile steam://rungameid/730",
                      "steam:570 profile steam://rungameid/570",
                      "quorvel:fivem profile",
                      "epic:Fortnite profile com.epicgames.launcher://apps/fn%3A4fe75bbc5a674f4f9b356b5c90567da5%3AFortnite"
                      "?action=launch&silent=true",
                      "quorvel:freefire_bs profile",
                      "steam:271590 profile steam://rungameid/271590",
                      "quorvel:league profile",
                      "quorvel:minecraft profile",
                      "quorvel:roblox profile",
                      "epic:Sugar profile com.epicgames.launcher://apps/9773aa1aa54f4f7b80e44bef04986cea"
                      "%3A530145df28a24424923f5828cc9031a1%3ASugar?action=launch&silent=true",
                      "quorvel:valorant profile",
                      "steam:1086940 steam://rungameid/1086940",
                      "steam:367520 steam://rungameid/367520",
                      "steam:587620 steam://rungameid/587620",
                  }));
}

}  // namespace
}  // namespace quorvel::gameopt
