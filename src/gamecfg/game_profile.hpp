#pragma once

// The built-in game profiles: how the optimizer recognises each of the 29 games it knows, which
// of the game's own configuration files it edits and with which values, and the advice it shows.
// The table is constant for the life of the process; every lookup walks it from the first row
// and takes the first match, so the order of the rows matters.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamecfg/config_format.hpp"

namespace quorvel::gamecfg {

struct ProfileSetting {
  // The setting's address in the format's own terms: "Section/name" for Ini (a "*" section is
  // any section, no "/" the lines before the first header), the first token for QuotedPairs,
  // the text before ":" for ColonPairs, the element name for the XML formats, "Name@Index" for
  // AtIndexedLines, a dotted key whose parts may be "*" for DottedKeys.
  std::string key;
  // The wanted value; may hold the placeholders "{ff_cpus}", "{ff_ram}", "{ff_hifps}", "{ff_fps}".
  std::string value;
  std::string label;
  // Ini only: the setting also counts when its section header exists without the key, so that
  // applying adds the line.
  bool add_if_missing = false;
};

struct ProfileFile {
  // A path with the macros %LOCALAPPDATA%, %APPDATA%, %PROGRAMDATA%, %DOCUMENTS%, %SAVEDGAMES%,
  // %STEAM% and "*" components; it may stand for several files.
  std::string path_template;
  std::vector<ProfileSetting> settings;  // in the order they are compared and applied
  ConfigFormat format = ConfigFormat::Ini;
};

// One in-game option to set by hand: a label (a menu path when it holds " > ") and the value to
// choose, which may hold placeholders that are filled before it is shown.
struct MenuSetting {
  std::string label;
  std::string value;
};

struct GameProfile {
  std::string id;  // unique; also the last part of the "quorvel:" ids of games found by fixed rules
  std::vector<std::string> steam_app_ids{};
  std::vector<std::string> name_keys{};  // lower-case fragments of the game's name
  std::vector<std::string> exe_names{};  // compared without regard to ASCII case
  std::vector<ProfileFile> files{};
  std::vector<std::string> tips{};
  std::vector<MenuSetting> menu{};
  std::optional<std::string> epic_app_name{};
  std::optional<std::string> launch_options{};
  // Advice only: the files are never edited and no drift is reported; their values are shown
  // for the user to set by hand.
  bool read_only = false;
};

// Where a game keeps its frame-rate limit and which latency features it offers.
struct FpsLimitHint {
  std::optional<std::string> cap_menu;         // pt-BR menu path of the frame-rate limit
  std::optional<std::string> config_key;       // Ini key name of the limit, so the cap can be written
  std::optional<std::string> launch_template;  // launch option with "{}" where the cap goes
  bool reflex = false;
  bool anti_lag2 = false;
  bool cap_fixed_values = false;  // the limit menu offers only fixed values

  friend bool operator==(const FpsLimitHint&, const FpsLimitHint&) = default;
};

// The 29 profiles in table order.
[[nodiscard]] std::span<const GameProfile> game_profiles();

// The hint of a profile id, compared exactly (case-sensitive); every option absent and every
// flag false for an id without a hint.
[[nodiscard]] FpsLimitHint fps_limit_hint(std::string_view profile_id);

}  // namespace quorvel::gamecfg
