/*
 * Joins two registry or file reads per source: the entries themselves and, under the same name,
 * the approval value that tells whether each is switched off. The rows of one table hold what
 * differs between sources, so the functions take a source and look its row up. Listing builds ids
 * from source key and approval name; switching takes such an id apart, reads the source again to
 * find the entry, then writes the 12-byte value. Nothing is kept between calls.
 */
#include "session/startup_programs.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "lib/registry_writer.hpp"
#include "tweaks/elevated_runner.hpp"

namespace quorvel {
namespace {

namespace reg = platform::reg;
namespace file_attr = platform::file_attr;

constexpr std::string_view kUserApprovedRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved";
constexpr std::string_view kMachineApprovedRoot = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved";
// A reparse tag with this bit names another file or folder (links and junctions); the rest
// (cloud placeholders, deduplicated files) are files in their own right.
constexpr std::uint32_t kNameSurrogateBit = 0x20000000;
// The two states differ in bit 0, the bit startup_approval_disabled tests, so a value written here
// reads back as the state asked for.
constexpr std::uint32_t kStateEnabled = 2;
constexpr std::uint32_t kStateDisabled = 3;

// Either run_key is filled, or folder_variable and folder are. An empty run_key is what sends
// startup_source_entries to the folder reader.
struct SourceRow {
  StartupSource source;
  std::string_view key;
  RegistryHive hive;          // of the entries and of the approval values
  std::string_view run_key;   // empty for a folder
  std::string_view folder_variable;
  std::string_view folder;
  // Not always the end of run_key: machine_run32 reads a key ending in Run but keeps its approvals
  // under Run32. The two folder sources share one leaf and differ by hive.
  std::string_view approved_leaf;
  std::string_view location;
  bool requires_admin;
};

// Listing follows kStartupSources, not the order of these rows. A new source needs a place in
// both.
constexpr SourceRow kSources[] = {
    {StartupSource::user_run, "user_run", RegistryHive::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
     "", "", "Run", "Registro (seu usuário)", false},
    {StartupSource::machine_run, "machine_run", RegistryHive::HKEY_LOCAL_MACHINE,
     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "", "", "Run", "Registro (todos os usuários)", true},
    {StartupSource::machine_run32, "machine_run32", RegistryHive::HKEY_LOCAL_MACHINE,
     "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "", "", "Run32", "Registro (todos os usuários)",
     true},
    {StartupSource::user_folder, "user_folder", RegistryHive::HKEY_CURRENT_USER, "", "APPDATA",
     "Microsoft\\Windows\\Start Menu\\Programs\\Startup", "StartupFolder", "Pasta Inicializar (seu usuário)", false},
    {StartupSource::common_folder, "common_folder", RegistryHive::HKEY_LOCAL_MACHINE, "", "PROGRAMDATA",
     "Microsoft\\Windows\\Start Menu\\Programs\\StartUp", "StartupFolder", "Pasta Inicializar (todos os usuários)", true},
};

const SourceRow& row_of(StartupSource source) {
  for (const SourceRow& row : kSources) {
    if (row.source == source) return row;
  }
  // Reached only by a source without a row, which would then be handled as user_run.
  return kSources[0];
}

// A key that is missing or cannot be read gives an empty list, so one such source does not stop
// the others from being listed. The value's name is both the approval name and the name shown.
std::vector<RawStartupEntry> run_key_entries(platform::Registry& registry, const SourceRow& row) {
  std::vector<RawStartupEntry> entries;
  auto key = registry.open_key(row.hive, row.run_key, reg::KEY_READ);
  if (!key) return entries;
  auto values = (*key)->values();
  if (!values) return entries;
  for (const auto& [name, raw] : *values) {
    if (raw.type != reg::REG_SZ && raw.type != reg::REG_EXPAND_SZ) continue;
    const auto text = registry_value_from_raw(raw);
    // std::get throws when the variant holds another type, so a value that did not convert to text
    // is dropped first.
    if (!text || !text->is_sz()) continue;
    entries.push_back({name, name, std::get<std::string>(text->value)});
  }
  return entries;
}

// For "Foo.lnk" the approval name keeps the extension, the name shown is "Foo", and the command is
// the full path of the link itself, not of its target.
std::vector<RawStartupEntry> folder_entries(platform::Machine& machine, const SourceRow& row) {
  std::vector<RawStartupEntry> entries;
  const auto base = machine.env().var(row.folder_variable);
  if (!base) return entries;
  const std::string folder = winpath::join(*base, row.folder);
  auto listing = machine.files().list(folder);
  if (!listing) return entries;
  for (const platform::DirEntry& entry : *listing) {
    const platform::FileInfo& info = entry.info;
    if (info.is_directory()) continue;
    // A symbolic link's tag, 0xA000000C, has the bit and is skipped; a deduplicated file's,
    // 0x80000013, does not and is listed.
    if (info.is_reparse_point() && (info.reparse_tag & kNameSurrogateBit) != 0) continue;
    if (equals_ignore_ascii_case(entry.name, "desktop.ini")) continue;
    const std::string name = utf8_lossy(entry.name);
    entries.push_back({name, file_stem(name), winpath::join(folder, name)});
  }
  return entries;
}

// Shifting puts the low byte first whatever the machine's own byte order: 3 becomes 03 00 00 00.
void put_u32(std::vector<std::uint8_t>& bytes, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_u64(std::vector<std::uint8_t>& bytes, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::string_view startup_source_key(StartupSource source) { return row_of(source).key; }

std::optional<StartupSource> startup_source_from_key(std::string_view key) {
  for (const SourceRow& row : kSources) {
    if (row.key == key) return row.source;
  }
  return std::nullopt;
}

std::string_view startup_location(StartupSource source) { return row_of(source).location; }

bool startup_requires_admin(StartupSource source) { return row_of(source).requires_admin; }

// The hive picks the root and the leaf ends it: machine_run32 gives HKEY_LOCAL_MACHINE with the
// machine root followed by "\Run32".
std::pair<RegistryHive, std::string> startup_approved_key(StartupSource source) {
  const SourceRow& row = row_of(source);
  const std::string_view root = row.hive == RegistryHive::HKEY_CURRENT_USER ? kUserApprovedRoot : kMachineApprovedRoot;
  return {row.hive, std::string(root) + "\\" + std::string(row.approved_leaf)};
}

std::vector<RawStartupEntry> startup_source_entries(platform::Machine& machine, StartupSource source) {
  const SourceRow& row = row_of(source);
  return row.run_key.empty() ? folder_entries(machine, row) : run_key_entries(machine.registry(), row);
}

// Cuts at the last dot, so "a.tar.gz" gives "a.tar" and ".config" stays whole. Without the first
// test ".." would be cut at its second dot and become ".".
std::string file_stem(std::string_view name) {
  if (name == "..") return std::string(name);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

Json to_json(const StartupItem& item) {
  Json j = Json::object();
  j["id"] = item.id;
  j["name"] = item.name;
  j["command"] = item.command;
  j["location"] = item.location;
  j["enabled"] = item.enabled;
  j["requiresAdmin"] = item.requiresAdmin;
  return j;
}

bool startup_approval_disabled(const std::optional<RegData>& approval) {
  if (!approval || !approval->is_binary()) return false;
  const auto& bytes = std::get<std::vector<std::uint8_t>>(approval->value);
  // The emptiness test must come first, as bytes[0] needs an element. 2 & 1 is 0, enabled; 3 & 1
  // is 1, disabled; other odd first bytes count as disabled too.
  return !bytes.empty() && (bytes[0] & 1) != 0;
}

// The time is ignored when enabling. Disabling with time 0x0102 gives 03 00 00 00, then 02 01 and
// six zero bytes.
std::vector<std::uint8_t> startup_approval_bytes(bool enabled, std::uint64_t filetime) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(12);
  put_u32(bytes, enabled ? kStateEnabled : kStateDisabled);
  put_u64(bytes, enabled ? 0 : filetime);
  return bytes;
}

std::vector<StartupItem> list_startup_entries(platform::Machine& machine) {
  std::vector<StartupItem> items;
  for (const StartupSource source : kStartupSources) {
    const SourceRow& row = row_of(source);
    const auto [hive, approved_key] = startup_approved_key(source);
    for (RawStartupEntry& entry : startup_source_entries(machine, source)) {
      const auto approval = read_registry_value(machine.registry(), hive, approved_key, entry.approved_name);
      // The id copies approved_name, while name and command are moved out of the entry, which is
      // not used again.
      items.push_back({std::string(row.key) + "|" + entry.approved_name, std::move(entry.name), std::move(entry.command),
                       std::string(row.location), !startup_approval_disabled(approval), row.requires_admin});
    }
  }
  // Each name is lower-cased once, not at every comparison, and carries its item's position:
  // "Beta", "alpha" give ("beta", 0), ("alpha", 1), sorted to positions 1, 0.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(to_lower(items[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<StartupItem> sorted;
  sorted.reserve(items.size());
  for (const auto& [key, index] : keys) sorted.push_back(std::move(items[index]));
  return sorted;
}

Status set_startup_enabled(platform::Machine& machine, std::string_view id, bool enabled) {
  // Splits at the first bar. Source keys contain none, so a bar in the entry's own name survives:
  // "user_run|A|B" means the entry "A|B" of user_run.
  const std::size_t bar = id.find('|');
  if (bar == std::string_view::npos) return fail("Item de inicialização inválido.");
  const auto source = startup_source_from_key(id.substr(0, bar));
  if (!source) return fail("Origem de inicialização inválida.");
  const std::string_view approved_name = id.substr(bar + 1);
  // Read afresh, so an id from an older list cannot leave an approval value for an entry that has
  // gone. The name must match exactly, letter case included.
  const auto entries = startup_source_entries(machine, *source);
  const bool present = std::any_of(entries.begin(), entries.end(),
                                   [&](const RawStartupEntry& e) { return e.approved_name == approved_name; });
  if (!present) return fail("Esse programa não está mais na inicialização.");

  RegData value = RegData::binary(startup_approval_bytes(enabled, platform::filetime_of(machine.clock().now())));
  const auto [hive, approved_key] = startup_approved_key(*source);
  if (hive == RegistryHive::HKEY_CURRENT_USER) {
    return write_registry_value(machine.registry(), hive, approved_key, approved_name, value);
  }
  std::vector<Op> batch;
  // The hive is not passed along: only sources under HKEY_LOCAL_MACHINE get this far.
  batch.push_back(RegWrite{approved_key, std::string(approved_name), std::move(value)});
  if (auto ran = run_elevated(machine, std::move(batch)); !ran) return tl::unexpected(ran.error());
  return {};
}

}  // namespace quorvel
