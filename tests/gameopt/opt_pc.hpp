#pragma once

// A simulated PC with a few games' configuration files, the program's data folder and a Store
// kept there, for the tests of applying, reverting, drift, the view and the GPU pin.

#include <string>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gameopt/game_info.hpp"
#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "platform/sim/sim_processes.hpp"
#include "support/test_pc.hpp"

namespace quorvel::gameopt::testing {

inline const std::string kProfileDir = "C:\\Users\\Jogador";
inline const std::string kDocuments = kProfileDir + "\\Documents";
inline const std::string kDataDir = kProfileDir + "\\AppData\\Roaming\\com.quorvel.desktop";
inline const std::string kBackupRoot = kDataDir + "\\game-backups";

// Rainbow Six Siege keeps one settings file per Ubisoft account, and its FPS cap in an Ini key.
inline const std::string kR6Folder = kDocuments + "\\My Games\\Rainbow Six - Siege";
inline std::string r6_file(const std::string& account) { return kR6Folder + "\\" + account + "\\GameSettings.ini"; }
inline const std::string kR6Text =
    "[QUALITY]\r\nOverallQualityLevelName=High\r\n\r\n[CUSTOM_QUALITY]\r\nReflection=2\r\nAO=1\r\nLensEffects=1\r\nDOF=1\r\n"
    "VFX=2\r\n\r\n[DISPLAY_SETTINGS]\r\nVSync=1\r\nFPSLimit=0\r\n";
// The same file as an apply leaves it without a cap.
inline const std::string kR6Applied =
    "[QUALITY]\r\nOverallQualityLevelName=Custom\r\n\r\n[CUSTOM_QUALITY]\r\nReflection=0\r\nAO=0\r\nLensEffects=0\r\nDOF=0\r\n"
    "VFX=0\r\n\r\n[DISPLAY_SETTINGS]\r\nVSync=0\r\nFPSLimit=0\r\n";

inline const std::string kRocketLeagueFile =
    kDocuments + "\\My Games\\Rocket League\\TAGame\\Config\\TASystemSettings.ini";
inline const std::string kRocketLeagueText =
    "[SystemSettings]\r\nAmbientOcclusion=True\r\nDepthOfField=True\r\nBloom=True\r\nbAllowLightShafts=True\r\n"
    "LensFlares=True\r\nMotionBlur=False\r\nUseVsync=True\r\nbAllowPostprocessMLAA=False\r\n";

inline GameInfo game(std::string id, std::string name, std::string install_dir = "D:\\Games\\Jogo") {
  GameInfo g;
  g.id = std::move(id);
  g.name = std::move(name);
  g.launcher = "steam";
  g.installDir = std::move(install_dir);
  g.hasProfile = true;
  return g;
}
inline GameInfo rainbow_six() { return game("steam:359550", "Tom Clancy's Rainbow Six Siege", "D:\\Games\\R6"); }
inline GameInfo rocket_league_steam() { return game("steam:252950", "Rocket League", "D:\\Games\\RL"); }
inline GameInfo rocket_league_epic() { return game("epic:Sugar", "Rocket League®", "C:\\Program Files\\Epic Games\\rocketleague"); }

inline nlohmann::json pc_with_files(const nlohmann::json& files) {
  nlohmann::json machine = {{"drives", {"C", "D"}}, {"files", files}};
  machine["files"][kDataDir + "\\"] = {{"dir", true}};
  return machine;
}

struct OptPc {
  ::quorvel::testing::TestPc pc;
  Guarded<Store> store;

  explicit OptPc(const nlohmann::json& machine) : pc(machine), store(load_store(*pc, kDataDir)) {}

  platform::Files& files() { return pc->files(); }

  std::string read(const std::string& path) {
    auto text = files().read(path);
    EXPECT_TRUE(text) << path;
    return text.value_or("");
  }
  void write(const std::string& path, const std::string& text) {
    ASSERT_TRUE(files().create_dir_all(path.substr(0, path.rfind('\\'))));
    ASSERT_TRUE(files().write(path, text, platform::WriteMode::create_or_truncate)) << path;
  }
  bool exists(const std::string& path) { return files().metadata(path).has_value(); }

  // The Store as the state file on disk holds it.
  Store saved() { return load_store(*pc, kDataDir); }

  void start(const std::string& exe) {
    platform::sim::SimProcessLaunch launch;
    launch.exe = exe;
    ASSERT_TRUE(pc->sim_processes().start(launch));
  }
};

}  // namespace quorvel::gameopt::testing
