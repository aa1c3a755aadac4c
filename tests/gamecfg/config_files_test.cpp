/*
 * Runs the functions that locate, match and compare games' settings files against simulated PCs
 * described in JSON. with_files builds the description, and make_test_machine or TestPc turns it
 * into the PC handed to the function under test. The tests follow the data: a path template
 * becomes real paths, a profile's templates become matches, and the matches are read for the frame
 * cap or compared with the wanted values after placeholders are filled from the hardware facts.
 * Rows compare whole results, so order and spelling of the paths count as much as their presence.
 */
#include "gamecfg/config_files.hpp"

#include <gtest/gtest.h>

#include "gamecfg/placeholders.hpp"
#include "support/test_machine.hpp"
#include "support/test_pc.hpp"

namespace quorvel::gamecfg {
namespace {

using nlohmann::json;
using Paths = std::vector<std::string>;

// Spelled differently from the registry value used below, which is lower case with forward
// slashes. Expected paths start with the registry's spelling turned to backslashes, so a result
// that begins with this constant would fail.
const std::string kSteam = "C:\\Program Files (x86)\\Steam";
// Rows that give no environment still expect %APPDATA%, %LOCALAPPDATA% and the default Documents
// under this folder, so it has to stay equal to the user profile of the simulated machine.
const std::string kProfile = "C:\\Users\\Jogador";
const std::string kShellFolders = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const std::string kCs2Video = R"(%STEAM%\userdata\*\730\local\cfg\cs2_video.txt)";

// Both C and D are present because several rows put Steam, the game or Saved Games on D. The
// defaults are json::object() since a default-constructed json would be null, not an empty object.
json with_files(const json& files, const json& registry = json::object(), const json& env = json::object()) {
  return {{"drives", {"C", "D"}}, {"files", files}, {"registry", registry}, {"env", env}};
}

// Gives a reference into the table behind game_profiles(), so that table has to outlive the
// caller's use of it. An unknown id throws runtime_error and an index past the profile's files
// throws out_of_range, which fails the test at once.
const ProfileFile& profile_file(std::string_view id, std::size_t index) {
  for (const GameProfile& p : game_profiles()) {
    if (p.id == id) return p.files.at(index);
  }
  throw std::runtime_error("no profile");
}

// A template yields the existing files it names, and an empty list, not an error, when a macro
// can't be resolved or nothing is there.
TEST(ExpandPathTemplate, MacrosStarsAndExistingFiles) {
  const json steam = {{"HKCU\\Software\\Valve\\Steam", {{"SteamPath", "c:/program files (x86)/steam"}}}};
  struct Row {
    const char* name;
    json machine;
    std::string path_template;
    // Compared element by element, so the order of the matches is part of the expectation.
    Paths found;
  };
  // In the first row %STEAM% becomes c:\program files (x86)\steam and the star tries 111 and 222;
  // only 111 remains, because 222 has the folder but not the file. In the second, a comes before
  // B, so the listing order ignores letter case, unlike a plain byte comparison. The Documents row
  // has a file in both candidate folders and expects only the one the shell folder value points
  // to, after %USERPROFILE% inside that value is expanded too.
  const Row rows[] = {
      {"one of two Steam users holds the file",
       with_files({{kSteam + "\\userdata\\111\\730\\local\\cfg\\cs2_video.txt", "x"},
                   {kSteam + "\\userdata\\222\\730\\local\\cfg\\", {{"dir", true}}}},
                  steam),
       kCs2Video, {"c:\\program files (x86)\\steam\\userdata\\111\\730\\local\\cfg\\cs2_video.txt"}},
      {"every match, in listing order",
       with_files({{kSteam + "\\userdata\\B\\730\\local\\cfg\\cs2_video.txt", "x"},
                   {kSteam + "\\userdata\\a\\730\\local\\cfg\\cs2_video.txt", "x"}},
                  steam),
       kCs2Video,
       {"c:\\program files (x86)\\steam\\userdata\\a\\730\\local\\cfg\\cs2_video.txt",
        "c:\\program files (x86)\\steam\\userdata\\B\\730\\local\\cfg\\cs2_video.txt"}},
      {"Steam not installed", with_files({{kSteam + "\\userdata\\111\\730\\local\\cfg\\cs2_video.txt", "x"}}), kCs2Video, {}},
      {"a star that meets a file is not followed", with_files({{kSteam + "\\userdata\\111", "a file"}}, steam), kCs2Video, {}},
      {"a link to a folder is followed",
       with_files({{"D:\\Steam\\730\\local\\cfg\\cs2_video.txt", "x"},
                   {kSteam + "\\userdata\\333", {{"link_to", "D:\\Steam"}, {"reparse_tag", 0xA000000Cu}}}},
                  steam),
       kCs2Video, {"c:\\program files (x86)\\steam\\userdata\\333\\730\\local\\cfg\\cs2_video.txt"}},
      {"Documents from the user's shell folder",
       with_files({{kProfile + "\\OneDrive\\Documentos\\Rockstar Games\\GTA V\\settings.xml", "x"},
                   {kProfile + "\\Documents\\Rockstar Games\\GTA V\\settings.xml", "x"}},
                  {{kShellFolders, {{"Personal", {{"expand_sz", "%USERPROFILE%\\OneDrive\\Documentos"}}}}}}),
       R"(%DOCUMENTS%\Rockstar Games\GTA V\settings.xml)", {kProfile + "\\OneDrive\\Documentos\\Rockstar Games\\GTA V\\settings.xml"}},
      {"Documents in the profile without the value",
       with_files({{kProfile + "\\Documents\\Rockstar Games\\GTA V\\settings.xml", "x"}}),
       R"(%DOCUMENTS%\Rockstar Games\GTA V\settings.xml)", {kProfile + "\\Documents\\Rockstar Games\\GTA V\\settings.xml"}},
      {"Saved Games by its folder id",
       with_files({{"D:\\Salvos\\Respawn\\Apex\\local\\videoconfig.txt", "x"}},
                  {{kShellFolders, {{"{4C5C32FF-BB9D-43b0-B5B4-2D72E54EAAA4}", "D:\\Salvos"}}}}),
       R"(%SAVEDGAMES%\Respawn\Apex\local\videoconfig.txt)", {"D:\\Salvos\\Respawn\\Apex\\local\\videoconfig.txt"}},
      {"the game's own folder", with_files({{"D:\\Jogo\\cfg\\a.ini", "x"}}), R"(%INSTALL%\cfg\a.ini)", {"D:\\Jogo\\cfg\\a.ini"}},
      {"forward slashes separate too", with_files({{kProfile + "\\AppData\\Roaming\\.minecraft\\options.txt", "x"}}),
       "%APPDATA%/.minecraft/options.txt", {kProfile + "\\AppData\\Roaming\\.minecraft\\options.txt"}},
      {"a folder is not a file", with_files({{kProfile + "\\AppData\\Local\\Roblox\\", {{"dir", true}}}}),
       R"(%LOCALAPPDATA%\Roblox)", {}},
      {"an unknown macro stays and matches nothing", with_files({{"C:\\x.txt", "x"}}), R"(%OUTRA%\x.txt)", {}},
      {"an unset variable stays",
       with_files({{kProfile + "\\AppData\\Local\\a.txt", "x"}}, json::object(), {{"LOCALAPPDATA", nullptr}}),
       R"(%LOCALAPPDATA%\a.txt)", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pc = quorvel::testing::make_test_machine(row.machine);
    // The install folder goes to every row, but only the %INSTALL% row has a template that uses
    // it.
    EXPECT_EQ(expand_path_template(*pc, row.path_template, "D:\\Jogo"), row.found);
  }
}

// Matching looks at the path's text rather than at the disk, which lets it judge a file that has
// been deleted or not yet created.
TEST(PathMatchesTemplate, AnyFileTheTemplateCanNameExistingOrNot) {
  const json steam = {{"HKCU\\Software\\Valve\\Steam", {{"SteamPath", "c:/program files (x86)/steam"}}}};
  // Only the Steam folder exists here. The rows that expect true name files this machine doesn't
  // have, which shows that existence plays no part.
  testing::TestPc pc(with_files({{kSteam + "\\", {{"dir", true}}}}, steam));
  struct Row {
    const char* name;
    std::string path;
    bool matches;
  };
  const Row rows[] = {
      {"a user folder that does not exist yet", kSteam + "\\userdata\\999\\730\\local\\cfg\\cs2_video.txt", true},
      {"letter case and separators", "C:/PROGRAM FILES (X86)/steam/USERDATA/1/730/local/cfg/CS2_VIDEO.TXT", true},
      {"a doubled separator", kSteam + "\\userdata\\\\1\\730\\local\\cfg\\cs2_video.txt", true},
      {"another file of the folder", kSteam + "\\userdata\\1\\730\\local\\cfg\\config.cfg", false},
      {"one folder deeper", kSteam + "\\userdata\\1\\x\\730\\local\\cfg\\cs2_video.txt", false},
      {"a star never stands for a step out", kSteam + "\\userdata\\..\\730\\local\\cfg\\cs2_video.txt", false},
      {"nor for here", kSteam + "\\userdata\\.\\730\\local\\cfg\\cs2_video.txt", false},
      {"a verbatim path", "\\\\?\\" + kSteam + "\\userdata\\1\\730\\local\\cfg\\cs2_video.txt", false},
      {"another drive", "D:\\Program Files (x86)\\Steam\\userdata\\1\\730\\local\\cfg\\cs2_video.txt", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(path_matches_template(*pc, kCs2Video, "", r.path), r.matches);
  }
  testing::TestPc no_steam(with_files(json::object()));
  // The path is the template's own text with 1 in place of the star, so a plain text comparison
  // would accept it.
  EXPECT_FALSE(path_matches_template(*no_steam, kCs2Video, "", "%STEAM%\\userdata\\1\\730\\local\\cfg\\cs2_video.txt"))
      << "an unresolved macro matches only itself, never the path a state file gives";
}

// Where a file named under earlier folders is now: the template under today's folders, each "*"
// taking the name it had.
TEST(PathWithFolders, TheSameFileUnderTodaysFolders) {
  const std::string tmpl = R"(%DOCUMENTS%\My Games\Rainbow Six - Siege\*\GameSettings.ini)";
  // The folders in force when the path was recorded. They serve to take the path apart, and the
  // row's now map serves to put it together again.
  const PathMacros earlier = {{"DOCUMENTS", "C:\\Users\\Jogador\\Documents"}};
  struct Row {
    const char* name;
    PathMacros now;
    std::string path;
    // Empty when the path doesn't fit the template under the earlier folders, or when a macro has
    // no value today.
    std::optional<std::string> moved;
  };
  const Row rows[] = {
      {"Documents moved into OneDrive", {{"DOCUMENTS", "C:\\Users\\Jogador\\OneDrive\\Documents"}},
       "C:\\Users\\Jogador\\Documents\\My Games\\Rainbow Six - Siege\\ab12\\GameSettings.ini",
       "C:\\Users\\Jogador\\OneDrive\\Documents\\My Games\\Rainbow Six - Siege\\ab12\\GameSettings.ini"},
      {"to another drive, with a trailing separator", {{"DOCUMENTS", "D:\\Documentos\\"}},
       "c:/users/jogador/documents/My Games/Rainbow Six - Siege/ab12/GameSettings.ini",
       "D:\\Documentos\\My Games\\Rainbow Six - Siege\\ab12\\GameSettings.ini"},
      {"to a share, which keeps its two leading backslashes", {{"DOCUMENTS", "\\\\servidor\\casa\\Jogador"}},
       "C:\\Users\\Jogador\\Documents\\My Games\\Rainbow Six - Siege\\ab12\\GameSettings.ini",
       "\\\\servidor\\casa\\Jogador\\My Games\\Rainbow Six - Siege\\ab12\\GameSettings.ini"},
      {"a file the earlier folders never named", {{"DOCUMENTS", "D:\\Documentos"}},
       "C:\\Users\\Jogador\\Documents\\GameSettings.ini", std::nullopt},
      {"a folder that cannot be told today", {},
       "C:\\Users\\Jogador\\Documents\\My Games\\Rainbow Six - Siege\\ab12\\GameSettings.ini", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(path_with_folders(earlier, r.now, tmpl, r.path), r.moved);
  }
}

// The matches follow the order of the profile's files, and that order matters later: the
// comparison takes each key from the first match where it applies.
TEST(CollectProfileFiles, EachFileOfTheProfileInTableOrder) {
  const std::string local = kProfile + "\\AppData\\Local\\Activision\\Call of Duty\\players\\";
  auto pc = quorvel::testing::make_test_machine(with_files({{local + "s.1.0.cod25.txt1", "x"}, {local + "s.1.0.cod25.txt0", "y"}}));
  const GameProfile* cod = nullptr;
  for (const GameProfile& p : game_profiles()) {
    if (p.id == "cod") cod = &p;
  }
  const auto matches = collect_profile_files(*pc, cod->files, "");
  // Stops here on a wrong count, because the next lines index both elements.
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].path, local + "s.1.0.cod25.txt0");
  EXPECT_EQ(matches[1].path, local + "s.1.0.cod25.txt1");
  EXPECT_EQ(matches[0].format, ConfigFormat::AtIndexedLines);
  // Equal data pointers mean that a match refers to the settings array of the table itself and not
  // to a copy, so a match must not outlive the table.
  EXPECT_EQ(matches[0].settings.data(), cod->files[0].settings.data());
}

// Each placeholder is chosen from the processor count and the memory in GiB, and text in braces
// that isn't a known placeholder stays as it was.
TEST(FillPlaceholders, ByProcessorsAndMemory) {
  struct Row {
    const char* name;
    HardwareFacts facts;
    const char* text;
    const char* filled;
  };
  const char* all = "{ff_cpus}|{ff_ram}|{ff_ram_gb}|{ff_fps}|{ff_hifps}|{ff_hifps_txt}|{ff_res}|{ff_gfx}|{ff_mode}|{outro}";
  // The higher graphics set needs both parts: 6 processors with 12 GiB give 120 FPS, while 6 with
  // 11 or 4 with 16 give 60. Memory steps are inclusive and sit half a GiB below the round size,
  // so 15.5 gives 4096, 7.5 gives 3072 and 7.49 gives 2048. Unreadable memory arrives as 0 and
  // falls to the lowest step.
  const Row rows[] = {
      {"6 processors and 12 GiB", {6, 12}, all,
       "4|3072|3 GB|120|1|Ligada|1600 × 900 (240 DPI)|Padrão|Alto|{outro}"},
      {"6 processors and 11 GiB", {6, 11}, all,
       "4|3072|3 GB|60|0|Desligada|1280 × 720 (240 DPI)|Suave|Normal|{outro}"},
      {"4 processors and 16 GiB", {4, 16}, all,
       "2|4096|4 GB|60|0|Desligada|1280 × 720 (240 DPI)|Suave|Normal|{outro}"},
      {"exactly 15.5 GiB", {8, 15.5}, "{ff_ram}", "4096"},
      {"exactly 7.5 GiB", {8, 7.5}, "{ff_ram}", "3072"},
      {"just under 7.5 GiB", {8, 7.49}, "{ff_ram}", "2048"},
      {"memory unreadable", {8, 0}, "{ff_ram}/{ff_fps}", "2048/60"},
      {"every occurrence", {2, 4}, "{ff_cpus}+{ff_cpus}", "2+2"},
      {"no brace", {6, 12}, "0", "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fill_placeholders(row.text, row.facts), row.filled);
  }
}

TEST(HardwareFacts, LogicalProcessorsAndMemoryOfThePc) {
  auto desktop = quorvel::testing::make_test_machine(quorvel::testing::machine_file("default.json"));
  const HardwareFacts facts = read_hardware_facts(desktop->system_info());
  EXPECT_EQ(facts.cpu_count, 12u);
  EXPECT_DOUBLE_EQ(facts.ram_gib, 16.0);

  // The description names 8 processors and 8 GiB, but both queries are set to fail, so neither
  // number may show up. The fallbacks are 4 processors and 0 GiB, and that 0 is what
  // fill_placeholders treats as the lowest memory step.
  auto broken = quorvel::testing::make_test_machine(
      {{"processors", {{"logical", 8}, {"times_fail", 5}}}, {"memory", {{"total", "8 GiB"}, {"fail", 5}}}});
  const HardwareFacts none = read_hardware_facts(broken->system_info());
  EXPECT_EQ(none.cpu_count, 4u);
  EXPECT_EQ(none.ram_gib, 0.0);
}

TEST(ReadFpsCap, TheFirstIniFileWithTheKeyInASection) {
  const ProfileFile& r6 = profile_file("r6", 0);
  // a.ini has the key only before its first header, b.ini has it in a section with other case and
  // quotes, and c.ini holds a later valid value that must lose to b.ini.
  auto pc = quorvel::testing::make_test_machine(with_files({
      {"C:\\a.ini", "FPSLimit=30\n[DISPLAY]\nWidth=1920\n"},
      {"C:\\b.ini", "[DISPLAY_SETTINGS]\nfpslimit = \"144\"\n"},
      {"C:\\c.ini", "[X]\nFPSLimit=60\n"},
  }));
  // Attaches the r6 settings to arbitrary paths, so files outside the profile's template can be
  // tried. The paths are taken by value because each string is moved into its match.
  const auto matches = [&](std::vector<std::string> paths, ConfigFormat format = ConfigFormat::Ini) {
    std::vector<ProfileFileMatch> out;
    for (std::string& p : paths) out.push_back({std::move(p), format, r6.settings});
    return out;
  };
  // The missing file is skipped, a.ini offers no key in a section, b.ini gives 144 and the search
  // ends before c.ini.
  const auto reading = read_fps_cap(pc->files(), "r6", matches({"C:\\missing.ini", "C:\\a.ini", "C:\\b.ini", "C:\\c.ini"}));
  ASSERT_TRUE(reading);
  // Keeps the spelling found in the file, not the FPSLimit of the hint, so the key names the line
  // that is really there.
  EXPECT_EQ(reading->qualified_key, "DISPLAY_SETTINGS/fpslimit");
  EXPECT_EQ(reading->current, "144");
  EXPECT_FALSE(read_fps_cap(pc->files(), "r6", matches({"C:\\a.ini"}))) << "a key before the first section";
  EXPECT_FALSE(read_fps_cap(pc->files(), "r6", matches({"C:\\b.ini"}, ConfigFormat::DottedKeys))) << "only Ini files";
  EXPECT_FALSE(read_fps_cap(pc->files(), "cs2", matches({"C:\\b.ini"}))) << "a profile without a cap key";
}

TEST(CompareProfileFiles, EachKeyOnceAgainstTheFirstFileWhereItApplies) {
  const std::string local = kProfile + "\\AppData\\Local\\Activision\\Call of Duty\\players\\";
  // ShaderQuality stands in both files with different values, and ShadowQuality only in the
  // second.
  auto pc = quorvel::testing::make_test_machine(with_files({
      {local + "s.1.0.cod25.txt0", "ShaderQuality@0;1;2 = Medium // one of [Low, Medium]\n"},
      {local + "s.1.0.cod25.txt1", "ShaderQuality@0;1;2 = High\nShadowQuality@0;3;4 = Very_Low\n"},
  }));
  const GameProfile* cod = nullptr;
  for (const GameProfile& p : game_profiles()) {
    if (p.id == "cod") cod = &p;
  }
  // ShaderQuality is judged by Medium from the first file, so High in the second adds no further
  // check. ShadowQuality is absent from the first file and is therefore judged in the second.
  const auto checks = compare_profile_files(pc->files(), collect_profile_files(*pc, cod->files, ""), {8, 16});
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].key, "ShaderQuality@0");
  EXPECT_EQ(checks[0].label, "Qualidade dos shaders");
  EXPECT_EQ(checks[0].current, "Medium");
  EXPECT_EQ(checks[0].wanted, "Low");
  EXPECT_FALSE(checks[0].equal);
  EXPECT_EQ(checks[1].key, "ShadowQuality@0");
  EXPECT_TRUE(checks[1].equal);
}

TEST(CompareProfileFiles, PlaceholdersFilledAndUnreadableFilesEmpty) {
  const ProfileFile& bluestacks = profile_file("freefire_bs", 0);
  // The hex form puts raw bytes into the file that a JSON string, being UTF-8, couldn't hold.
  auto pc = quorvel::testing::make_test_machine(with_files({
      {"C:\\ProgramData\\BlueStacks_nxt\\bluestacks.conf", "bst.instance.Pie64.cpus=\"4\"\nbst.instance.Pie64.ram=\"2048\"\n"},
      {"C:\\latin1.conf", {{"hex", "6273742e696e7374616e63652e50696536342e637075733d22e922"}}},
  }));
  // Built by hand rather than collected, because the test goes on to use paths the profile doesn't
  // name.
  std::vector<ProfileFileMatch> matches = {{"C:\\ProgramData\\BlueStacks_nxt\\bluestacks.conf", bluestacks.format,
                                            bluestacks.settings}};
  // The wanted value in the table is {ff_cpus}; 12 processors turn it into 4, which equals the
  // quoted "4" in the file. The reported key keeps its star instead of the instance name Pie64.
  const auto checks = compare_profile_files(pc->files(), matches, {12, 16});
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks[0].key, "bst.instance.*.cpus");
  EXPECT_EQ(checks[0].wanted, "4");
  EXPECT_TRUE(checks[0].equal);

  // Neither file can supply text, so no key applies and no check is made; they don't count as
  // settings with a wrong value.
  matches = {{"C:\\latin1.conf", bluestacks.format, bluestacks.settings}, {"C:\\nada.conf", bluestacks.format, bluestacks.settings}};
  EXPECT_TRUE(compare_profile_files(pc->files(), matches, {12, 16}).empty()) << "not UTF-8 or missing: empty text";
}

}  // namespace
}  // namespace quorvel::gamecfg
