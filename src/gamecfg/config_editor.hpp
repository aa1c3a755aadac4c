#pragma once

// Sets one key of a game's configuration file to one value, in the file's own syntax, keeping
// the rest of the file as the game wrote it.

#include <string>
#include <string_view>

#include "gamecfg/config_format.hpp"

namespace quorvel::gamecfg {

// The text with `key` set to `value` (used as it is, except in QuotedPairs, whose tokens take
// backslash escapes: there a double quote or backslash in it is escaped). An existing line is
// rewritten in its own style; a missing key is added only where the format allows it (Ini,
// QuotedPairs, ColonPairs). Line-based formats come back with every line break in one form
// ("\r\n" when the text had any, else "\n") and a final line break; the XML formats and a
// missing Ini key of section "*" come back byte for byte apart from the edit. A byte-order mark
// at the start stays where it is. Never fails.
[[nodiscard]] std::string edit_config_text(std::string_view text, ConfigFormat format, std::string_view key,
                                           std::string_view value);

}  // namespace quorvel::gamecfg
