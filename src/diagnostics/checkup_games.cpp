#include "diagnostics/checkup_games.hpp"

#include "common/text.hpp"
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

bool is_one_character(std::string_view text) { return !text.empty() && first_character(text).size() == text.size(); }

}  // namespace

std::vector<std::string> games_on_hard_disk(std::span<const gameopt::GameInfo> games, const RawScan& scan) {
  std::vector<std::string> out;
  for (const gameopt::GameInfo& game : games) {
    if (game.installDir.size() < 2) continue;
    const std::string_view letter = first_character(game.installDir);
    const RawPartition* partition = nullptr;
    for (const RawPartition& p : scan.partitions) {
      if (is_one_character(p.letter) && p.letter.size() == letter.size() &&
          equals_ignore_ascii_case(p.letter, letter)) {
        partition = &p;
        break;
      }
    }
    if (partition == nullptr) continue;
    for (const RawDisk& disk : scan.disks) {
      if (disk.id != partition->disk) continue;
      if (disk.media == 3) out.push_back(game.name);
      break;
    }
  }
  return out;
}

}  // namespace quorvel
