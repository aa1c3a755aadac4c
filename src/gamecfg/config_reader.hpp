#pragma once

// Reads single values from the text of a game's configuration file in any of the seven syntaxes,
// without a full parser: the first line or element that matches a key wins. Nothing here fails:
// a missing key is an absent value.

#include <optional>
#include <string>
#include <string_view>

#include "gamecfg/config_format.hpp"
#include "gamecfg/game_profile.hpp"

namespace quorvel::gamecfg {

// One profile setting compared with a file: the wanted value (placeholders filled), the value the
// file holds (absent when the key is missing) and whether the two are equal.
struct SettingCheck {
  std::string label;
  std::string key;
  std::string wanted;
  std::optional<std::string> current;
  bool equal = false;
};

// The value of `key` in the text, in the terms of `format`.
[[nodiscard]] std::optional<std::string> read_config_value(std::string_view text, ConfigFormat format,
                                                           std::string_view key);

// Whether the setting takes part in comparing and applying for this file: its key is there (an
// empty value counts), or, for an Ini setting with add_if_missing, its section is (or it has no
// section), so that applying adds it.
[[nodiscard]] bool setting_applies(std::string_view text, ConfigFormat format, const ProfileSetting& setting);

// A current value against a wanted one: equal after trimming, removing double quotes and ASCII
// lower-casing, or as numbers ("false" 0, "true" 1) closer than 1e-6. An absent value never is.
[[nodiscard]] bool config_values_equal(const std::optional<std::string>& current, std::string_view wanted);

// The qualified Ini key ("Section/Key" as the file writes them) of the first line whose name is
// `name` inside a named section; lines before the first header do not count.
[[nodiscard]] std::optional<std::string> read_fps_cap_value(std::string_view text, std::string_view name);

}  // namespace quorvel::gamecfg
