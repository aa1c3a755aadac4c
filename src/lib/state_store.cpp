/*
 * Turns the Store into JSON text and back and looks after its file on disk. load_store parses
 * strictly: a missing file gives the defaults at once, while an unusable one is first put aside by
 * set_aside and noted in the crash log. Start-up goes on with the defaults even when putting it
 * aside fails. save_store renders the whole Store and replaces the file at store.path, so that
 * path must be set first, as load_store does on each of its returns.
 */
#include "lib/state_store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/winpath.hpp"
#include "lib/crash_log.hpp"
#include "platform/os_error.hpp"

namespace quorvel {
namespace {

template <class Map, class Read>
Map read_map(const Json& value, Read&& read) {
  Map out;
  // Should a key arrive twice, the assignment keeps the later value.
  read_members(value, [&](const std::string& key, const Json& v) { out[key] = read(v); });
  return out;
}

PendingProcess read_pending_process(const Json& v) {
  if (v.is_number()) return PendingProcess{read_u32(v), ""};
  RecordReader r(v);
  PendingProcess p;
  p.pid = r.required("pid", read_u32);
  r.optional("exe", p.exe, read_string);
  return p;
}

std::vector<PendingProcess> read_pids(const Json& v) { return read_list(v, read_pending_process); }

Store read_store(const Json& value) {
  RecordReader r(value, RecordReader::Form::object_or_array);
  // Starting from the defaults lets a file without some of the keys still load. The reads below
  // follow the order in which render_store writes, which the array form needs; `path` is not among
  // them and is left for load_store to set.
  Store s = default_store();
  r.optional("backups", s.backups, [](const Json& v) { return read_map<std::map<std::string, Backup>>(v, read_backup); });
  r.optional("settings", s.settings, read_settings);
  r.optional("sessions", s.sessions, [](const Json& v) { return read_list(v, read_session_summary); });
  r.optional("pending_resume", s.pending_resume, read_pids);
  r.optional("pending_eco", s.pending_eco, read_pids);
  r.optional("game_caps", s.game_caps, [](const Json& v) { return read_map<std::map<std::string, std::uint32_t>>(v, read_u32); });
  r.optional("drift_ok", s.drift_ok, [](const Json& v) { return read_map<std::map<std::string, std::string>>(v, read_string); });
  r.finish();
  return s;
}

// "20250131-235959", UTC.
std::string set_aside_stamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Rounding down to the day leaves a remainder from zero to just under 24 hours, which splits
  // cleanly into hours, minutes and seconds. The zero padding below gives each part a fixed width,
  // so comparing the text of two stamps compares their times.
  const auto day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss time{floor<seconds>(when - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02ld%02ld%02ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

bool is_rejected_state_name(std::string_view name) {
  // The live state file lacks this prefix, so pruning cannot pick it.
  return name.starts_with(kRejectedStatePrefix) && name.ends_with(".json");
}

// Deletes all but the newest kKeptRejectedStates set-aside files (their names sort by time).
void prune_rejected(platform::Files& files, std::string_view data_dir) {
  auto entries = files.list(data_dir);
  // Pruning is housekeeping: a folder that cannot be listed, or a file that cannot be removed,
  // does not fail the set-aside.
  if (!entries) return;
  std::vector<std::string> names;
  for (const platform::DirEntry& e : *entries) {
    if (!e.info.is_directory() && is_rejected_state_name(e.name)) names.push_back(e.name);
  }
  std::sort(names.begin(), names.end());
  // Adding on the left avoids an unsigned wrap: with 3 names, 0 + 5 < 3 is false and nothing goes,
  // whereas 3 - 5 would be huge. With 7 names, indexes 0 and 1 are removed and five stay.
  for (std::size_t i = 0; i + kKeptRejectedStates < names.size(); ++i) {
    (void)files.remove_file(winpath::join(data_dir, names[i]));
  }
}

// Moves the unusable state file out of the next save's way (a copy when it cannot be moved and
// its bytes were read); answers the name it is kept under.
Result<std::string> set_aside(platform::Files& files, std::string_view data_dir, const std::string& path,
                              const std::string* bytes, std::chrono::system_clock::time_point when) {
  const std::string stamp = set_aside_stamp(when);
  std::string name;
  std::string target;
  for (int n = 1;; ++n) {  // a second file set aside within the same second gets "-2", ...
    name = std::string(kRejectedStatePrefix) + stamp + (n == 1 ? "" : "-" + std::to_string(n)) + ".json";
    target = winpath::join(data_dir, name);
    // A name counts as free only when the system says it is missing; another error is treated as
    // taken, so the rename cannot land on a file that merely could not be examined.
    if (const auto there = files.link_metadata(target); !there && platform::is_missing(there.error())) break;
    // The plain name and "-2" to "-100" have been tried by now; giving up keeps the loop finite
    // and leaves the state file where it is.
    if (n == 100) return fail("já há arquivos guardados demais neste segundo");
  }
  auto moved = files.rename(path, target);
  if (!moved) {
    // Null means the file could not be read either, so there is nothing to copy and the rename's
    // error is the answer.
    if (bytes == nullptr) return fail(moved.error().text());
    // create_new refuses a target that appeared since the check above. After a copy the original
    // stays in place for the next save to replace.
    if (auto copied = files.write(target, *bytes, platform::WriteMode::create_new, /*flush=*/true); !copied) {
      return fail(copied.error().text());
    }
  }
  // Run last, so the file just set aside counts among those kept.
  prune_rejected(files, data_dir);
  return name;
}

}  // namespace

Json to_json(const Backup& backup) {
  Json j = Json::object();
  j["applied_at"] = backup.applied_at;
  j["data"] = Json(backup.data);  // objects inside keep the ascending key order
  if (j["data"].is_object()) {
    // Appending to the ordered map's storage directly writes the member a second time.
    auto& members =
        static_cast<std::vector<std::pair<const std::string, Json>>&>(j["data"].get_ref<Json::object_t&>());
    // With data {"a": 2} and "a" in `repeated`, the output holds "a": 2 twice. The earlier value
    // is not restored, but read_backup finds the repetition again on the next load. A name no
    // longer in `data` is passed over.
    for (const std::string& key : backup.repeated) {
      if (const auto it = backup.data.find(key); it != backup.data.end()) members.emplace_back(key, Json(*it));
    }
  }
  return j;
}

Json to_json(const PendingProcess& process) {
  Json j = Json::object();
  j["pid"] = process.pid;
  j["exe"] = process.exe;
  return j;
}

Backup read_backup(const Json& value) {
  RecordReader r(value, RecordReader::Form::object_or_array);
  Backup b;
  b.applied_at = r.required("applied_at", read_u64);
  b.data = r.required("data", [&](const Json& data) {
    if (data.is_object()) {
      // Repetitions are noted from the incoming value because the sorted result of read_any has
      // room for one value per key. Only the top level of `data` is checked; nested objects are
      // not.
      std::set<std::string> seen;
      for (const auto& member : data.items()) {
        if (!seen.insert(member.key()).second) b.repeated.insert(member.key());
      }
    }
    return read_any(data);
  });
  r.finish();
  return b;
}

Store default_store() { return Store{}; }

std::string render_store(const Store& s) {
  Json backups = Json::object();
  for (const auto& [key, backup] : s.backups) backups[key] = to_json(backup);
  Json sessions = Json::array();
  for (const SessionSummary& summary : s.sessions) sessions.push_back(to_json(summary));
  Json j = Json::object();
  j["backups"] = std::move(backups);
  j["settings"] = to_json(s.settings);
  j["sessions"] = std::move(sessions);
  // The empty array is assigned before the loop so that the key is written even with no entries;
  // the same holds for the three collections below.
  j["pending_resume"] = Json::array();
  for (const PendingProcess& p : s.pending_resume) j["pending_resume"].push_back(to_json(p));
  j["pending_eco"] = Json::array();
  for (const PendingProcess& p : s.pending_eco) j["pending_eco"].push_back(to_json(p));
  j["game_caps"] = Json::object();
  for (const auto& [key, cap] : s.game_caps) j["game_caps"][key] = cap;
  j["drift_ok"] = Json::object();
  for (const auto& [key, signature] : s.drift_ok) j["drift_ok"][key] = signature;
  return dump_pretty(j);
}

std::optional<Store> parse_store(std::string_view text) { return read_strict(text, read_store); }

Store load_store(platform::Machine& machine, std::string_view data_dir) {
  platform::Files& files = machine.files();
  const std::string path = winpath::join(data_dir, kStateFileName);
  Store store = default_store();
  // Set before the first return, because save_store takes its target from here.
  store.path = path;
  const auto text = files.read(path);
  if (!text && platform::is_missing(text.error())) return store;
  if (text) {
    if (auto loaded = parse_store(*text)) {
      // parse_store leaves the path empty, since the file does not contain it.
      loaded->path = path;
      return std::move(*loaded);
    }
  }
  // fail_with_cause serves here only to join the phrase and the system's message; its text is
  // taken out and no error is returned.
  const std::string why = text ? "é inválido" : fail_with_cause("não pôde ser lido", text.error().text()).value().text;
  // The bytes are passed on when the read worked and only the parsing failed, which allows the
  // copy if the rename fails.
  const auto kept = set_aside(files, data_dir, path, text ? &*text : nullptr, machine.clock().now());
  append_crash_log_note(machine,
                        kept ? "O arquivo de estado " + std::string(kStateFileName) + " " + why + "; foi guardado como " +
                                   *kept + " e o Quorvel começou com o estado padrão."
                             : "O arquivo de estado " + std::string(kStateFileName) + " " + why +
                                   " e não pôde ser guardado (" + kept.error().text +
                                   "); o Quorvel começou com o estado padrão.");
  return store;
}

Status save_store(platform::Files& files, const Store& store) {
  const std::string text = render_store(store);
  // The temporary file lies in the same folder, so the rename does not have to cross volumes.
  const std::string temporary = winpath::with_extension(store.path, "tmp");
  // Flushed before the rename: after a power loss the state file is the old one or the new
  // one, never an empty one.
  if (auto written = files.write(temporary, text, platform::WriteMode::create_or_truncate, /*flush=*/true); !written) {
    return fail_with_cause("Não foi possível salvar o estado", written.error().text());
  }
  // If this fails, the temporary file stays behind; the next save truncates and reuses it.
  if (auto renamed = files.rename(temporary, store.path); !renamed) {
    return fail_with_cause("Não foi possível salvar o estado", renamed.error().text());
  }
  return {};
}

}  // namespace quorvel
