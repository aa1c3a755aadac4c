#include "gameopt/game_configs.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "gamecfg/config_editor.hpp"
#include "gamecfg/config_files.hpp"
#include "gamecfg/config_reader.hpp"
#include "gamecfg/config_syntax.hpp"
#include "gamecfg/placeholders.hpp"
#include "gameopt/game_index.hpp"
#include "platform/clock.hpp"
#include "platform/os_error.hpp"
#include "session/process_snapshot.hpp"

namespace quorvel::gameopt {
namespace {

using platform::file_attr::READONLY;

// Two spellings of one Windows path: separators and letter case do not count.
std::string path_identity(std::string_view path) {
  std::string out = to_lower(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// "{n}-{name}.bak"; "config" stands for a name that is not valid text.
std::string copy_name(std::size_t n, std::string_view path) {
  const auto name = winpath::file_name(path);
  const std::string_view base = name && is_valid_utf8(*name) ? *name : std::string_view("config");
  return std::to_string(n) + "-" + std::string(base) + ".bak";
}

// The value an apply writes for a setting: the wanted value, except that a file which spells
// its booleans as words gets words for "1" and "0", in its own capitalisation.
std::string value_to_write(const std::optional<std::string>& current, const std::string& wanted) {
  if (!current || (wanted != "1" && wanted != "0")) return wanted;
  const std::string_view stripped = gamecfg::unquote(*current);
  const std::string lower = ascii_lower(stripped);
  if (lower != "true" && lower != "false") return wanted;
  std::string word = wanted == "1" ? "true" : "false";
  if (stripped.front() >= 'A' && stripped.front() <= 'Z') word.front() = ascii_upper(word.front());
  return word;
}

SortedJson file_list_json(const std::vector<FileBackup>& files) {
  SortedJson out = SortedJson::array();
  for (const FileBackup& file : files) out.push_back(to_json(file));
  return out;
}

// A path whose components are the root's and then exactly a folder and a ".bak" file name:
// where the program keeps its copies, and nowhere else.
bool is_copy_path(std::string_view backup_root, std::string_view path) {
  const std::string root = path_identity(backup_root);
  const std::string given = path_identity(path);
  std::string prefix = root;
  if (!prefix.ends_with('\\')) prefix.push_back('\\');
  if (!given.starts_with(prefix)) return false;
  const std::string_view rest = std::string_view(given).substr(prefix.size());
  const std::size_t cut = rest.find('\\');
  if (cut == std::string_view::npos) return false;
  const std::string_view folder = rest.substr(0, cut);
  const std::string_view name = rest.substr(cut + 1);
  const auto plain = [](std::string_view part) {
    return !part.empty() && part != "." && part != ".." && part.find('\\') == std::string_view::npos &&
           part.find(':') == std::string_view::npos;
  };
  return plain(folder) && plain(name) && name.ends_with(".bak") && name.size() > 4;
}

// Whether the path is a configuration file the game's profile names (existing or not), with
// the folders its macros stand for now or with one of the sets `earlier` holds.
bool is_profile_file(platform::Machine& machine, const gamecfg::GameProfile* profile, const GameInfo& game,
                     const std::vector<gamecfg::PathMacros>& earlier, std::string_view path) {
  if (profile == nullptr) return false;
  return std::any_of(profile->files.begin(), profile->files.end(), [&](const gamecfg::ProfileFile& file) {
    if (gamecfg::path_matches_template(machine, file.path_template, game.installDir, path)) return true;
    return std::any_of(earlier.begin(), earlier.end(), [&](const gamecfg::PathMacros& macros) {
      return gamecfg::path_matches_template(macros, file.path_template, path);
    });
  });
}

// Where the game's backup folder keeps the folders its configuration paths stood for at each
// apply that took copies: {"<game id>": [{"DOCUMENTS": "C:\\Users\\...", ...}, ...]}. A
// Documents folder moved since (OneDrive's backup rewrites it) must not make the record of a
// genuine apply look forged.
constexpr std::string_view kFoldersFile = "folders.json";

std::string folders_file(std::string_view backup_root, std::string_view game_id) {
  return winpath::join(game_backup_folder(backup_root, game_id), kFoldersFile);
}

// Every game's sets as the file holds them; anything unreadable reads as none.
SortedJson read_folders_file(platform::Files& files, const std::string& path) {
  const auto text = files.read(path);
  if (!text) return SortedJson::object();
  SortedJson doc = SortedJson::parse(*text, nullptr, /*allow_exceptions=*/false);
  return doc.is_object() ? doc : SortedJson::object();
}

std::vector<gamecfg::PathMacros> recorded_folders(platform::Files& files, std::string_view backup_root,
                                                  std::string_view game_id) {
  std::vector<gamecfg::PathMacros> out;
  const SortedJson doc = read_folders_file(files, folders_file(backup_root, game_id));
  const auto sets = doc.find(std::string(game_id));
  if (sets == doc.end() || !sets->is_array()) return out;
  for (const SortedJson& set : *sets) {
    if (!set.is_object()) continue;
    gamecfg::PathMacros macros;
    bool whole = true;
    for (const auto& [name, folder] : set.items()) {
      if (!folder.is_string()) whole = false;
      if (whole) macros[name] = folder.get<std::string>();
    }
    if (whole) out.push_back(std::move(macros));
  }
  return out;
}

// The folders every template of the profile stands for now.
gamecfg::PathMacros profile_macros(platform::Machine& machine, const gamecfg::GameProfile& profile,
                                   const GameInfo& game) {
  gamecfg::PathMacros all;
  for (const gamecfg::ProfileFile& file : profile.files) {
    all.merge(gamecfg::path_macros(machine, file.path_template, game.installDir));
  }
  return all;
}

// Adds the folders of this apply to the game's sets, unless they are there already.
Status record_folders(platform::Files& files, std::string_view backup_root, std::string_view game_id,
                      const gamecfg::PathMacros& now) {
  const std::string path = folders_file(backup_root, game_id);
  SortedJson doc = read_folders_file(files, path);
  SortedJson& sets = doc[std::string(game_id)];
  if (!sets.is_array()) sets = SortedJson::array();
  const SortedJson entry(now);
  if (std::find(sets.begin(), sets.end(), entry) != sets.end()) return {};
  sets.push_back(entry);
  if (auto saved = files.write(path, doc.dump(2), platform::WriteMode::create_or_truncate, true); !saved) {
    return fail_with_cause("Não consegui salvar o backup", saved.error().text());
  }
  return {};
}

// The file a copy goes back to: the one the record names when it is there, else the same file
// under the folders the profile's templates stand for today, when that one is there (the
// game's folders moved along with their files since the copy was taken). A missing file is
// never made: the game would not read it, and the one it reads would stay edited.
Result<std::string> restore_target(platform::Machine& machine, const gamecfg::GameProfile* profile,
                                   const GameInfo& game, const std::vector<gamecfg::PathMacros>& earlier,
                                   const std::string& path) {
  platform::Files& files = machine.files();
  const auto info = files.metadata(path);
  // Anything but a missing file is for the write to answer.
  if (info || !platform::is_missing(info.error())) return path;
  if (profile != nullptr) {
    for (const gamecfg::ProfileFile& file : profile->files) {
      const gamecfg::PathMacros now = gamecfg::path_macros(machine, file.path_template, game.installDir);
      for (const gamecfg::PathMacros& macros : earlier) {
        const auto moved = gamecfg::path_with_folders(macros, now, file.path_template, path);
        if (!moved || path_identity(*moved) == path_identity(path)) continue;
        const auto there = files.metadata(*moved);
        if (there && !there->is_directory()) return *moved;
      }
    }
  }
  return fail(info.error().text());
}

// The copies every "game:" entry of the Store refers to, and the oldest copy still there of each
// file, so that ids which resolve to the same files share the copy of their original text.
struct KnownCopies {
  std::set<std::string> copies;                                  // by path identity
  std::map<std::string, std::pair<std::uint64_t, std::string>> by_file;  // file identity -> (applied_at, copy)
};

KnownCopies known_copies(platform::Files& files, const Store& store, std::string_view own_key,
                         std::string_view backup_root) {
  KnownCopies known;
  for (const auto& [key, backup] : store.backups) {
    if (!key.starts_with("game:")) continue;
    const auto list = read_file_backups(backup.data);
    if (!list) continue;
    for (const FileBackup& file : *list) {
      known.copies.insert(path_identity(file.backup));
      if (key == own_key) continue;
      // Only a copy the revert of this id could use is worth sharing.
      if (!is_copy_path(backup_root, file.backup)) continue;
      const auto info = files.metadata(file.backup);
      if (!info || info->is_directory()) continue;
      const std::string id = path_identity(file.path);
      const auto it = known.by_file.find(id);
      if (it == known.by_file.end() || backup.applied_at < it->second.first) {
        known.by_file[id] = {backup.applied_at, file.backup};
      }
    }
  }
  return known;
}

}  // namespace

SortedJson to_json(const FileBackup& file) {
  SortedJson out = SortedJson::object();
  out["backup"] = file.backup;
  out["path"] = file.path;
  return out;
}

std::optional<std::vector<FileBackup>> read_file_backups(const SortedJson& data) {
  if (!data.is_array()) return std::nullopt;
  std::vector<FileBackup> out;
  for (const SortedJson& item : data) {
    if (!item.is_object() || item.size() != 2) return std::nullopt;
    const auto path = item.find("path");
    const auto backup = item.find("backup");
    if (path == item.end() || backup == item.end() || !path->is_string() || !backup->is_string()) return std::nullopt;
    out.push_back({path->get<std::string>(), backup->get<std::string>()});
  }
  return out;
}

std::string game_backup_key(std::string_view game_id) { return "game:" + std::string(game_id); }

std::string game_backup_folder(std::string_view backup_root, std::string_view game_id) {
  std::string name;
  for (const char32_t c : utf8_to_utf32_lossy(game_id)) {
    const bool plain = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'-';
    name.push_back(plain ? static_cast<char>(c) : '_');
  }
  return winpath::join(backup_root, name);
}

bool game_running(platform::Processes& processes, std::span<const std::string> exe_names) {
  if (exe_names.empty()) return false;
  std::set<std::string> wanted;
  for (const std::string& name : exe_names) wanted.insert(to_lower(name));
  for (const ProcessEntry& entry : snapshot_processes(processes)) {
    if (wanted.contains(to_lower(entry.exe))) return true;
  }
  return false;
}

Status write_config_file(platform::Files& files, std::string_view path, std::string_view text) {
  const auto saving_failed = [&](const platform::OsError& error) {
    return fail_with_cause("Não consegui salvar " + std::string(path), error.text());
  };
  const auto info = files.metadata(path);
  if (!info) return fail(info.error().text());
  if (!info->is_read_only()) {
    if (auto written = files.write(path, text, platform::WriteMode::truncate_existing, true); !written) {
      return saving_failed(written.error());
    }
    return {};
  }
  if (auto cleared = files.set_attributes(path, info->attributes & ~READONLY); !cleared) {
    return fail(cleared.error().text());
  }
  const auto written = files.write(path, text, platform::WriteMode::truncate_existing, true);
  const auto now = files.metadata(path);
  if (!now) return fail(now.error().text());
  (void)files.set_attributes(path, now->attributes | READONLY);
  if (!written) return saving_failed(written.error());
  return {};
}

Result<std::uint32_t> apply_game_configs(platform::Machine& machine, const Guarded<Store>::Lock& store,
                                         std::string_view backup_root, const GameInfo& game,
                                         std::optional<std::uint32_t> cap) {
  const gamecfg::GameProfile* profile = find_game_profile(game);
  if (profile == nullptr) return fail("Este jogo ainda não tem perfil no Quorvel.");
  if (profile->read_only) {
    return fail("As regras do " + game.name +
                " proíbem editar os arquivos do jogo. Aplique os valores no menu do jogo.");
  }
  if (game_running(machine.processes(), profile->exe_names)) {
    return fail("Feche o " + game.name + " antes de otimizar (ele regrava as configurações ao sair).");
  }
  const auto matches = gamecfg::collect_profile_files(machine, profile->files, game.installDir);
  if (matches.empty()) {
    return fail("Não achei o arquivo de configuração. Abra o " + game.name + " uma vez, feche e tente de novo.");
  }

  const bool cap_counts = cap && *cap >= kMinFpsCap && *cap <= kMaxFpsCap;
  const gamecfg::FpsLimitHint hint = gamecfg::fps_limit_hint(profile->id);
  std::optional<std::string> cap_text;
  if (cap_counts && hint.config_key) cap_text = std::to_string(*cap);

  platform::Files& files = machine.files();
  const std::string key = game_backup_key(game.id);
  const auto entry = store->backups.find(key);
  const bool first = entry == store->backups.end();
  const std::optional<Backup> before = first ? std::nullopt : std::optional<Backup>(entry->second);
  // A damaged list of a later apply is rebuilt from what this apply finds.
  std::vector<FileBackup> recorded = first ? std::vector<FileBackup>{}
                                           : read_file_backups(entry->second.data).value_or(std::vector<FileBackup>{});

  const std::string folder = game_backup_folder(backup_root, game.id);
  if (auto made = files.create_dir_all(folder); !made) return fail(made.error().text());

  // Every file is read, and copied when nothing holds its original text yet, before the first
  // edit: a failure at any file leaves every file as it was, and an edited file always has its
  // copy on record.
  KnownCopies known = known_copies(files, *store, key, backup_root);
  std::set<std::string> covered;
  for (const FileBackup& file : recorded) covered.insert(path_identity(file.path));
  std::vector<std::string> texts;
  std::size_t added = 0;
  for (std::size_t n = 0; n < matches.size(); ++n) {
    const std::string& path = matches[n].path;
    auto text = files.read(path);
    if (!text) return fail_with_cause("Não consegui ler " + path, text.error().text());
    if (!is_valid_utf8(*text)) return fail_with_cause("Não consegui ler " + path, "o arquivo não é texto UTF-8.");
    texts.push_back(std::move(*text));

    const std::string identity = path_identity(path);
    if (!covered.insert(identity).second) continue;
    if (const auto shared = known.by_file.find(identity); shared != known.by_file.end()) {
      recorded.push_back({path, shared->second.second});
      ++added;
      continue;
    }
    std::size_t number = first ? n : recorded.size();
    std::string copy = winpath::join(folder, copy_name(number, path));
    while (known.copies.contains(path_identity(copy))) copy = winpath::join(folder, copy_name(++number, path));
    if (auto saved = files.write(copy, texts.back(), platform::WriteMode::create_or_truncate, true); !saved) {
      return fail_with_cause("Não consegui salvar o backup", saved.error().text());
    }
    known.copies.insert(path_identity(copy));
    recorded.push_back({path, std::move(copy)});
    ++added;
  }
  if (first || added > 0) {
    // Before the record: a record on disk always finds the folders its paths were found in.
    if (auto recorded_now = record_folders(files, backup_root, game.id, profile_macros(machine, *profile, game));
        !recorded_now) {
      return tl::unexpected(recorded_now.error());
    }
    store->backups[key] = Backup{before ? before->applied_at : platform::unix_seconds(machine.clock().now()), file_list_json(recorded)};
    if (auto saved = save_store(files, *store); !saved) {
      if (before) {
        store->backups[key] = *before;
      } else {
        store->backups.erase(key);
      }
      return tl::unexpected(saved.error());
    }
  }

  const gamecfg::HardwareFacts& facts = gamecfg::hardware_facts(machine.system_info());
  std::uint32_t written = 0;
  for (std::size_t n = 0; n < matches.size(); ++n) {
    const gamecfg::ProfileFileMatch& match = matches[n];
    std::string text = texts[n];
    for (const gamecfg::ProfileSetting& setting : match.settings) {
      if (!gamecfg::setting_applies(text, match.format, setting)) continue;
      const auto current = gamecfg::read_config_value(text, match.format, setting.key);
      const std::string wanted = gamecfg::fill_placeholders(setting.value, facts);
      text = gamecfg::edit_config_text(text, match.format, setting.key, value_to_write(current, wanted));
    }
    if (cap_text && match.format == gamecfg::ConfigFormat::Ini) {
      if (const auto qualified = gamecfg::read_fps_cap_value(text, *hint.config_key)) {
        text = gamecfg::edit_config_text(text, gamecfg::ConfigFormat::Ini, *qualified, *cap_text);
      }
    }
    if (text == texts[n]) continue;
    if (auto saved = write_config_file(files, match.path, text); !saved) return tl::unexpected(saved.error());
    ++written;
  }

  if (cap_counts) {
    store->game_caps[game.id] = *cap;
  } else {
    store->game_caps.erase(game.id);
  }
  store->drift_ok.erase(game.id);
  if (auto saved = save_store(files, *store); !saved) return tl::unexpected(saved.error());
  return written;
}

Status revert_game_configs(platform::Machine& machine, const Guarded<Store>::Lock& store, std::string_view backup_root,
                           const GameInfo& game) {
  const gamecfg::GameProfile* profile = find_game_profile(game);
  if (profile != nullptr && game_running(machine.processes(), profile->exe_names)) {
    return fail("Feche o " + game.name + " antes de desfazer.");
  }
  const std::string key = game_backup_key(game.id);
  const auto entry = store->backups.find(key);
  if (entry == store->backups.end()) return {};

  platform::Files& files = machine.files();
  const auto forget = [&] {
    store->backups.erase(key);
    store->game_caps.erase(game.id);
    store->drift_ok.erase(game.id);
    return save_store(files, *store);
  };

  // The entry comes from the state file, which anything on the PC can edit: it may only put
  // the game's own configuration files back, where the game's folders are now or were when
  // the copies were taken, and only from the program's own copies.
  const auto list = read_file_backups(entry->second.data);
  const std::vector<gamecfg::PathMacros> earlier = recorded_folders(files, backup_root, game.id);
  const bool valid = list && std::all_of(list->begin(), list->end(), [&](const FileBackup& file) {
    return is_copy_path(backup_root, file.backup) && is_profile_file(machine, profile, game, earlier, file.path);
  });
  if (!valid) {
    // Original texts that still exist are never let go of: the record stays with them.
    const bool copies_exist = list && std::any_of(list->begin(), list->end(), [&](const FileBackup& file) {
      if (!is_copy_path(backup_root, file.backup)) return false;
      const auto info = files.metadata(file.backup);
      return info && !info->is_directory();
    });
    if (copies_exist) {
      return fail("O registro do backup do " + game.name +
                  " no estado do Quorvel não corresponde aos arquivos do jogo neste PC. Nenhum arquivo foi alterado, "
                  "e as cópias dos originais continuam guardadas.");
    }
    if (auto saved = forget(); !saved) return saved;
    return fail("O registro do backup do " + game.name +
                " no estado do Quorvel não é válido. Nenhum arquivo foi alterado, e o jogo deixou de constar como "
                "otimizado.");
  }

  // Every copy is read before the first write, so that an unreadable one changes nothing.
  struct Restore {
    const FileBackup* file;
    std::optional<std::string> text;  // none: the copy no longer exists
    std::string missing;              // the system's message for it
  };
  std::vector<Restore> restores;
  for (const FileBackup& file : *list) {
    auto text = files.read(file.backup);
    if (text) {
      restores.push_back({&file, std::move(*text), {}});
    } else if (platform::is_missing(text.error())) {
      restores.push_back({&file, std::nullopt, text.error().text()});
    } else {
      return fail_with_cause("Backup não encontrado", text.error().text());
    }
  }
  const Restore* lost = nullptr;
  for (const Restore& restore : restores) {
    if (!restore.text) {
      if (lost == nullptr) lost = &restore;
      continue;
    }
    const auto target = restore_target(machine, profile, game, earlier, restore.file->path);
    if (!target) return tl::unexpected(target.error());
    if (auto saved = write_config_file(files, *target, *restore.text); !saved) return saved;
  }
  if (auto saved = forget(); !saved) return saved;
  if (lost != nullptr) {
    // Keeping the entry would leave the game optimized for ever: the copy cannot come back.
    return fail_with_cause("O Quorvel restaurou os outros arquivos do " + game.name +
                               " e deixou de considerá-lo otimizado, mas não achou a cópia de " + lost->file->path,
                           lost->missing);
  }
  return {};
}

}  // namespace quorvel::gameopt
