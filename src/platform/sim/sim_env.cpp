/*
 * Answers environment-variable and folder lookups for a simulated PC from tables filled once in
 * the constructor. Defaults are derived from the user name, the machine description's variables
 * are laid over them, and the folders are then computed, some of them from the resulting
 * variables. A folder entry is either a path or an object with an error code, which the lookups
 * turn into a failed result. The temp, tool and standard folder methods build on these lookups and
 * so see the same overrides.
 */
#include "platform/sim/sim_env.hpp"

#include "common/text.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/win_messages.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

// standard_folders returns its paths in this order. A new folder must be added here, in
// known_folder_name and in the constructor's table.
constexpr KnownFolder kAllFolders[] = {
    KnownFolder::roaming_app_data, KnownFolder::local_app_data, KnownFolder::program_data,
    KnownFolder::program_files,    KnownFolder::program_files_x86, KnownFolder::profile,
    KnownFolder::documents,        KnownFolder::saved_games,    KnownFolder::desktop,
    KnownFolder::startup,          KnownFolder::common_startup, KnownFolder::windows,
};

}  // namespace

// These names are the keys of folders_ and of the description's "known_folders" section, so
// renaming one breaks existing descriptions.
const char* known_folder_name(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::roaming_app_data: return "roaming_app_data";
    case KnownFolder::local_app_data: return "local_app_data";
    case KnownFolder::program_data: return "program_data";
    case KnownFolder::program_files: return "program_files";
    case KnownFolder::program_files_x86: return "program_files_x86";
    case KnownFolder::profile: return "profile";
    case KnownFolder::documents: return "documents";
    case KnownFolder::saved_games: return "saved_games";
    case KnownFolder::desktop: return "desktop";
    case KnownFolder::startup: return "startup";
    case KnownFolder::common_startup: return "common_startup";
    case KnownFolder::windows: return "windows";
  }
  return "";
}

SimEnv::SimEnv(const json& machine) {
  const json& user = section(machine, "user");
  const std::string name = field_string(user, "name", "Jogador", "user");
  const std::string profile = "C:\\Users\\" + name;
  const std::string roaming = profile + "\\AppData\\Roaming";
  const std::string local = profile + "\\AppData\\Local";
  const std::map<std::string, std::string> defaults = {
      {"ALLUSERSPROFILE", "C:\\ProgramData"},
      {"APPDATA", roaming},
      {"COMPUTERNAME", field_string(machine, "computer_name", "DESKTOP-QUORVEL")},
      {"HOMEDRIVE", "C:"},
      {"HOMEPATH", "\\Users\\" + name},
      {"LOCALAPPDATA", local},
      {"OS", "Windows_NT"},
      {"PROGRAMDATA", "C:\\ProgramData"},
      {"PROGRAMFILES", "C:\\Program Files"},
      {"PROGRAMFILES(X86)", "C:\\Program Files (x86)"},
      {"PUBLIC", "C:\\Users\\Public"},
      {"SYSTEMDRIVE", "C:"},
      {"SYSTEMROOT", "C:\\Windows"},
      {"TEMP", local + "\\Temp"},
      {"TMP", local + "\\Temp"},
      {"USERNAME", name},
      {"USERPROFILE", profile},
      {"WINDIR", "C:\\Windows"},
  };
  vars_ = defaults;
  // Names are upper-cased here and again in var, which makes lookups ignore case as Windows does.
  // A null removes a default variable, while an empty string keeps it defined.
  for (const auto& [key, value] : section(machine, "env").items()) {
    if (value.is_null()) {
      vars_.erase(ascii_upper(key));
    } else {
      vars_[ascii_upper(key)] = as_string(value, "env." + key);
    }
  }

  // Reads the variables after the overrides are in, so a SYSTEMROOT of D:\Windows also moves the
  // system directory to D:\Windows\System32. A removed variable yields the fallback.
  const auto v = [&](const char* key, const std::string& fallback) {
    const auto it = vars_.find(key);
    return it != vars_.end() ? it->second : fallback;
  };
  const std::string program_data = v("PROGRAMDATA", "C:\\ProgramData");
  // The user's folders come from the profile path, not from the variables: overriding APPDATA
  // changes var("APPDATA") but leaves roaming_app_data where it was. Program and Windows folders
  // do follow their variables.
  folders_ = {
      {"roaming_app_data", roaming},
      {"local_app_data", local},
      {"program_data", program_data},
      {"program_files", v("PROGRAMFILES", "C:\\Program Files")},
      {"program_files_x86", v("PROGRAMFILES(X86)", "C:\\Program Files (x86)")},
      {"profile", profile},
      {"documents", profile + "\\Documents"},
      {"saved_games", profile + "\\Saved Games"},
      {"desktop", profile + "\\Desktop"},
      {"startup", roaming + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {"common_startup", program_data + "\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
      {"windows", v("SYSTEMROOT", "C:\\Windows")},
  };
  // A folder is its path, or {"fail": code} for a lookup that fails.
  const auto folder_value = [](const json& value, const std::string& where, std::uint32_t code) {
    // Other values must be objects, and one without "fail" takes the code passed in. The lookups
    // later tell success from failure by whether the stored value is an object.
    if (value.is_string()) return value;
    return json{{"fail", field_u32(as_object(value, where), "fail", code, where)}};
  };
  // Applied last, so an entry here wins over the computed path, while folders not named keep
  // theirs.
  for (const auto& [key, value] : section(machine, "known_folders").items()) {
    folders_[key] = folder_value(value, "known_folders." + key, win::ERROR_FILE_NOT_FOUND);
  }
  system_directory_ = folder_value(machine.value("system_directory", json(v("SYSTEMROOT", "C:\\Windows") + "\\System32")),
                                   "system_directory", win::ERROR_INVALID_PARAMETER);
  const json& app = section(machine, "app");
  const std::string exe = field_string(app, "exe", "C:\\Program Files\\Quorvel\\quorvel.exe", "app");
  // Unless given, the resources lie in the folder of the executable, or in the drive root when its
  // path has no parent.
  resources_ = field_string(app, "resources", winpath::parent(exe).value_or("C:\\"), "app");
}

std::optional<std::string> SimEnv::var(std::string_view name) {
  const auto it = vars_.find(ascii_upper(name));
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

OsResult<std::string> SimEnv::folder(const std::string& name) {
  const auto it = folders_.find(name);
  if (it == folders_.end()) return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  if (it->second.is_object()) return os_fail(win_error(it->second.value("fail", win::ERROR_FILE_NOT_FOUND)));
  return it->second.get<std::string>();
}

OsResult<std::string> SimEnv::known_folder(KnownFolder folder_id) { return folder(known_folder_name(folder_id)); }

OsResult<std::string> SimEnv::system_directory() {
  if (system_directory_.is_object()) {
    return os_fail(win_error(system_directory_.value("fail", win::ERROR_INVALID_PARAMETER)));
  }
  return system_directory_.get<std::string>();
}

// GetTempPathW's order: TMP, TEMP, USERPROFILE, then the Windows folder.
OsResult<std::string> SimEnv::temp_directory() {
  std::optional<std::string> dir = var("TMP");
  if (!dir) dir = var("TEMP");
  if (!dir) dir = var("USERPROFILE");
  if (!dir) dir = folder(known_folder_name(KnownFolder::windows)).value_or("C:\\Windows");
  // GetTempPathW ends its path in a backslash, so one is added unless it is there. The empty test
  // must come first, since back() needs a character.
  if (dir->empty() || dir->back() != '\\') dir->push_back('\\');
  return *dir;
}

OsResult<std::string> SimEnv::resource_directory() { return resources_; }

std::string SimEnv::tool_folder() {
  constexpr std::size_t kMaxPath = 260;  // terminator included
  // The limit counts UTF-16 units, not UTF-8 bytes, so the path is converted before measuring; at
  // most 259 units fit beside the terminator. A failed lookup or a longer path gives the fixed
  // folder instead of an error.
  if (auto sys = system_directory(); sys && utf8_to_utf16_lossy(*sys).size() < kMaxPath) return *sys;
  return "C:\\Windows\\System32";
}

std::vector<std::string> SimEnv::standard_folders() {
  std::vector<std::string> out;
  for (KnownFolder f : kAllFolders) {
    // Folders set to fail are skipped, so the list can be shorter than the table. Duplicates are
    // not removed, and the temp path keeps its trailing backslash.
    if (auto path = known_folder(f)) out.push_back(*path);
  }
  out.push_back(tool_folder());
  if (auto temp = temp_directory()) out.push_back(*temp);
  out.push_back(resources_);
  out.push_back("C:\\Users\\Public");
  return out;
}

}  // namespace quorvel::platform::sim
