/*
 * Turns a profile's path templates into files on this machine and compares the values in those
 * files with the wanted ones. A template's macros are first resolved into a PathMacros map and
 * replaced as text; the result is then either walked folder by folder on disk or matched against a
 * given path by its components alone. The matches that collect_profile_files builds are what
 * read_fps_cap and compare_profile_files take. path_macros and expand_path_macros must go through
 * the macros in the same order, because a folder's text can itself hold a later macro.
 */
#include "gamecfg/config_files.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "gamecfg/game_folders.hpp"
#include "lib/registry_reader.hpp"

namespace quorvel::gamecfg {
namespace {

// The order in which the macros are replaced: %LOCALAPPDATA% before %APPDATA%, which it holds.
constexpr const char* kPathMacroOrder[] = {"INSTALL",     "LOCALAPPDATA", "APPDATA", "USERPROFILE",
                                           "PROGRAMDATA", "DOCUMENTS",    "SAVEDGAMES", "STEAM"};

constexpr std::string_view kUserShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that holds `from` itself is not
  // expanded again and the loop ends.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string append_component(std::string_view base, std::string_view component) {
  std::string out(base);
  // A base that already ends in a backslash, such as the root "C:\", gets no second one, and an
  // empty base yields the bare component.
  if (!out.empty() && out.back() != '\\') out.push_back('\\');
  out.append(component);
  return out;
}

// The non-empty components of a path, cut at "\\" and "/", as the template walk reads them.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  // The bound includes path.size() so that the last component is taken even without a separator
  // behind it; `pos` then becomes size + 1 and ends the loop.
  while (pos <= path.size()) {
    std::size_t end = path.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) out.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// A listing entry that is a folder, a link or junction to one included.
bool is_folder(platform::Files& files, const std::string& path, const platform::DirEntry& entry) {
  // For a link the listed entry describes the link itself, so its target is looked up by path;
  // when that lookup gives nothing, the entry does not count as a folder.
  if (!entry.info.is_reparse_point()) return entry.info.is_directory();
  const auto followed = files.metadata(path);
  return followed && followed->is_directory();
}

}  // namespace

std::string user_shell_folder(platform::Machine& machine, std::string_view value_name, std::string_view fallback) {
  const std::string profile = machine.env().var("USERPROFILE").value_or("");
  const auto value =
      read_registry_value(machine.registry(), platform::RegistryHive::HKEY_CURRENT_USER, kUserShellFolders, value_name);
  if (value && value->is_sz()) {
    std::string folder = std::get<std::string>(value->value);
    // This has to happen here: the template's own %USERPROFILE% is replaced before %DOCUMENTS% and
    // %SAVEDGAMES%, so one brought in by this value would otherwise stay in the path.
    replace_all(folder, "%USERPROFILE%", profile);
    return folder;
  }
  return append_component(profile, fallback);
}

PathMacros path_macros(platform::Machine& machine, std::string_view path_template, std::string_view install_dir) {
  // Walked in the order the expansion replaces them, so that a folder named after a later macro
  // is looked up exactly when the expansion would meet it.
  PathMacros macros;
  std::string path(path_template);
  // Records a macro only if the partly expanded path holds it at this point, then replaces it so
  // that the next lookups see the folder's text. With INSTALL = "%APPDATA%\Game" and the template
  // "%INSTALL%\a.ini", APPDATA is recorded too, although the template never names it.
  const auto take = [&](const char* name, const std::optional<std::string>& value) {
    if (!value) return;
    const std::string token = "%" + std::string(name) + "%";
    if (path.find(token) == std::string::npos) return;
    macros[name] = *value;
    replace_all(path, token, *value);
  };
  take("INSTALL", std::string(install_dir));
  for (const char* name : {"LOCALAPPDATA", "APPDATA", "USERPROFILE", "PROGRAMDATA"}) take(name, machine.env().var(name));
  // The token is tested before the call because the argument would be evaluated first, reading the
  // registry for templates that have no use for the folder. The two lookups below are guarded for
  // the same reason.
  if (path.find("%DOCUMENTS%") != std::string::npos) take("DOCUMENTS", user_shell_folder(machine, "Personal", "Documents"));
  if (path.find("%SAVEDGAMES%") != std::string::npos) {
    take("SAVEDGAMES", user_shell_folder(machine, "{4C5C32FF-BB9D-43b0-B5B4-2D72E54EAAA4}", "Saved Games"));
  }
  if (path.find("%STEAM%") != std::string::npos) take("STEAM", steam_install_path(machine));
  return macros;
}

std::string expand_path_macros(const PathMacros& macros, std::string_view path_template) {
  std::string path(path_template);
  for (const char* name : kPathMacroOrder) {
    // A macro without an entry keeps its percent signs in the path, which is how the absolute-path
    // checks later recognise an unresolved leading macro.
    if (const auto it = macros.find(name); it != macros.end()) replace_all(path, "%" + std::string(name) + "%", it->second);
  }
  return path;
}

std::string expand_path_macros(platform::Machine& machine, std::string_view path_template,
                               std::string_view install_dir) {
  return expand_path_macros(path_macros(machine, path_template, install_dir), path_template);
}

// Walks the expanded path from the left while keeping every candidate that is still possible.
// "C:\Games\*\a.ini" goes from "C:\" to "C:\Games", then to one candidate per sub-folder, then to
// each of those with "a.ini" appended. Plain names are appended unchecked; only the metadata
// lookup at the end decides which candidates exist.
std::vector<std::string> expand_path_template(platform::Machine& machine, std::string_view path_template,
                                              std::string_view install_dir) {
  const std::string path = expand_path_macros(machine, path_template, install_dir);
  platform::Files& files = machine.files();
  std::vector<std::string> candidates{""};
  bool first = true;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find_first_of("\\/", pos);
    if (end == std::string::npos) end = path.size();
    const std::string_view component = std::string_view(path).substr(pos, end - pos);
    pos = end + 1;
    if (component == "*") {
      std::vector<std::string> next;
      for (const std::string& folder : candidates) {
        const auto listed = files.list(folder);
        // A folder that is missing or cannot be listed drops out alone; the other candidates go
        // on.
        if (!listed) continue;
        for (const platform::DirEntry& entry : *listed) {
          std::string child = append_component(folder, entry.name);
          if (is_folder(files, child, entry)) next.push_back(std::move(child));
        }
      }
      candidates = std::move(next);
    } else if (first) {
      // The drive gets its backslash at once, since "C:" without one means the current folder of
      // that drive, not its root.
      candidates = {std::string(component) + "\\"};
    } else if (!component.empty()) {
      for (std::string& candidate : candidates) candidate = append_component(candidate, component);
    }
    first = false;
    // Once a "*" has found no folder, no later component can bring a candidate back.
    if (candidates.empty()) break;
  }

  std::vector<std::string> found;
  for (std::string& candidate : candidates) {
    const auto info = files.metadata(candidate);
    if (info && !info->is_directory()) found.push_back(std::move(candidate));
  }
  return found;
}

bool path_matches_template(const PathMacros& macros, std::string_view path_template, std::string_view path) {
  const std::string expanded = expand_path_macros(macros, path_template);
  // A macro that could not be resolved leaves a relative path, which names no file of this PC.
  if (!winpath::is_absolute(expanded) || !winpath::is_absolute(path)) return false;
  const std::vector<std::string_view> wanted = path_components(expanded);
  const std::vector<std::string_view> given = path_components(path);
  // Equal counts mean that "*" stands for exactly one component, never for none or several, and
  // that both lists can be indexed together below.
  if (wanted.empty() || wanted.size() != given.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // A step out of a folder or a component that only means "here" never names a game file,
    // whatever the template.
    if (given[i] == "." || given[i] == "..") return false;
    // The first component is compared literally even if it is "*", so a wildcard never stands for
    // a drive.
    if (i > 0 && wanted[i] == "*") continue;
    if (to_lower(wanted[i]) != to_lower(given[i])) return false;
  }
  return true;
}

bool path_matches_template(platform::Machine& machine, std::string_view path_template, std::string_view install_dir,
                           std::string_view path) {
  return path_matches_template(path_macros(machine, path_template, install_dir), path_template, path);
}

// Carries a path over when its folders have moved. With DOCUMENTS "C:\Docs" earlier and
// "D:\My\Docs" now, the template "%DOCUMENTS%\*\a.ini" and the path "C:\Docs\77\a.ini" give the
// name "77" and the result "D:\My\Docs\77\a.ini". Names are paired by their order among the "*"
// components, not by position, because the two folders can differ in depth.
std::optional<std::string> path_with_folders(const PathMacros& earlier, const PathMacros& now,
                                             std::string_view path_template, std::string_view path) {
  if (!path_matches_template(earlier, path_template, path)) return std::nullopt;
  const std::string was = expand_path_macros(earlier, path_template);
  const std::string is = expand_path_macros(now, path_template);
  if (!winpath::is_absolute(is)) return std::nullopt;
  // The names the "*" components stood for, in order; the first component is a drive, never one.
  const std::vector<std::string_view> wanted = path_components(was);
  const std::vector<std::string_view> given = path_components(path);
  std::vector<std::string_view> names;
  for (std::size_t i = 1; i < wanted.size(); ++i) {
    // Indexing `given` is in range because the match above has already required both lists to be
    // equally long.
    if (wanted[i] == "*") names.push_back(given[i]);
  }
  // A folder on a share keeps its two leading backslashes.
  std::string out = is.starts_with("\\\\") || is.starts_with("//") ? "\\\\" : "";
  std::size_t next = 0;
  const std::vector<std::string_view> components = path_components(is);
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view component = components[i];
    if (i > 0 && component == "*") {
      // A folder in either map can hold a "*" component of its own, which makes the counts differ.
      // Too few names end here and left-over ones after the loop, so no name is put in the wrong
      // place or lost.
      if (next == names.size()) return std::nullopt;
      component = names[next++];
    }
    if (i > 0) out.push_back('\\');
    out.append(component);
  }
  if (next != names.size()) return std::nullopt;
  return out;
}

std::vector<ProfileFileMatch> collect_profile_files(platform::Machine& machine, std::span<const ProfileFile> files,
                                                    std::string_view install_dir) {
  std::vector<ProfileFileMatch> matches;
  for (const ProfileFile& file : files) {
    for (std::string& path : expand_path_template(machine, file.path_template, install_dir)) {
      // Two profile files that stand for the same path give two matches, each with its own format
      // and settings.
      matches.push_back({std::move(path), file.format, file.settings});
    }
  }
  return matches;
}

std::string read_config_file(platform::Files& files, std::string_view path) {
  auto text = files.read(path);
  // Callers cannot tell an unreadable file from an empty one: in both, every key reads as absent.
  if (!text || !is_valid_utf8(*text)) return {};
  return std::move(*text);
}

std::optional<FpsCapReading> read_fps_cap(platform::Files& files, std::string_view profile_id,
                                          std::span<const ProfileFileMatch> matches) {
  const FpsLimitHint hint = fps_limit_hint(profile_id);
  if (!hint.config_key) return std::nullopt;
  for (const ProfileFileMatch& match : matches) {
    if (match.format != ConfigFormat::Ini) continue;
    const auto text = files.read(match.path);
    if (!text || !is_valid_utf8(*text)) continue;
    // The hint holds only a bare name, so the first search finds the section around it and the
    // second reads the value under that qualified key. The value must be read before `key` is
    // moved into the result.
    if (auto key = read_fps_cap_value(*text, *hint.config_key)) {
      auto current = read_config_value(*text, ConfigFormat::Ini, *key);
      return FpsCapReading{std::move(*key), std::move(current)};
    }
  }
  return std::nullopt;
}

std::vector<SettingCheck> compare_profile_files(platform::Files& files, std::span<const ProfileFileMatch> matches,
                                                const HardwareFacts& facts) {
  std::vector<SettingCheck> checks;
  for (const ProfileFileMatch& match : matches) {
    const std::string text = read_config_file(files, match.path);
    for (const ProfileSetting& setting : match.settings) {
      // This test comes before the duplicate test, so a key that does not apply to an earlier file
      // can still be compared in a later one. Only a comparison that was really made blocks later
      // ones.
      if (!setting_applies(text, match.format, setting)) continue;
      const bool seen =
          std::any_of(checks.begin(), checks.end(), [&](const SettingCheck& c) { return c.key == setting.key; });
      if (seen) continue;
      SettingCheck check{setting.label, setting.key, fill_placeholders(setting.value, facts),
                         read_config_value(text, match.format, setting.key), false};
      // Compares the filled-in wanted text, not the setting's raw value, which may still hold
      // placeholders.
      check.equal = config_values_equal(check.current, check.wanted);
      checks.push_back(std::move(check));
    }
  }
  return checks;
}

}  // namespace quorvel::gamecfg
