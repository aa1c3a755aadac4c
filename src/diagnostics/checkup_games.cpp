#include "diagnostics/checkup_games.hpp"

#include "common/utf.hpp"

namespace quorvel {
namespace {

// The first character of a text (its UTF-8 bytes; one byte when the text is not valid there).
std::string_view first_character(std::string_view text) {
  for (std::size_t n = 1; n <= 4 && n <= text.size(); ++n) {
    if (is_valid_utf8(text.substr(0, n))) return text.substr(0, n);
  }
  return text.substr(0, 1);
}

}  // namespace

std::vector<std::string> games_on_hard_disk(std::span<const gameopt::GameInfo> games, const RawScan& scan) {
  std::vector<std::string> out;
  for (const gameopt::GameInfo& game : games) {
    if (game.installDir.size() < 2) continue;
    const RawDisk* disk = disk_of_letter(scan, first_character(game.installDir));
    if (disk != nullptr && disk->media == 3) out.push_back(game.name);
  }
  return out;
}

}  // namespace quorvel
