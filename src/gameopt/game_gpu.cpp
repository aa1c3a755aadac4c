/*
 * Finds a game's executables on disk and reads or writes a per-user registry value named after the
 * path of each. The paths from find_game_exes become the value names that set_game_gpu_preference
 * writes, and gpu_pinned looks values up by the paths it is given, so it sees a pin only when
 * asked about those same paths.
 */
#include "gameopt/game_gpu.hpp"

#include <set>
#include <utility>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "gameopt/game_index.hpp"
#include "lib/registry_writer.hpp"

namespace quorvel::gameopt {
namespace {

constexpr int kExeWalkDepth = 5;
// Bit that Windows sets in a reparse tag when the entry stands for another path, as symbolic links
// and junctions do.
constexpr std::uint32_t kNameSurrogate = 0x20000000;

}  // namespace

std::vector<std::string> find_game_exes(platform::Files& files, std::span<const std::string> names,
                                        std::string_view install_dir) {
  std::set<std::string> wanted;
  for (const std::string& name : names) wanted.insert(to_lower(name));
  std::vector<std::string> found;
  // Folders still to visit, each with its depth; the install folder itself is depth 0.
  std::vector<std::pair<std::string, int>> stack{{std::string(install_dir), 0}};
  while (!stack.empty()) {
    auto [folder, depth] = std::move(stack.back());
    stack.pop_back();
    const auto listed = files.list(folder);
    if (!listed) continue;
    for (const platform::DirEntry& entry : *listed) {
      std::string full = winpath::join(folder, entry.name);
      const auto info = files.metadata(full);
      if (info && info->is_directory() && !(info->is_reparse_point() && (info->reparse_tag & kNameSurrogate) != 0)) {
        // A folder at depth 5 is still listed, but its sub-folders are not pushed. This limit also
        // ends the walk when links form a loop.
        if (depth < kExeWalkDepth) stack.emplace_back(std::move(full), depth + 1);
        continue;
      }
      const std::string name = is_valid_utf8(entry.name) ? to_lower(entry.name) : entry.name;
      if (wanted.contains(name)) found.push_back(utf8_lossy(full));
    }
  }
  return found;
}

bool gpu_pinned(platform::Registry& registry, std::span<const std::string> exes) {
  // An empty list would pass the loop below without a test and count as pinned.
  if (exes.empty()) return false;
  for (const std::string& exe : exes) {
    const auto value = read_registry_value(registry, RegistryHive::HKEY_CURRENT_USER, kGpuPreferencesKey, exe);
    if (!value || !value->is_sz()) return false;
    // A search inside the text, so a value that holds other settings beside this one still counts.
    if (std::get<std::string>(value->value).find("GpuPreference=2") == std::string::npos) return false;
  }
  return true;
}

Status set_game_gpu_preference(platform::Machine& machine, const GameInfo& game, bool dedicated) {
  const gamecfg::GameProfile* profile = find_game_profile(game);
  if (profile == nullptr) return fail("Este jogo ainda não tem perfil no Quorvel.");
  const auto exes = find_game_exes(machine.files(), profile->exe_names, game.installDir);
  if (exes.empty()) return fail("Não encontrei o executável do jogo na pasta de instalação.");
  for (const std::string& exe : exes) {
    // Having no value to write stands for removing the pin.
    const std::optional<RegData> value =
        dedicated ? std::optional<RegData>(RegData::sz(std::string(kDedicatedGpuPreference))) : std::nullopt;
    if (auto written =
            write_registry_value(machine.registry(), RegistryHive::HKEY_CURRENT_USER, kGpuPreferencesKey, exe, value);
        !written) {
      return written;
    }
  }
  return {};
}

}  // namespace quorvel::gameopt
