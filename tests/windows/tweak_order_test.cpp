// The tweak engine on the real Windows calls, under Wine: a tweak's undo record reaches the state
// file under %APPDATA% before the registry is touched, so a crash in between leaves a PC whose
// change, if any, can be undone. The registry is read with Wine's reg.exe, not the program's code.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "common/json.hpp"
#include "common/winpath.hpp"
#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "lib/system_tool.hpp"
#include "platform/win32/win32_machine.hpp"
#include "tweaks/tweak_apply.hpp"

namespace quorvel {
namespace {

constexpr const char* kGameDvr = "HKCU\\System\\GameConfigStore";

// reg.exe's answer for one value ("    NAME    REG_DWORD    0x1"): its data, none when absent.
std::optional<std::string> reg_exe_value(platform::Machine& pc, const std::string& key, const std::string& name) {
  platform::Command command = system_tool_command(pc.env(), "reg.exe");
  command.arg("query").arg(key).arg("/v").arg(name);
  const auto ran = pc.tools().run(command);
  if (!ran || ran->exit_code != 0) return std::nullopt;
  std::istringstream lines(ran->out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string found, type, data;
    if (words >> found >> type >> data && found == name) return type + " " + data;
  }
  return std::nullopt;
}

TEST(Win32Tweaks, TheUndoRecordIsInTheStateFileBeforeTheRegistryChanges) {
  platform::win32::Win32Machine pc;
  platform::Command set = system_tool_command(pc.env(), "reg.exe");
  set.arg("add").arg(kGameDvr).arg("/v").arg("GameDVR_Enabled").arg("/t").arg("REG_DWORD").arg("/d").arg("1").arg("/f");
  ASSERT_EQ(pc.tools().run(set).value().exit_code, 0u);

  const std::string data_dir = winpath::join(*pc.env().known_folder(platform::KnownFolder::roaming_app_data),
                                             "com.quorvel.desktop");
  ASSERT_TRUE(pc.files().create_dir_all(data_dir));  // as start-up makes it
  Guarded<Store> store(load_store(pc, data_dir));
  bool saw_backup_saved = false;
  const auto applied = apply_one_tweak(pc, store.lock(), "game_dvr_off", [&](ApplyStep step) {
    if (step != ApplyStep::backup_saved) return;
    saw_backup_saved = true;
    const auto text = pc.files().read(winpath::join(data_dir, kStateFileName));
    ASSERT_TRUE(text) << text.error().text();
    const auto state = parse_strict(*text);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->at("backups").at("game_dvr_off").at("data").at(0), Json::parse(R"({"data":1,"type":"dword"})"));
    EXPECT_EQ(reg_exe_value(pc, kGameDvr, "GameDVR_Enabled"), "REG_DWORD 0x1") << "not changed yet";
  });
  ASSERT_TRUE(applied) << applied.error().text;
  EXPECT_TRUE(saw_backup_saved);
  EXPECT_EQ(reg_exe_value(pc, kGameDvr, "GameDVR_Enabled"), "REG_DWORD 0x0");
}

}  // namespace
}  // namespace quorvel
