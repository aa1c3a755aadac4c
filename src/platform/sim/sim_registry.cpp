/*
 * Keeps one image of keys, values and denials in the state folder and answers registry calls from
 * it. SimRegistry turns a hive and path into one lower-cased full path, looks it up, checks access
 * and hands out a SimRegistryKey. That handle keeps only the path and the granted access, and
 * finds its key again on each call that touches the image. Public calls on the image hold the
 * folder's lock from lookup to save, so a change is written before the lock is released.
 */
#include "platform/sim/sim_registry.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "common/utf.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/win_messages.hpp"

namespace quorvel::platform::sim {
namespace {

using nlohmann::json;

// Indexed by the numeric value of RegistryHive, so the order must follow that enum.
constexpr std::string_view kHiveNames[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

std::string_view hive_name(RegistryHive hive) { return kHiveNames[static_cast<int>(hive)]; }

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Registry strings end with a UTF-16 NUL, two zero bytes: "A" becomes 41 00 00 00 and empty text
// 00 00.
std::vector<std::uint8_t> utf16_with_nul(std::string_view text) {
  std::string bytes = utf8_to_utf16le_bytes(text);
  bytes.append(2, '\0');
  return bytes_of(bytes);
}

// Lowest byte first: 258 in four bytes is 02 01 00 00. The size may be at most 8, since shifting a
// 64-bit value by 64 or more is undefined.
std::vector<std::uint8_t> little_endian(std::uint64_t v, int size) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// Reverses render_image. Only the path in its original case is stored; the map's key is derived
// from it again. A missing field throws, because at() is used throughout.
RegistryImage parse_image(const json& doc) {
  RegistryImage image;
  for (const json& k : list_section(doc, "keys")) {
    RegistryImage::Key key{k.at("path").get<std::string>(), {}};
    for (const json& v : list_section(k, "values")) {
      // Hex that does not decode loads as a value without bytes, while the rest of the document
      // still loads.
      const auto data = hex_decode(v.at("data").get<std::string>()).value_or("");
      key.values.push_back({v.at("name").get<std::string>(), {v.at("type").get<std::uint32_t>(), bytes_of(data)}});
    }
    // to_lower builds its own string before the Key is moved into the map, so both can stand in
    // one call. Of two paths that differ only in case, the first is kept.
    image.keys.emplace(to_lower(key.path), std::move(key));
  }
  // These paths were lower-cased before they were saved, so they go in unchanged.
  for (const auto& [path, denial] : section(doc, "denials").items()) {
    image.denials[path] = static_cast<RegistryDenial>(denial.get<int>());
  }
  return image;
}

json render_image(const RegistryImage& image) {
  // Starts as an array, so that a registry without keys is written as [] and not as null.
  json keys = json::array();
  for (const auto& [lower, key] : image.keys) {
    json values = json::array();
    for (const auto& v : key.values) {
      const std::string data(v.value.data.begin(), v.value.data.end());
      values.push_back({{"name", v.name}, {"type", v.value.type}, {"data", hex_encode(data)}});
    }
    keys.push_back({{"path", key.path}, {"values", std::move(values)}});
  }
  json denials = json::object();
  for (const auto& [path, denial] : image.denials) denials[path] = static_cast<int>(denial);
  return {{"keys", std::move(keys)}, {"denials", std::move(denials)}};
}

// One matching bit is enough. Access made up only of other bits, such as READ_CONTROL, counts as
// neither reading nor writing and passes check_access.
bool wants_read(std::uint32_t access) {
  return (access & (reg::KEY_QUERY_VALUE | reg::KEY_ENUMERATE_SUB_KEYS | 0x10 /* KEY_NOTIFY */)) != 0;
}
bool wants_write(std::uint32_t access) {
  return (access & (reg::KEY_SET_VALUE | reg::KEY_CREATE_SUB_KEY | 0x20 /* KEY_CREATE_LINK */ | 0x10000 /* DELETE */)) != 0;
}

// The paths from the hive's root down to `path`.
std::vector<std::string> ancestry(std::string_view lower_path) {
  // "a\b\c" gives "a", "a\b" and "a\b\c": the loop cuts before each backslash and the whole path
  // is added last. A bare hive name gives just itself.
  std::vector<std::string> out;
  for (std::size_t pos = lower_path.find('\\'); pos != std::string_view::npos; pos = lower_path.find('\\', pos + 1)) {
    out.emplace_back(lower_path.substr(0, pos));
  }
  out.emplace_back(lower_path);
  return out;
}

// Relies on full_path, which leaves no trailing or doubled backslash behind.
bool is_hive_root(std::string_view lower_path) { return lower_path.find('\\') == std::string_view::npos; }

// Adds a key and every missing key above it (not the hive root, which always exists).
void add_key_with_parents(RegistryImage& image, std::string_view full) {
  // Takes the path in its original case, which each new level keeps for display. try_emplace
  // leaves a level that exists untouched, with its values and its earlier spelling.
  for (const std::string& level : ancestry(full)) {
    if (is_hive_root(level)) continue;
    image.keys.try_emplace(to_lower(level), RegistryImage::Key{level, {}});
  }
}

}  // namespace

// An open key. It holds a path instead of a pointer into the image, so deleting the key makes
// later calls fail cleanly with an error. Denials and administrator rights were settled when it
// was opened; afterwards only the access bits in access_ are tested. The registry must outlive it.
class SimRegistryKey final : public RegistryKey {
 public:
  SimRegistryKey(SimRegistry& registry, std::string lower_path, std::uint32_t access)
      : registry_(registry), lower_path_(std::move(lower_path)), access_(access) {}

  OsResult<RegistryValue> query_value(std::string_view name) override {
    if ((access_ & reg::KEY_QUERY_VALUE) == 0) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    auto guard = registry_.folder_.lock();
    auto key = find();
    if (!key) return os_fail(key.error());
    // Value names are compared without regard to case, and the caller gets a copy that stays valid
    // after the lock is released.
    for (const auto& v : (*key)->values) {
      if (equals_lower(v.name, name)) return v.value;
    }
    return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  }

  OsStatus set_value(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) override {
    if ((access_ & reg::KEY_SET_VALUE) == 0) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    auto guard = registry_.folder_.lock();
    auto key = find();
    if (!key) return os_fail(key.error());
    // Copies the bytes, since the span only borrows the caller's memory.
    RegistryValue value{type, {data.begin(), data.end()}};
    bool replaced = false;
    for (auto& v : (*key)->values) {
      if (equals_lower(v.name, name)) {
        // Type and data are both replaced, while the value keeps its place in the list and the
        // spelling of its name.
        v.value = std::move(value);
        replaced = true;
        break;
      }
    }
    if (!replaced) (*key)->values.push_back({std::string(name), std::move(value)});
    registry_.image_.save();
    return {};
  }

  OsStatus delete_value(std::string_view name) override {
    if ((access_ & reg::KEY_SET_VALUE) == 0) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    auto guard = registry_.folder_.lock();
    auto key = find();
    if (!key) return os_fail(key.error());
    auto& values = (*key)->values;
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (equals_lower(it->name, name)) {
        // Erasing invalidates the iterator, so the loop must end here. set_value and seed hold
        // each name once per key, so one removal is enough.
        values.erase(it);
        registry_.image_.save();
        return {};
      }
    }
    return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  }

  OsResult<std::vector<std::string>> subkey_names() override {
    if ((access_ & reg::KEY_ENUMERATE_SUB_KEYS) == 0) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    auto guard = registry_.folder_.lock();
    auto& image = registry_.image_.current();
    // Hive roots have no entry in the map, so a root counts as existing by the form of its path.
    if (!is_hive_root(lower_path_) && !image.keys.contains(lower_path_)) return os_fail(win_error(1018));
    // The backslash keeps siblings out: without it, listing "app" would also run into "app2".
    const std::string prefix = lower_path_ + "\\";
    std::vector<std::string> names;
    // The map is sorted, so everything below the key lies in one run that starts at lower_bound
    // and ends at the first path without the prefix.
    for (auto it = image.keys.lower_bound(prefix); it != image.keys.end() && it->first.starts_with(prefix); ++it) {
      const std::string_view rest = std::string_view(it->first).substr(prefix.size());
      // Skips grandchildren and deeper. No direct child is missed by this, as add_key_with_parents
      // enters each level as a key of its own.
      if (rest.find('\\') != std::string_view::npos) continue;
      const std::string& path = it->second.path;
      // Returns the last component in the case the key was created with, not the lower-cased one.
      names.push_back(path.substr(path.rfind('\\') + 1));
    }
    return names;
  }

  OsResult<std::vector<std::pair<std::string, RegistryValue>>> values() override {
    if ((access_ & reg::KEY_QUERY_VALUE) == 0) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    auto guard = registry_.folder_.lock();
    auto key = find();
    if (!key) return os_fail(key.error());
    std::vector<std::pair<std::string, RegistryValue>> out;
    for (const auto& v : (*key)->values) out.emplace_back(v.name, v.value);
    return out;
  }

 private:
  SimRegistry& registry_;
  std::string lower_path_;
  std::uint32_t access_;
  RegistryImage::Key root_key_;  // stands in for a hive root, which holds no values here

  static bool equals_lower(std::string_view a, std::string_view b) { return to_lower(a) == to_lower(b); }

  // The caller must hold the folder's lock, and may use the pointer only while holding it, since
  // it points into the shared image.
  OsResult<RegistryImage::Key*> find() {
    auto& image = registry_.image_.current();
    const auto it = image.keys.find(lower_path_);
    if (it != image.keys.end()) return &it->second;
    if (is_hive_root(lower_path_)) return &root_key_;
    return os_fail(win_error(1018));  // deleted while open
  }
};

// parse_image and render_image are the two directions of the stored form. A field added to
// RegistryImage must go into both, or it is lost between saving and loading.
SimRegistry::SimRegistry(StateFolder& folder, std::function<bool()> is_admin)
    : folder_(folder), is_admin_(std::move(is_admin)), image_(folder, "registry.json", parse_image, render_image) {}

// Under HKEY_CURRENT_USER, "\Software\\App\" becomes "HKEY_CURRENT_USER\Software\App". The case is
// kept; callers lower it for lookups.
std::string SimRegistry::full_path(RegistryHive hive, std::string_view path) {
  std::string out(hive_name(hive));
  std::size_t pos = 0;
  // A trailing backslash leads to one more round at pos == size, whose empty component is dropped;
  // pos then passes the size and ends the loop.
  while (pos <= path.size()) {
    std::size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) out.append("\\").append(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::optional<RegistryHive> SimRegistry::parse_hive(std::string_view name) {
  const std::string upper = ascii_upper(name);
  if (upper == "HKEY_CURRENT_USER" || upper == "HKCU") return RegistryHive::HKEY_CURRENT_USER;
  if (upper == "HKEY_LOCAL_MACHINE" || upper == "HKLM") return RegistryHive::HKEY_LOCAL_MACHINE;
  return std::nullopt;
}

OsStatus SimRegistry::check_access(const RegistryImage& image, std::string_view lower_path, std::uint32_t access) {
  // A denial on a level covers everything below it, so the walk goes from the root down to the
  // key. Denials bind administrators too.
  for (const std::string& level : ancestry(lower_path)) {
    const auto it = image.denials.find(level);
    if (it == image.denials.end()) continue;
    // The enum's values serve as bits: read is 1, write is 2, and all is 3, which matches both
    // tests.
    const int denied = static_cast<int>(it->second);
    if ((wants_read(access) && (denied & 1)) || (wants_write(access) && (denied & 2))) {
      return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    }
  }
  // Asked at each check instead of being remembered, and only when writing below the machine root.
  if (wants_write(access) && lower_path.starts_with("hkey_local_machine") && !is_admin_()) {
    return os_fail(win_error(win::ERROR_ACCESS_DENIED));
  }
  return {};
}

OsResult<std::unique_ptr<RegistryKey>> SimRegistry::open_key(RegistryHive hive, std::string_view path,
                                                             std::uint32_t access) {
  auto guard = folder_.lock();
  const std::string lower = to_lower(full_path(hive, path));
  auto& image = image_.current();
  // Existence comes before access, so a missing key below a denied one reports "not found" and not
  // "access denied".
  if (!is_hive_root(lower) && !image.keys.contains(lower)) return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  if (auto ok = check_access(image, lower, access); !ok) return os_fail(ok.error());
  return std::make_unique<SimRegistryKey>(*this, lower, access);
}

OsResult<std::unique_ptr<RegistryKey>> SimRegistry::create_key(RegistryHive hive, std::string_view path,
                                                               std::uint32_t access) {
  auto guard = folder_.lock();
  const std::string full = full_path(hive, path);
  const std::string lower = to_lower(full);
  auto& image = image_.current();
  // An existing key is simply opened. A new one needs the right to create even if the caller asks
  // only to read, so without administrator rights it fails below the machine root.
  if (!image.keys.contains(lower) && !is_hive_root(lower)) {
    // Creating a key is writing its parent.
    if (auto ok = check_access(image, lower, reg::KEY_CREATE_SUB_KEY); !ok) return os_fail(ok.error());
    add_key_with_parents(image, full);
    image_.save();
  }
  if (auto ok = check_access(image, lower, access); !ok) return os_fail(ok.error());
  return std::make_unique<SimRegistryKey>(*this, lower, access);
}

void SimRegistry::deny(RegistryHive hive, std::string_view path, RegistryDenial denial) {
  auto guard = folder_.lock();
  // Replaces an earlier denial of the same path instead of adding to it: read followed by write
  // leaves only write. The key need not exist.
  image_.current().denials[to_lower(full_path(hive, path))] = denial;
  image_.save();
}

bool SimRegistry::delete_tree(RegistryHive hive, std::string_view path) {
  auto guard = folder_.lock();
  const std::string lower = to_lower(full_path(hive, path));
  auto& keys = image_.current().keys;
  // Hive roots are not entered as keys, so asking to delete one returns false.
  if (!keys.contains(lower)) return false;
  keys.erase(lower);
  const std::string prefix = lower + "\\";
  // erase returns the next entry, which is why the loop has no step of its own.
  for (auto it = keys.lower_bound(prefix); it != keys.end() && it->first.starts_with(prefix);) it = keys.erase(it);
  image_.save();
  return true;
}

void SimRegistry::seed(const json& registry, const json& denials) {
  auto guard = folder_.lock();
  auto& image = image_.current();
  // Splits a name such as "HKLM\Software\App" at its first backslash into hive and path, and names
  // the section and entry in its errors.
  const auto full_of = [](const std::string& name, std::string_view section_name) {
    const std::size_t sep = name.find('\\');
    const auto hive = parse_hive(name.substr(0, sep));
    const std::string where = std::string(section_name) + "[" + name + "]";
    if (!hive) throw MachineFileError(where, "must begin with HKCU or HKLM");
    const std::string full = full_path(*hive, sep == std::string::npos ? "" : name.substr(sep + 1));
    // Catches "HKLM" as well as "HKLM\", since full_path reduces both to the bare hive name.
    if (is_hive_root(full)) throw MachineFileError(where, "must name a key below the root");
    return full;
  };
  for (const auto& [name, values] : registry.items()) {
    const std::string full = full_of(name, "registry");
    add_key_with_parents(image, full);
    // Cannot fail, as the line before has just made sure of the key.
    auto& key = image.keys.at(to_lower(full));
    for (const auto& [value_name, desc] : as_object(values, "registry[" + name + "]").items()) {
      // A later seed of the same name replaces the value, as a key holds each name once.
      RegistryValue value = registry_value_from_description(desc);
      const auto same = std::find_if(key.values.begin(), key.values.end(),
                                     [&](const RegistryImage::Value& v) { return to_lower(v.name) == to_lower(value_name); });
      if (same != key.values.end()) {
        same->value = std::move(value);
      } else {
        key.values.push_back({value_name, std::move(value)});
      }
    }
  }
  for (const auto& [name, denial] : denials.items()) {
    const std::string full = full_of(name, "registry_denied");
    const std::string what = as_string(denial, "registry_denied[" + name + "]");
    if (what != "read" && what != "write" && what != "all") {
      throw MachineFileError("registry_denied[" + name + "]", "must be read, write or all");
    }
    const RegistryDenial d = what == "read" ? RegistryDenial::read : what == "write" ? RegistryDenial::write : RegistryDenial::all;
    image.denials[to_lower(full)] = d;
  }
  image_.save();
}

// Tries the forms in a fixed order, so of an object with both "sz" and "dword" only "sz" is used.
RegistryValue registry_value_from_description(const json& desc) {
  const auto bad = [&] { return MachineFileError("registry value " + desc.dump(), "is no registry value"); };
  // A number too large for its type is refused, never stored cut down to its low bytes.
  const auto whole = [&](const json& number, int bytes) {
    // Eight bytes are handled apart because shifting by 64 bits is undefined. For four bytes the
    // limit is 4294967295, so 4294967296 is refused, as are negative numbers and fractions.
    const std::uint64_t max = bytes == 8 ? ~0ULL : (1ULL << (8 * bytes)) - 1;
    if (!number.is_number_unsigned() || number.get<std::uint64_t>() > max) throw bad();
    return little_endian(number.get<std::uint64_t>(), bytes);
  };
  const auto text = [&](const json& value) {
    if (!value.is_string()) throw bad();
    return utf16_with_nul(value.get<std::string>());
  };
  const auto hex = [&](const json& value) {
    const auto data = value.is_string() ? hex_decode(value.get<std::string>()) : std::nullopt;
    if (!data) throw bad();
    return bytes_of(*data);
  };
  if (desc.is_string()) return {reg::REG_SZ, text(desc)};
  if (desc.is_number()) return {reg::REG_DWORD, whole(desc, 4)};
  if (!desc.is_object()) throw bad();
  if (desc.contains("sz")) return {reg::REG_SZ, text(desc["sz"])};
  if (desc.contains("expand_sz")) return {reg::REG_EXPAND_SZ, text(desc["expand_sz"])};
  if (desc.contains("multi_sz")) {
    if (!desc["multi_sz"].is_array()) throw bad();
    std::vector<std::uint8_t> data;
    for (const json& s : desc["multi_sz"]) {
      const auto part = text(s);
      data.insert(data.end(), part.begin(), part.end());
    }
    // The list ends with an extra NUL after the last string's own: ["a", "b"] is 61 00 00 00 62 00
    // 00 00 00 00, and an empty list just 00 00.
    data.push_back(0);
    data.push_back(0);
    return {reg::REG_MULTI_SZ, std::move(data)};
  }
  if (desc.contains("dword")) return {reg::REG_DWORD, whole(desc["dword"], 4)};
  if (desc.contains("qword")) return {reg::REG_QWORD, whole(desc["qword"], 8)};
  if (desc.contains("binary")) return {reg::REG_BINARY, hex(desc["binary"])};
  if (desc.contains("type")) {
    // Without "hex" the value has its type but no bytes.
    const json* data = find_field(desc, "hex");
    return {as_u32(desc["type"], "registry value type"), data != nullptr ? hex(*data) : std::vector<std::uint8_t>{}};
  }
  throw bad();
}

}  // namespace quorvel::platform::sim
