#include "cleanup/cleanup.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "common/text.hpp"
#include "common/winpath.hpp"

namespace quorvel {
namespace {

namespace file_attr = platform::file_attr;

constexpr std::int64_t kOldAfterMs = 86'400'000;
// The folders a cleaned folder must never hold: cleaning the folder would reach them.
constexpr std::array<platform::KnownFolder, 12> kUserFolders = {
    platform::KnownFolder::roaming_app_data, platform::KnownFolder::local_app_data, platform::KnownFolder::program_data,
    platform::KnownFolder::program_files,    platform::KnownFolder::program_files_x86, platform::KnownFolder::profile,
    platform::KnownFolder::documents,        platform::KnownFolder::saved_games,    platform::KnownFolder::desktop,
    platform::KnownFolder::startup,          platform::KnownFolder::common_startup, platform::KnownFolder::windows,
};

// The path's components, lower-cased, with "." and ".." resolved: how Windows finds it.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (out.size() > 1) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.push_back(to_lower(part));
    }
    pos = end + 1;
  }
  return out;
}

// `folder` is `inner` or one of the folders above it.
bool holds(const std::vector<std::string>& folder, const std::vector<std::string>& inner) {
  return folder.size() <= inner.size() && std::equal(folder.begin(), folder.end(), inner.begin());
}

// The path's components as the folder's long names: a variable may give a folder by its 8.3
// short name ("C:\Users\FULANO~1"), which names the same folder as the long one.
std::vector<std::string> long_components(platform::Files& files, std::string_view path) {
  const auto whole = files.long_path(path);
  return components(whole ? std::string_view(*whole) : path);
}

// A folder that is a drive root, or that holds the profile, the Windows folder or another of the
// user's own folders, is not a place of old temporary files, whatever a variable says.
bool reaches_user_folders(platform::Env& env, platform::Files& files, std::string_view folder) {
  const std::vector<std::string> target = long_components(files, folder);
  if (target.size() <= 1) return true;
  for (platform::KnownFolder known : kUserFolders) {
    if (const auto path = env.known_folder(known); path && holds(target, long_components(files, *path))) return true;
  }
  if (const auto system = env.system_directory(); system && holds(target, long_components(files, *system))) return true;
  return false;
}

// A folder the walk may list: a plain folder, not a link or junction that leads elsewhere.
// Asked again right before each listing, so a folder swapped for a junction after its parent
// was listed is not followed either.
bool walkable(platform::Files& files, std::string_view folder) {
  const auto info = files.link_metadata(folder);
  return info && info->is_directory() && !info->is_reparse_point();
}

bool is_old(const platform::FileInfo& info, std::int64_t cutoff_ms) { return info.modified_ms < cutoff_ms; }

// Deletes the listed file through the handle that finds it still an old plain file below the
// cleaned folder (a read-only one after clearing the flag, put back when that fails): a file
// rewritten since the listing, or reached through a folder swapped for a junction meanwhile,
// is left alone and not counted.
void delete_file(platform::Files& files, std::string_view root, const std::string& path, const platform::FileInfo& listed,
                 std::int64_t cutoff_ms, CleanupResult& result) {
  platform::Removal removal;
  removal.within = root;
  removal.clear_read_only = true;
  removal.wanted = [cutoff_ms](const platform::FileInfo& now) { return is_old(now, cutoff_ms); };
  const auto removed = files.remove_within(path, removal);
  if (!removed) {
    ++result.skipped;
  } else if (*removed) {
    result.freed += listed.size;
    ++result.deleted;
  }
}

void delete_old_below(platform::Files& files, std::string_view root, std::string_view folder, std::int64_t cutoff_ms,
                      CleanupResult& result) {
  if (!walkable(files, folder)) return;
  const auto entries = files.list(folder);
  if (!entries) return;
  for (const platform::DirEntry& e : *entries) {
    if (e.info.is_reparse_point()) continue;
    const std::string path = winpath::join(folder, e.name);
    if (e.info.is_directory()) {
      delete_old_below(files, root, path, cutoff_ms, result);
      // Succeeds only when nothing is left in it; folders are not counted.
      if (is_old(e.info, cutoff_ms)) {
        platform::Removal removal;
        removal.within = root;
        removal.directory = true;
        (void)files.remove_within(path, removal);
      }
    } else if (is_old(e.info, cutoff_ms)) {
      delete_file(files, root, path, e.info, cutoff_ms, result);
    }
  }
}

CleanupTarget target(std::string id, std::string name, std::string description, std::optional<std::string> path) {
  return CleanupTarget{std::move(id), std::move(name), std::move(description), std::move(path)};
}

}  // namespace

Json to_json(const CleanupCategory& c) {
  Json j = Json::object();
  j["id"] = c.id;
  j["name"] = c.name;
  j["description"] = c.description;
  j["path"] = c.path;
  j["size"] = c.size;
  j["files"] = c.files;
  return j;
}

Json to_json(const CleanupResult& r) {
  Json j = Json::object();
  j["freed"] = r.freed;
  j["deleted"] = r.deleted;
  j["skipped"] = r.skipped;
  return j;
}

std::int64_t cleanup_cutoff_ms(platform::Clock& clock) {
  return std::chrono::floor<std::chrono::milliseconds>(clock.now().time_since_epoch()).count() - kOldAfterMs;
}

std::vector<CleanupTarget> cleanup_targets(platform::Env& env, platform::Files& files) {
  std::optional<std::string> temp;
  if (auto reported = env.temp_directory()) temp = std::move(*reported);
  const std::optional<std::string> local = env.var("LOCALAPPDATA");
  const auto under_local = [&](std::string_view tail) -> std::optional<std::string> {
    if (!local) return std::nullopt;
    return winpath::join(*local, tail);
  };
  const auto existing = [&](std::optional<std::string> path) -> std::optional<std::string> {
    if (path && !files.metadata(*path)) return std::nullopt;
    return path;
  };

  std::vector<CleanupTarget> out;
  out.push_back(target("temp", "Arquivos temporários", "Restos de instaladores e programas. Arquivos em uso são ignorados.",
                       std::move(temp)));
  out.push_back(target("crash_dumps", "Despejos de falhas", "Cópias de memória criadas quando um programa trava.",
                       under_local("CrashDumps")));
  out.push_back(target("error_reports", "Relatórios de erro do Windows",
                       "Relatórios antigos de erros que o Windows já processou.", under_local("Microsoft\\Windows\\WER")));
  out.push_back(target("fivem_cache", "Cache do FiveM",
                       "Arquivos baixados dos servidores. O FiveM baixa de novo o que precisar. Feche o FiveM antes.",
                       existing(under_local("FiveM\\FiveM.app\\data\\cache"))));
  out.push_back(target("fivem_server_cache", "Cache de servidores do FiveM",
                       "Mapas e recursos de servidores que você já visitou. Resolve muitas travadas ao entrar.",
                       existing(under_local("FiveM\\FiveM.app\\data\\server-cache"))));
  for (CleanupTarget& t : out) {
    if (t.path && reaches_user_folders(env, files, *t.path)) t.path.reset();
  }
  return out;
}

void measure_old_files(platform::Files& files, std::string_view folder, std::int64_t cutoff_ms, std::uint64_t& size,
                       std::uint64_t& count) {
  if (!walkable(files, folder)) return;
  const auto entries = files.list(folder);
  if (!entries) return;
  for (const platform::DirEntry& e : *entries) {
    if (e.info.is_reparse_point()) continue;
    if (e.info.is_directory()) {
      measure_old_files(files, winpath::join(folder, e.name), cutoff_ms, size, count);
    } else if (is_old(e.info, cutoff_ms)) {
      size += e.info.size;
      ++count;
    }
  }
}

void delete_old_files(platform::Files& files, std::string_view folder, std::int64_t cutoff_ms, CleanupResult& result) {
  delete_old_below(files, folder, folder, cutoff_ms, result);
}

CleanupCategory next_cleanup_category(platform::Files& files, const CleanupTarget& t, std::int64_t cutoff_ms) {
  CleanupCategory c{t.id, t.name, t.description, t.path.value_or(""), 0, 0};
  if (t.path) measure_old_files(files, *t.path, cutoff_ms, c.size, c.files);
  return c;
}

std::vector<CleanupCategory> scan_cleanup(platform::Machine& machine) {
  const std::int64_t cutoff = cleanup_cutoff_ms(machine.clock());
  std::vector<CleanupCategory> out;
  for (const CleanupTarget& t : cleanup_targets(machine.env(), machine.files())) {
    if (t.path) out.push_back(next_cleanup_category(machine.files(), t, cutoff));
  }
  return out;
}

CleanupResult run_cleanup(platform::Machine& machine, const std::vector<std::string>& ids) {
  const std::int64_t cutoff = cleanup_cutoff_ms(machine.clock());
  CleanupResult result;
  for (const CleanupTarget& t : cleanup_targets(machine.env(), machine.files())) {
    if (!t.path || std::find(ids.begin(), ids.end(), t.id) == ids.end()) continue;
    delete_old_files(machine.files(), *t.path, cutoff, result);
  }
  return result;
}

}  // namespace quorvel
