#pragma once

// Steam's KeyValues text (libraryfolders.vdf, appmanifest_*.acf), read the forgiving way the
// library scan needs: every line with exactly two quoted tokens is one (key, value) pair, and
// section names and braces drop out, so nested sections flatten into one list in file order.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::gameopt {

using VdfPair = std::pair<std::string, std::string>;

// The quoted tokens of one line. A backslash takes the next character as it is (so "\\" is a
// backslash and "\n" the letter n); a backslash at the end of the line or a missing closing
// quote ends the token at the line's end, and the token still counts. Text outside quotes is
// ignored.
[[nodiscard]] std::vector<std::string> vdf_line_tokens(std::string_view line);

// The (key, value) pairs of a text, in file order.
[[nodiscard]] std::vector<VdfPair> parse_vdf(std::string_view text);

}  // namespace quorvel::gameopt
