/*
 * Checks how startup programs are collected from the registry's Run keys and the Startup folders,
 * and how one is switched on or off, on a simulated PC. pc() describes that machine as JSON,
 * TestPc builds it, and the tests call the listing and switching functions on it. Listed items are
 * identified by source and approval name joined with a bar, and set_startup_enabled() takes the
 * same text back. After a switch, approval() reads the raw registry value, so a write is judged by
 * its bytes and not only by what the listing says.
 */
#include <gtest/gtest.h>

#include "lib/registry_reader.hpp"
#include "session/startup_programs.hpp"
#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;

constexpr auto HKCU = RegistryHive::HKEY_CURRENT_USER;
constexpr auto HKLM = RegistryHive::HKEY_LOCAL_MACHINE;
constexpr const char* kUserApproved = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// The 32-bit Run key sits under WOW6432Node, but its approvals are in Run32 under the ordinary
// path. Old App in pc() has its command in the first and its approval in the second.
constexpr const char* kMachineApproved32 = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32";
// Both folder constants end in a backslash because folder_file() joins folder and name without
// adding one.
constexpr const char* kUserFolder = "C:\\Users\\Jogador\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\";
constexpr const char* kCommonFolder = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\";
// The test clock's moment (2024-03-01 12:00 UTC) as a FILETIME, little-endian.
const std::vector<std::uint8_t> kDisabledNow = {3, 0, 0, 0, 0x00, 0xA0, 0x87, 0xFC, 0xCF, 0x6B, 0xDA, 0x01};
// Twelve bytes: the state in the first, three zeros, then eight bytes for the time of disabling,
// which stay zero for an enabled entry.
const std::vector<std::uint8_t> kEnabled = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

std::string folder_file(const char* folder, const std::string& name) { return std::string(folder) + name; }

// Builds the machine description most tests share. Entries that must be listed are mixed with ones
// that must be left out, so adding a file or value here can change the expected lists of several
// tests.
json pc(json extra = json::object()) {
  // Of the user's folder only Foo.lnk and Hidden Helper.vbs count as entries: the hidden attribute
  // alone does not exclude a file, while desktop.ini, the subfolder Sub and the link Linked.exe
  // are left out. Desktop.INI in the common folder has no attributes and other casing, so it can
  // only be recognised by a name comparison that ignores case.
  json files = {
      {"C:\\Apps\\real.exe", {{"size", 10}}},
      {folder_file(kUserFolder, "Foo.lnk"), {{"size", 1400}}},
      {folder_file(kUserFolder, "desktop.ini"), {{"text", "[.ShellClassInfo]\r\n"}, {"attributes", {"hidden", "system"}}}},
      {folder_file(kUserFolder, "Hidden Helper.vbs"), {{"text", "x"}, {"attributes", {"hidden"}}}},
      {folder_file(kUserFolder, "Sub\\inner.lnk"), {{"size", 10}}},
      {folder_file(kUserFolder, "Linked.exe"), {{"link_to", "C:\\Apps\\real.exe"}}},
      {folder_file(kCommonFolder, "Desktop.INI"), {{"text", "[.ShellClassInfo]\r\n"}}},
      {folder_file(kCommonFolder, "zoom rooms.lnk"), {{"size", 900}}},
  };
  // The user's Run key holds a value of several registry types, of which only the text ones are
  // programs. Approvals are matched by value name, and for folders by file name with its
  // extension: Zoom (03) and Old App (07) start disabled, zoom rooms.lnk (06) enabled, and the
  // rest have no approval at all.
  json registry = {
      {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
       {{"Zoom", "\"C:\\Apps\\zoom.exe\" --autostart"},
        {"Tool", {{"expand_sz", "%USERPROFILE%\\bin\\tool.exe"}}},
        {"Number", {{"dword", 1}}},
        {"Many", {{"multi_sz", {"a.exe", "b.exe"}}}},
        {"Bytes", {{"binary", "0102"}}},
        {"Big", {{"qword", 5}}},
        {"adobe", "C:\\Apps\\adobe.exe"}}},
      {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run",
       {{"Zoom", {{"binary", "030000000000000000000000"}}}}},
      {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", {{"Machine App", "C:\\Apps\\machine.exe"}}},
      {"HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", {{"Old App", "C:\\Apps\\old.exe"}}},
      {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32",
       {{"Old App", {{"binary", "070000000000000000000000"}}}}},
      {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder",
       {{"zoom rooms.lnk", {{"binary", "06"}}}}},
  };
  json m = {{"files", files}, {"registry", registry}};
  // The merge is shallow: a top-level key in extra replaces the whole section of that name. The
  // tests pass "env" or "user", which the base lacks; passing "files" would drop every file above.
  m.update(extra);
  return m;
}

std::optional<RegData> approval(TestPc& machine, RegistryHive hive, const char* key, const char* name) {
  return read_registry_value(machine->registry(), hive, key, name);
}

// The lowest bit of the first byte decides: 3 (binary 11) and 7 (111) disable, 2 (10) and 6 (110)
// do not. Length and later bytes are irrelevant, and a missing, empty or non-binary value leaves
// the program enabled, even a DWORD of 3.
TEST(StartupApproval, OnlyBitZeroOfANonEmptyByteArrayDisables) {
  struct Row {
    const char* name;
    std::optional<RegData> value;
    bool disabled;
  };
  const Row rows[] = {
      {"2, enabled", RegData::binary(kEnabled), false},
      {"3, disabled", RegData::binary({3, 0, 0, 0}), true},
      {"6, enabled", RegData::binary({6}), false},
      {"7, disabled", RegData::binary({7, 1, 2}), true},
      {"a DWORD", RegData::dword(3), false},
      {"a string", RegData::sz("3"), false},
      {"an empty byte array", RegData::binary({}), false},
      {"no value", std::nullopt, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(startup_approval_disabled(r.value), r.disabled);
  }
  // Enabling ignores the time passed in. Disabling stores it from the fifth byte on, lowest byte
  // first, so 0x0102030405060708 becomes 8, 7, 6, 5, 4, 3, 2, 1.
  EXPECT_EQ(startup_approval_bytes(true, 0x0102030405060708), kEnabled);
  EXPECT_EQ(startup_approval_bytes(false, 0x0102030405060708),
            (std::vector<std::uint8_t>{3, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(StartupPrograms, EverySourceInOneListSortedByName) {
  TestPc machine(pc());
  std::vector<std::string> rows;
  // Comparing the serialised text also pins the member names and their order, which a comparison
  // of parsed objects would not do.
  for (const StartupItem& item : list_startup_entries(*machine)) rows.push_back(dump_compact(to_json(item)));
  // The order ignores case and mixes the sources: adobe comes before Foo, and Zoom before zoom
  // rooms, whereas plain byte order would put adobe after Zoom. Folder entries show the file name
  // without its extension but keep it in the id, and the machine-wide sources are the ones marked
  // requiresAdmin.
  const std::vector<std::string> expected = {
      R"j({"id":"user_run|adobe","name":"adobe","command":"C:\\Apps\\adobe.exe","location":"Registro (seu usuário)","enabled":true,"requiresAdmin":false})j",
      R"j({"id":"user_folder|Foo.lnk","name":"Foo","command":"C:\\Users\\Jogador\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Foo.lnk","location":"Pasta Inicializar (seu usuário)","enabled":true,"requiresAdmin":false})j",
      R"j({"id":"user_folder|Hidden Helper.vbs","name":"Hidden Helper","command":"C:\\Users\\Jogador\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Hidden Helper.vbs","location":"Pasta Inicializar (seu usuário)","enabled":true,"requiresAdmin":false})j",
      R"j({"id":"machine_run|Machine App","name":"Machine App","command":"C:\\Apps\\machine.exe","location":"Registro (todos os usuários)","enabled":true,"requiresAdmin":true})j",
      R"j({"id":"machine_run32|Old App","name":"Old App","command":"C:\\Apps\\old.exe","location":"Registro (todos os usuários)","enabled":false,"requiresAdmin":true})j",
      R"j({"id":"user_run|Tool","name":"Tool","command":"%USERPROFILE%\\bin\\tool.exe","location":"Registro (seu usuário)","enabled":true,"requiresAdmin":false})j",
      R"j({"id":"user_run|Zoom","name":"Zoom","command":"\"C:\\Apps\\zoom.exe\" --autostart","location":"Registro (seu usuário)","enabled":false,"requiresAdmin":false})j",
      R"j({"id":"common_folder|zoom rooms.lnk","name":"zoom rooms","command":"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\zoom rooms.lnk","location":"Pasta Inicializar (todos os usuários)","enabled":true,"requiresAdmin":true})j",
  };
  EXPECT_EQ(rows, expected);
}

TEST(StartupPrograms, RunKeysKeepOnlyTextValues) {
  TestPc machine(pc());
  // A single source is not sorted by name: Tool and Zoom precede adobe because the JSON object
  // orders its keys by byte, capitals first. Sorting happens in list_startup_entries().
  const auto entries = startup_source_entries(*machine, StartupSource::user_run);
  // In the order the values were created (the machine file's, by key).
  const std::vector<RawStartupEntry> expected = {
      {"Tool", "Tool", "%USERPROFILE%\\bin\\tool.exe"},  // REG_EXPAND_SZ, unexpanded
      {"Zoom", "Zoom", "\"C:\\Apps\\zoom.exe\" --autostart"},
      {"adobe", "adobe", "C:\\Apps\\adobe.exe"},
  };
  EXPECT_EQ(entries, expected);
}

TEST(StartupPrograms, FoldersWithoutTheirSettingsFileOrWhatIsNotAPlainFile) {
  struct Row {
    const char* name;
    json extra;
    StartupSource source;
    std::vector<std::string> approved_names;
  };
  // The last two rows take away the variable the folder's path depends on; the source then yields
  // no entries instead of failing.
  const Row rows[] = {
      {"the user's folder", json::object(), StartupSource::user_folder, {"Foo.lnk", "Hidden Helper.vbs"}},
      {"every user's folder", json::object(), StartupSource::common_folder, {"zoom rooms.lnk"}},
      {"no APPDATA", {{"env", {{"APPDATA", nullptr}}}}, StartupSource::user_folder, {}},
      {"no PROGRAMDATA", {{"env", {{"PROGRAMDATA", nullptr}}}}, StartupSource::common_folder, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc machine(pc(r.extra));
    std::vector<std::string> names;
    // The approval name is compared because it keeps the extension and names the registry value
    // that a switch writes.
    for (const RawStartupEntry& e : startup_source_entries(*machine, r.source)) names.push_back(e.approved_name);
    EXPECT_EQ(names, r.approved_names);
  }
}

// The stem ends at the last dot, so archive.tar.gz gives archive.tar and .a.b gives .a. A name
// whose only dot is the first character stays whole, as does "..", so a stem is not empty for
// these names.
TEST(StartupPrograms, FileStem) {
  const std::pair<const char*, const char*> rows[] = {
      {"Foo.lnk", "Foo"}, {"archive.tar.gz", "archive.tar"}, {".hidden", ".hidden"}, {"..", ".."},
      {"noext", "noext"}, {"trailing.", "trailing"},       {".a.b", ".a"},
  };
  for (const auto& [name, stem] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(file_stem(name), stem);
  }
}

TEST(StartupPrograms, SwitchingAUsersEntryRoundTripsThroughItsApprovalValue) {
  TestPc machine(pc());
  // adobe has no approval value beforehand, so this covers creating one: state 3 followed by the
  // test clock's time.
  ASSERT_TRUE(set_startup_enabled(*machine, "user_run|adobe", false));
  EXPECT_EQ(approval(machine, HKCU, kUserApproved, "adobe"), RegData::binary(kDisabledNow));
  // Zoom starts disabled, so this covers overwriting an existing value, with the time going back
  // to zero.
  ASSERT_TRUE(set_startup_enabled(*machine, "user_run|Zoom", true));
  EXPECT_EQ(approval(machine, HKCU, kUserApproved, "Zoom"), RegData::binary(kEnabled));
  // A folder entry without an approval value yet gets one.
  ASSERT_TRUE(set_startup_enabled(*machine, "user_folder|Foo.lnk", true));
  EXPECT_EQ(approval(machine, HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder",
                     "Foo.lnk"),
            RegData::binary(kEnabled));
  // Listing again proves that the reader understands what the writer stored: Zoom must now be
  // enabled and adobe disabled.
  for (const StartupItem& item : list_startup_entries(*machine)) {
    if (item.id == "user_run|adobe" || item.id == "user_run|Zoom") {
      EXPECT_EQ(item.enabled, item.id == "user_run|Zoom");
    }
  }
}

TEST(StartupPrograms, RefusedIdsWriteNothing) {
  struct Row {
    const char* id;
    const char* error;
  };
  // Three checks run in turn: the id needs a bar, the part before it must be a known source in
  // exact case, and the rest must equal the name of a current entry. The split is at the first
  // bar, so user_run|Zoom|x looks for an entry called "Zoom|x". Values and files the listing skips
  // cannot be switched either.
  const Row rows[] = {
      {"user_run-Zoom", "Item de inicialização inválido."},
      {"USER_RUN|Zoom", "Origem de inicialização inválida."},
      {"|Zoom", "Origem de inicialização inválida."},
      {"user_run|zoom", "Esse programa não está mais na inicialização."},
      {"user_run|Number", "Esse programa não está mais na inicialização."},
      {"user_run|Many", "Esse programa não está mais na inicialização."},
      {"user_folder|desktop.ini", "Esse programa não está mais na inicialização."},
      {"user_folder|Sub", "Esse programa não está mais na inicialização."},
      {"user_run|Zoom|x", "Esse programa não está mais na inicialização."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    TestPc machine(pc());
    const Status s = set_startup_enabled(*machine, r.id, true);
    EXPECT_EQ(s ? "" : s.error().text, r.error);
    // Each row asks for enabling while Zoom is disabled, so a near match such as user_run|zoom
    // that slipped through would show here as a first byte of 2.
    EXPECT_EQ(approval(machine, HKCU, kUserApproved, "Zoom"), RegData::binary({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(machine->sim_shell().elevation_requests().empty());
  }
}

TEST(StartupPrograms, MachineWideEntriesGoThroughTheElevatedBatch) {
  struct Row {
    const char* name;
    bool admin;
    const char* elevation;
    const char* error;  // empty: written
    std::size_t prompts;
  };
  // The elevation setting is the simulated user's answer to a prompt. The administrator row sets
  // it too, but expects no request to be recorded.
  const Row rows[] = {
      {"the user accepts the prompt", false, "accept", "", 1},
      {"the user refuses it", false, "decline", "Permissão de administrador negada.", 1},
      {"already an administrator: no prompt", true, "accept", "", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc machine(pc({{"user", {{"elevation", r.elevation}}}}), r.admin);
    const Status s = set_startup_enabled(*machine, "machine_run32|Old App", true);
    EXPECT_EQ(s ? "" : s.error().text, std::string(r.error));
    // Success replaces the state byte 7 with 2. After a refusal the value must still be the
    // fixture's original twelve bytes, so nothing was written before permission was given.
    EXPECT_EQ(approval(machine, HKLM, kMachineApproved32, "Old App"),
              RegData::binary(*r.error == '\0' ? kEnabled : std::vector<std::uint8_t>{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(machine->sim_shell().elevation_requests().size(), r.prompts);
  }
}

}  // namespace
}  // namespace quorvel
