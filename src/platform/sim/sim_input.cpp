/*
 * Keeps the mouse and accessibility-key settings as one JSON document in the state folder and
 * answers the get and set calls from it. Each getter and setter asks failure() first, so a
 * configured error is returned before the settings are touched. Setters then go through change(),
 * which edits and saves the state under the folder's lock, while getters copy it out through
 * state(). The failure table and the broadcast list live only in memory behind mutex_, which
 * failure() releases before the folder is locked, so the two locks are not held together.
 */
#include "platform/sim/sim_input.hpp"

#include <array>
#include <stdexcept>

#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_values.hpp"
#include "platform/sim/win_messages.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

constexpr const char* kInputDocument = "input.json";
// These names must match the strings the getters and setters below pass to failure() and change().
// The constructor checks the machine file against them; inject_failure() does not consult the
// list.
constexpr std::array<std::string_view, 8> kCalls = {"get_mouse",       "set_mouse",       "get_sticky_keys",
                                                    "set_sticky_keys", "get_filter_keys", "set_filter_keys",
                                                    "get_toggle_keys", "set_toggle_keys"};

// The range is checked before narrowing, because the cast alone would turn 0x100000000 into 0.
std::uint32_t u32_of(const json& desc, std::string_view where) {
  const std::uint64_t v = machine_number(desc, where);
  if (v > 0xFFFFFFFFu) throw MachineFileError(std::string(where) + " is not a 32-bit number");
  return static_cast<std::uint32_t>(v);
}

// Writes every setting, changed or not, so after the first save the document no longer leans on
// the machine file's values. The keys must stay the ones from_document() reads.
json to_document(const InputState& s) {
  return {{"mouse", s.mouse},
          {"sticky_keys", s.sticky},
          {"filter_keys",
           {{"flags", s.filter.flags},
            {"wait_ms", s.filter.wait_msec},
            {"delay_ms", s.filter.delay_msec},
            {"repeat_ms", s.filter.repeat_msec},
            {"bounce_ms", s.filter.bounce_msec}}},
          {"toggle_keys", s.toggle}};
}

// The machine file's section and the state document share one form.
InputState from_document(const json& doc, const InputState& defaults) {
  // Absent keys keep the value from defaults: {"sticky_keys": 506} changes that word alone and
  // leaves the mouse at 6, 10, 1.
  InputState s = defaults;
  if (!doc.is_object()) throw MachineFileError("input must be an object");
  if (doc.contains("mouse")) {
    const json& m = doc["mouse"];
    // The exact size is required before the loop indexes the array, since reading past the end of
    // a const json array is undefined.
    if (!m.is_array() || m.size() != 3) throw MachineFileError("input.mouse must list three whole numbers");
    for (std::size_t i = 0; i < 3; ++i) {
      // Negative whole numbers pass, but 6.0 is refused because the JSON library stores it as a
      // floating-point value.
      if (!m[i].is_number_integer()) throw MachineFileError("input.mouse must list three whole numbers");
      s.mouse[i] = m[i].get<std::int32_t>();
    }
  }
  if (doc.contains("sticky_keys")) s.sticky = u32_of(doc["sticky_keys"], "input.sticky_keys");
  if (doc.contains("toggle_keys")) s.toggle = u32_of(doc["toggle_keys"], "input.toggle_keys");
  if (doc.contains("filter_keys")) {
    const json& f = doc["filter_keys"];
    if (!f.is_object()) throw MachineFileError("input.filter_keys must be an object");
    // Each key is optional on its own, and the error carries the full path, such as
    // input.filter_keys.wait_ms.
    auto field = [&](const char* key, std::uint32_t& out) {
      if (f.contains(key)) out = u32_of(f[key], std::string("input.filter_keys.") + key);
    };
    field("flags", s.filter.flags);
    field("wait_ms", s.filter.wait_msec);
    field("delay_ms", s.filter.delay_msec);
    field("repeat_ms", s.filter.repeat_msec);
    field("bounce_ms", s.filter.bounce_msec);
  }
  return s;
}

}  // namespace

// The machine file's section is parsed once, here, so a malformed one throws even if the folder
// already holds a document. The result then fills two roles: the answer while the document is
// empty, and the fallback for keys a document lacks.
SimInput::SimInput(StateFolder& folder, const json& input)
    : folder_(folder),
      state_(
          folder, kInputDocument,
          [initial = from_document(input.is_null() ? json::object() : input, InputState{})](const json& doc) {
            // Before the first change the folder holds no document: the machine file's settings.
            return doc.empty() ? initial : from_document(doc, initial);
          },
          to_document) {
  for (const auto& [call, code] : section(input, "fail").items()) {
    bool known = false;
    // A misspelt name has to stop construction, because failure() would never look it up and the
    // wanted error would silently not occur.
    for (std::string_view c : kCalls) known = known || c == call;
    if (!known) throw MachineFileError("input.fail names an unknown call " + call);
    failures_[call] = u32_of(code, "input.fail." + call);
  }
}

// A stored 0 counts as no failure, the same as a missing entry, which lets inject_failure() cancel
// an error that came from the machine file.
std::optional<OsError> SimInput::failure(const std::string& call) {
  std::lock_guard lock(mutex_);
  const auto it = failures_.find(call);
  if (it == failures_.end() || it->second == 0) return std::nullopt;
  return win_error(it->second);
}

// Replaces whatever the machine file set for the call and writes nothing to the state folder.
void SimInput::inject_failure(const std::string& call, std::uint32_t code) {
  std::lock_guard lock(mutex_);
  failures_[call] = code;
}

// A configured failure returns before the lock is taken, so a failed set leaves both the state and
// the document as they were. The lock then spans reading, editing and saving; releasing it in
// between would let another writer's change be lost.
template <class Change>
OsStatus SimInput::change(const std::string& call, Change&& apply) {
  if (auto error = failure(call)) return os_fail(*error);
  auto guard = folder_.lock();
  // The callback edits the current state in place, and save() takes no argument because it writes
  // that same object.
  apply(state_.current());
  state_.save();
  return {};
}

// The copy is made while the guard is still held, so callers get a consistent snapshot. Configured
// failures are not consulted, so the settings stay visible even when the getters are set to fail.
InputState SimInput::state() {
  auto guard = folder_.lock();
  return state_.current();
}

OsResult<MouseParams> SimInput::get_mouse() {
  if (auto error = failure("get_mouse")) return os_fail(*error);
  return state().mouse;
}

OsStatus SimInput::set_mouse(const MouseParams& params) {
  return change("set_mouse", [&](InputState& s) { s.mouse = params; });
}

OsResult<std::uint32_t> SimInput::get_sticky_keys() {
  if (auto error = failure("get_sticky_keys")) return os_fail(*error);
  return state().sticky;
}

OsStatus SimInput::set_sticky_keys(std::uint32_t flags) {
  return change("set_sticky_keys", [&](InputState& s) { s.sticky = flags; });
}

OsResult<FilterKeys> SimInput::get_filter_keys() {
  if (auto error = failure("get_filter_keys")) return os_fail(*error);
  return state().filter;
}

OsStatus SimInput::set_filter_keys(const FilterKeys& keys) {
  return change("set_filter_keys", [&](InputState& s) { s.filter = keys; });
}

OsResult<std::uint32_t> SimInput::get_toggle_keys() {
  if (auto error = failure("get_toggle_keys")) return os_fail(*error);
  return state().toggle;
}

OsStatus SimInput::set_toggle_keys(std::uint32_t flags) {
  return change("set_toggle_keys", [&](InputState& s) { s.toggle = flags; });
}

void SimInput::broadcast(std::string_view area) {
  std::lock_guard lock(mutex_);
  // Stores an owned string, as the view's text may be gone once the call returns.
  broadcasts_.emplace_back(area);
}

std::vector<std::string> SimInput::broadcasts() {
  std::lock_guard lock(mutex_);
  return broadcasts_;
}

}  // namespace quorvel::platform::sim
