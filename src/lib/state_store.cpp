#include "lib/state_store.hpp"

#include "common/winpath.hpp"

namespace quorvel {
namespace {

template <class Map, class Read>
Map read_map(const Json& value, Read&& read) {
  Map out;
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

}  // namespace

Json to_json(const Backup& backup) {
  Json j = Json::object();
  j["applied_at"] = backup.applied_at;
  j["data"] = Json(backup.data);  // objects inside keep the ascending key order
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
  b.data = r.required("data", read_any);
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

Store load_store(platform::Files& files, std::string_view data_dir) {
  const std::string path = winpath::join(data_dir, kStateFileName);
  Store store = default_store();
  if (const auto text = files.read(path)) {
    if (auto loaded = parse_store(*text)) store = std::move(*loaded);
  }
  store.path = path;
  return store;
}

Status save_store(platform::Files& files, const Store& store) {
  const std::string text = render_store(store);
  const std::string temporary = winpath::with_extension(store.path, "tmp");
  // Flushed before the rename: after a power loss the state file is the old one or the new
  // one, never an empty one.
  if (auto written = files.write(temporary, text, platform::WriteMode::create_or_truncate, /*flush=*/true); !written) {
    return fail_with_cause("Não foi possível salvar o estado", written.error().text());
  }
  if (auto renamed = files.rename(temporary, store.path); !renamed) {
    return fail_with_cause("Não foi possível salvar o estado", renamed.error().text());
  }
  return {};
}

}  // namespace quorvel
