// The WLAN API of the simulated PC (see sim_net.hpp).

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sim/sim_machine.hpp"
#include "platform/sim/sim_net.hpp"
#include "platform/sim/win_messages.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

// Holds the handle counter and the settings of all clients. Changing it means reading, editing and
// writing it back under one hold of the folder's lock, or another process's change could be lost.
constexpr const char* kDocument = "wlan.json";

// Windows keeps a client's settings only while the process that holds the handle lives.
bool host_process_runs(std::int64_t host_pid) {
  // To kill, zero and negative numbers mean process groups, so they must not get that far. Zero is
  // also what load passes for an entry without "host_pid".
  if (host_pid <= 0) return false;
  // Signal 0 only tests whether the process exists; EPERM means it does but belongs to another
  // user.
  return ::kill(static_cast<pid_t>(host_pid), 0) == 0 || errno == EPERM;
}

// The document with the settings of ended processes dropped; the caller holds the folder's lock.
json load(StateFolder& folder) {
  json doc = json::object();
  // With exceptions turned off, broken text parses to a discarded value, which the next check
  // replaces with an empty object.
  if (const auto text = folder.read(kDocument)) doc = json::parse(*text, nullptr, false);
  if (!doc.is_object()) doc = json::object();
  if (!doc.contains("next_handle") || !doc["next_handle"].is_number_unsigned()) doc["next_handle"] = 1;
  json kept = json::array();
  if (doc.contains("settings") && doc["settings"].is_array()) {
    for (const json& s : doc["settings"]) {
      if (s.is_object() && host_process_runs(s.value("host_pid", std::int64_t{0}))) kept.push_back(s);
    }
  }
  // From here "settings" is always an array and "next_handle" an unsigned number, which the
  // callers rely on. The dropped entries leave the file only when a caller writes the document
  // back.
  doc["settings"] = std::move(kept);
  return doc;
}

const SimAdapter* wireless_adapter(const SimNetConfig& config, std::string_view guid) {
  for (const SimAdapter& a : config.adapters) {
    if (a.if_type == inet::IF_TYPE_IEEE80211 && a.guid == guid) return &a;
  }
  return nullptr;
}

class SimWlanClient final : public WlanClient {
 public:
  SimWlanClient(SimMachine& machine, std::uint64_t handle) : machine_(machine), handle_(handle) {}

  ~SimWlanClient() override {
    try {
      auto guard = machine_.state().lock();
      json doc = load(machine_.state());
      json kept = json::array();
      for (const json& s : doc["settings"]) {
        // Both parts must match: other clients in this process share the pid but have their own
        // handle, and their settings have to stay.
        if (!(s.value("host_pid", std::int64_t{0}) == ::getpid() && s.value("handle", std::uint64_t{0}) == handle_)) {
          kept.push_back(s);
        }
      }
      doc["settings"] = std::move(kept);
      machine_.state().write(kDocument, doc.dump(1));
    } catch (...) {
      // WlanCloseHandle's failure is nobody's business; the process's end clears the rest.
    }
  }

  OsResult<std::vector<WlanInterface>> enum_interfaces() override {
    const SimNetConfig& config = machine_.sim_net().config();
    if (const auto code = config.failure("wlan_enum")) return os_fail(win_error(*code));
    std::vector<WlanInterface> out;
    for (const SimAdapter& a : config.adapters) {
      if (a.if_type != inet::IF_TYPE_IEEE80211) continue;
      out.push_back({a.guid, a.description,
                     a.up ? wlan::wlan_interface_state_connected : wlan::wlan_interface_state_disconnected});
    }
    return out;
  }

  OsStatus set_interface(std::string_view guid, std::uint32_t opcode, bool value) override {
    const SimNetConfig& config = machine_.sim_net().config();
    // All checks come before the lock and the write, so a refused call leaves the document
    // untouched.
    if (const auto code = config.failure("wlan_set")) return os_fail(win_error(*code));
    if (opcode != wlan::wlan_intf_opcode_background_scan_enabled &&
        opcode != wlan::wlan_intf_opcode_media_streaming_mode) {
      return os_fail(win_error(win::ERROR_INVALID_PARAMETER));
    }
    if (!wireless_adapter(config, guid)) return os_fail(win_error(win::ERROR_INVALID_PARAMETER));
    auto guard = machine_.state().lock();
    json doc = load(machine_.state());
    // Added without replacing earlier entries, because each belongs to a handle. If client 1 sets
    // true and client 2 then sets false, wlan_setting gives false, and true again once client 2 is
    // closed.
    doc["settings"].push_back(
        {{"guid", guid}, {"opcode", opcode}, {"value", value}, {"host_pid", ::getpid()}, {"handle", handle_}});
    machine_.state().write(kDocument, doc.dump(1));
    return {};
  }

 private:
  SimMachine& machine_;
  std::uint64_t handle_;
};

}  // namespace

// Opening fails without any wireless adapter, whether or not one is up. The number is taken and
// the counter advanced under one lock, so two processes opening at once cannot get the same
// handle.
OsResult<std::unique_ptr<WlanClient>> SimNet::open_wlan(std::uint32_t client_version) {
  if (const auto code = failure("wlan_open")) return os_fail(win_error(*code));
  if (client_version != 1 && client_version != wlan::CLIENT_VERSION_2) {
    return os_fail(win_error(win::ERROR_INVALID_PARAMETER));
  }
  bool wireless = false;
  for (const SimAdapter& a : config_.adapters) wireless = wireless || a.if_type == inet::IF_TYPE_IEEE80211;
  if (!wireless) return os_fail(win_error(wlan::ERROR_SERVICE_NOT_ACTIVE));
  auto guard = machine_.state().lock();
  json doc = load(machine_.state());
  const std::uint64_t handle = doc["next_handle"].get<std::uint64_t>();
  doc["next_handle"] = handle + 1;
  machine_.state().write(kDocument, doc.dump(1));
  return std::make_unique<SimWlanClient>(machine_, handle);
}

// Gives nothing when no client that is still open in a running process has set this opcode on the
// adapter.
std::optional<bool> SimNet::wlan_setting(std::string_view guid, std::uint32_t opcode) {
  auto guard = machine_.state().lock();
  // The const operator[] does not add a missing key, so the loop depends on load having put
  // "settings" there.
  const json doc = load(machine_.state());
  std::optional<bool> value;
  for (const json& s : doc["settings"]) {
    if (s.value("guid", std::string()) == guid && s.value("opcode", std::uint32_t{0}) == opcode) {
      // No early exit: entries are in the order they were set, so the last match is the newest.
      value = s.value("value", false);
    }
  }
  return value;
}

}  // namespace quorvel::platform::sim
