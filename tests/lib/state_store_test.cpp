/*
 * Checks how the state file is read, saved and set aside on a simulated PC. A StateFolder gives a
 * test its own PC with the data folder and a clock moved by hand, so that times in log lines and
 * file names can be compared exactly. The tests pass texts and Stores through load_store,
 * parse_store, render_store and save_store, then compare whole Stores, texts or folder listings.
 * The path of a Store comes from where it was loaded, not from the text, so expected Stores are
 * given it before they are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "lib/state_store.hpp"
#include "platform/sim/clocks.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

constexpr const char* kDataDir = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop";
constexpr const char* kStateFile = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop\\quorvel-state.json";
// A save writes here first and then renames the file over kStateFile, so a failure set on this
// path can stop either step.
constexpr const char* kTempFile = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop\\quorvel-state.tmp";

// Lies under Local, not in the data folder, so listings of kDataDir do not show it.
constexpr const char* kCrashLog = "C:\\Users\\Jogador\\AppData\\Local\\com.quorvel.desktop\\quorvel-crash.log";
// 1700000000 is 2023-11-14 22:13:20 UTC.
constexpr std::int64_t kNow = 1700000000;

// The clock is shared: the caller keeps its pointer, and advancing it moves the time of the PC.
testing::TestMachine machine_at(const std::shared_ptr<platform::sim::ManualClock>& clock) {
  platform::sim::SimOptions options;
  options.clock = clock;
  return testing::make_test_machine(nlohmann::json::object(), options);
}

// The clock is declared before pc because members are initialised in that order and pc is built
// from it.
struct StateFolder {
  std::shared_ptr<platform::sim::ManualClock> clock =
      std::make_shared<platform::sim::ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(kNow)));
  testing::TestMachine pc = machine_at(clock);
  StateFolder() { EXPECT_TRUE(pc->files().create_dir_all(kDataDir)); }
  // ASSERT_TRUE returns from this method only, so a failed write is reported but the test that
  // called it goes on.
  void write(std::string_view text) { ASSERT_TRUE(pc->files().write(kStateFile, text, platform::WriteMode::create_or_truncate)); }
  // Any failed read gives this marker, so a comparison fails with readable text instead of
  // touching a result that is not there.
  std::string read() { return pc->files().read(kStateFile).value_or("<missing>"); }
  Store load() { return load_store(*pc, kDataDir); }
};

// Leaves the path at its default; the loop that uses the rows fills it in.
Store with(const std::function<void(Store&)>& change) {
  Store s = default_store();
  change(s);
  return s;
}

TEST(StateFile, LoadsWhatIsValidAndDefaultsTheRest) {
  struct Row {
    const char* name;
    std::string text;
    Store expected;
  };
  const Row rows[] = {
      {"missing keys take defaults, unknown keys are dropped at every level",
       R"({"extra": [1, {"x": 2}], "backups": {"t1": {"applied_at": 7, "data": {"b": 1, "a": [true]}, "note": "x"}},
           "settings": {"autoBoost": true, "freezeList": [], "newKey": 3},
           "sessions": [{"game": "Jogo", "startedAt": 1, "durationSecs": 2, "frozenApps": 3, "avgCpu": 0.5,
                         "peakRam": 60, "fps": {"frames": 10, "later": null}, "unknown": 1}],
           "pending_resume": [4294967295], "game_caps": {"g": 144}, "drift_ok": {"g": "sig"}})",
       with([](Store& s) {
         // The file gives b before a and this text gives a before b. They still compare equal
         // because SortedJson orders the members by name.
         s.backups["t1"] = Backup{7, SortedJson::parse(R"({"a": [true], "b": 1})")};
         s.settings.autoBoost = true;
         s.settings.freezeList = {};
         SessionSummary summary;
         summary.game = "Jogo";
         summary.startedAt = 1;
         summary.durationSecs = 2;
         summary.frozenApps = 3;
         // One half has an exact binary form, so the float can be compared with ==.
         summary.avgCpu = 0.5F;
         summary.peakRam = 60;
         summary.fps = FpsStats{};
         summary.fps->frames = 10;
         s.sessions.push_back(summary);
         // The largest unsigned 32-bit number is still accepted as an id. A bare id has no
         // executable, which reads as an empty text.
         s.pending_resume = {{4294967295U, ""}};
         s.game_caps["g"] = 144;
         s.drift_ok["g"] = "sig";
       })},
      {"empty object", "{}", default_store()},
      {"settings as an empty object", R"({"settings": {}})", default_store()},
      {"leading and trailing white space", " \r\n\t{\"pending_eco\": [1, 2]}\n ",
       with([](Store& s) { s.pending_eco = {{1, ""}, {2, ""}}; })},
      {"pending processes with their executables, and bare ids of earlier files",
       R"({"pending_resume": [{"pid": 8840, "exe": "chrome.exe", "later": 1}, 12], "pending_eco": [{"pid": 7}]})",
       with([](Store& s) {
         // Both forms may stand in one array: the object keeps its name and loses the unknown key,
         // the bare 12 gets an empty name.
         s.pending_resume = {{8840, "chrome.exe"}, {12, ""}};
         // The executable may be left out of an object but the id may not: an entry with only exe
         // makes the whole file invalid.
         s.pending_eco = {{7, ""}};
       })},
      {"a backup whose data is null", R"({"backups": {"t": {"applied_at": 0, "data": null}}})",
       with([](Store& s) { s.backups["t"] = Backup{0, nullptr}; })},
      {"a map key twice keeps the later value",
       R"({"backups": {"t": {"applied_at": 1, "data": 1}, "t": {"applied_at": 2, "data": 2}}, "game_caps": {"g": 30, "g": 60}})",
       with([](Store& s) {
         // The later entry replaces the earlier one as a whole, so both applied_at and data are 2.
         s.backups["t"] = Backup{2, 2};
         s.game_caps["g"] = 60;
       })},
      {"a member of a backup's data twice keeps the later value and says it was repeated",
       R"({"backups": {"t": {"applied_at": 1, "data": {"a": 1, "b": 2, "a": 3}}}})",
       with([](Store& s) { s.backups["t"] = Backup{1, {{"a", 3}, {"b", 2}}, {"a"}}; })},
      {"the store, a backup and the settings in array form", R"([{"t": [5, "x"]}, [true, false]])",
       with([](Store& s) {
         // In array form values are taken by position, in the order of the saved keys: the first
         // is backups, the second settings. What the array does not reach keeps its default.
         s.backups["t"] = Backup{5, "x"};
         s.settings.autoBoost = true;
         // Second in the settings array, and true by default, so the false shows that the position
         // was read.
         s.settings.sessionEfficiency = false;
       })},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StateFolder folder;
    folder.write(row.text);
    Store expected = row.expected;
    expected.path = kStateFile;
    EXPECT_EQ(folder.load(), expected);
  }
}

TEST(StateFile, AnyOtherDefectDiscardsTheWholeFile) {
  // Put beside the defect in many rows. The expected Store has no backups, so a reader that
  // rescued the good part of a broken file would fail here.
  const std::string valid_backup = R"("t": {"applied_at": 1, "data": 1})";
  // Some rows sit just past a limit. 4294967296 is one more than 32 bits hold, the array form has
  // seven places and gets an eighth value, and 127 arrays inside three objects make 130 levels
  // where 128 are allowed.
  const std::pair<const char*, std::string> rows[] = {
      {"empty file", ""},
      {"the bare word null", "null"},
      {"a string", "\"estado\""},
      {"truncated", R"({"backups": {)" + valid_backup},
      {"byte-order mark", "\xEF\xBB\xBF{\"backups\": {" + valid_backup + "}}"},
      {"text after the value", "{\"backups\": {" + valid_backup + "}} x"},
      {"settings twice", R"({"backups": {)" + valid_backup + R"(}, "settings": {}, "settings": {}})"},
      {"a settings key twice", R"({"backups": {)" + valid_backup + R"(}, "settings": {"autoBoost": true, "autoBoost": false}})"},
      {"a backup key twice", R"({"backups": {"t": {"applied_at": 1, "applied_at": 1, "data": 1}}})"},
      {"a backup without data", R"({"backups": {"u": {"applied_at": 1}, )" + valid_backup + "}}"},
      {"a backup without applied_at", R"({"backups": {"u": {"data": 1}, )" + valid_backup + "}}"},
      {"a negative applied_at", R"({"backups": {"t": {"applied_at": -1, "data": 1}}})"},
      {"a fractional applied_at", R"({"backups": {"t": {"applied_at": 1.5, "data": 1}}})"},
      {"a cap above 32 bits", R"({"backups": {)" + valid_backup + R"(}, "game_caps": {"g": 4294967296}})"},
      {"a process id as a string", R"({"backups": {)" + valid_backup + R"(}, "pending_resume": ["12"]})"},
      {"a pending process without its id", R"({"backups": {)" + valid_backup + R"(}, "pending_eco": [{"exe": "a.exe"}]})"},
      {"a boolean as a string", R"({"backups": {)" + valid_backup + R"(}, "settings": {"closeToTray": "true"}})"},
      {"a freeze list that holds a number", R"({"backups": {)" + valid_backup + R"(}, "settings": {"freezeList": [1]}})"},
      {"a session without peakRam",
       R"({"backups": {)" + valid_backup + R"(}, "sessions": [{"game": "g", "startedAt": 1, "durationSecs": 1, "frozenApps": 0, "avgCpu": 1}]})"},
      {"frame statistics of the wrong type",
       R"({"backups": {)" + valid_backup +
           R"(}, "sessions": [{"game": "g", "startedAt": 1, "durationSecs": 1, "frozenApps": 0, "avgCpu": 1, "peakRam": 1, "fps": {"frames": "10"}}]})"},
      {"an array form with an eighth value", R"([{}, {}, [], [], [], {}, {}, 1])"},
      {"nesting deeper than 128", R"({"backups": {"t": {"applied_at": 1, "data": )" + std::string(127, '[') + std::string(127, ']') + "}}}"},
  };
  for (const auto& [name, text] : rows) {
    SCOPED_TRACE(name);
    StateFolder folder;
    folder.write(text);
    // The defaults together with the real path: a later save from this Store goes to the usual
    // file.
    Store expected = default_store();
    expected.path = kStateFile;
    EXPECT_EQ(folder.load(), expected);
  }
}

TEST(StateFile, MissingFileGivesTheDefaultWithItsPath) {
  StateFolder folder;
  const Store loaded = folder.load();
  EXPECT_EQ(loaded.path, kStateFile);
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_TRUE(loaded.backups.empty());
  // A missing file is told apart from an unusable one, which would leave a line in this log.
  EXPECT_FALSE(folder.pc->files().metadata(kCrashLog)) << "nothing to say about a first start";
  // Loading alone creates nothing; the state file appears with the first save.
  EXPECT_EQ(folder.pc->files().list(kDataDir)->size(), 0U);
}

// Keeps the order of the listing, which the tests compare too. A folder that cannot be listed
// gives an empty vector, not a failure here.
std::vector<std::string> names_in(platform::Files& files, const char* dir) {
  std::vector<std::string> names;
  const auto entries = files.list(dir);
  if (entries) {
    for (const platform::DirEntry& e : *entries) names.push_back(e.name);
  }
  return names;
}

// A state file that cannot be used holds every undo record the program has: it is kept beside
// the new one, before the first save could overwrite it, and the crash log says so.
TEST(StateFile, AnUnusableFileIsSetAsideBeforeAnythingOverwritesIt) {
  // The backup is well formed and only sessions has the wrong type, yet the file as a whole is
  // refused.
  const std::string invalid = R"({"backups": {"game_mode": {"applied_at": 1, "data": [1]}}, "sessions": 7})";
  // The time in the name is kNow in UTC: 1700000000 gives 20231114-221320.
  const std::string kept = "quorvel-state.rejected-20231114-221320.json";
  struct Row {
    const char* name;
    // The number is the system error code the operation answers with; an empty list lets every
    // operation through.
    std::vector<std::pair<platform::sim::FileOp, std::uint32_t>> failures;  // on the state file
    std::string note;
  };
  // Moving is tried first and copying is the way out when the rename is refused. The kept name and
  // the note are the same for both, so the log does not tell them apart. A read failure adds the
  // system's message and its code.
  const Row rows[] = {
      {"an invalid file is moved aside", {},
       "[1700000000] v0.9.1 O arquivo de estado quorvel-state.json é inválido; foi guardado como " + kept +
           " e o Quorvel começou com o estado padrão.\n\n"},
      {"a file that cannot be read is moved aside", {{platform::sim::FileOp::read, 32}},
       "[1700000000] v0.9.1 O arquivo de estado quorvel-state.json não pôde ser lido: O arquivo já está sendo usado "
       "por outro processo. (32); foi guardado como " + kept + " e o Quorvel começou com o estado padrão.\n\n"},
      {"a file that cannot be moved is copied", {{platform::sim::FileOp::rename, 5}},
       "[1700000000] v0.9.1 O arquivo de estado quorvel-state.json é inválido; foi guardado como " + kept +
           " e o Quorvel começou com o estado padrão.\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StateFolder folder;
    folder.write(invalid);
    for (const auto& [op, code] : row.failures) folder.pc->sim_files().inject_failure(kStateFile, op, code);

    Store loaded = folder.load();
    Store expected = default_store();
    expected.path = kStateFile;
    EXPECT_EQ(loaded, expected);
    const std::string aside = std::string(kDataDir) + "\\" + kept;
    // The whole log is compared, so a second entry or a changed word would fail too.
    EXPECT_EQ(folder.pc->files().read(kCrashLog).value_or("<missing>"), row.note);
    // The simulated failure moves with the file it was set on.
    for (const auto& [op, code] : row.failures) {
      // Code 0 takes the failure away. It is cleared on both paths because the file may have been
      // moved or copied, and the read of the kept file below must succeed.
      folder.pc->sim_files().inject_failure(kStateFile, op, 0);
      folder.pc->sim_files().inject_failure(aside, op, 0);
    }
    EXPECT_EQ(folder.pc->files().read(aside).value_or("<missing>"), invalid);

    // Makes the next save write something other than the plain default Store.
    loaded.drift_ok["g"] = "assinatura";
    ASSERT_TRUE(save_store(folder.pc->files(), loaded));
    EXPECT_EQ(folder.pc->files().read(aside).value_or("<missing>"), invalid) << "the save left it alone";
    // Exactly these two names also means that the save left no temporary file and set nothing else
    // aside.
    EXPECT_EQ(names_in(folder.pc->files(), kDataDir), (std::vector<std::string>{"quorvel-state.json", kept}));
  }
}

TEST(StateFile, TheNewestFiveSetAsideFilesAreKept) {
  StateFolder folder;
  // Seven files are set aside, at 22:13:20, 22:14:20, twice at 22:15:20, then at 22:16:20,
  // 22:17:20 and 22:18:20. The first two are dropped, which leaves five.
  for (int i = 0; i < 7; ++i) {
    // An unclosed object is invalid. It is written again in each round because the load before
    // moved it away.
    folder.write("{");
    (void)folder.load();
    // The clock stands still only after the round with i at 2, so rounds 2 and 3 want the same
    // file name. In the listing "-2.json" comes before ".json" because a hyphen sorts before a
    // dot.
    folder.clock->advance(i == 2 ? std::chrono::milliseconds(0) : std::chrono::milliseconds(60'000));
  }
  // The third and fourth were set aside within one second: the later one got "-2".
  EXPECT_EQ(names_in(folder.pc->files(), kDataDir), (std::vector<std::string>{
                                                        "quorvel-state.rejected-20231114-221520-2.json",
                                                        "quorvel-state.rejected-20231114-221520.json",
                                                        "quorvel-state.rejected-20231114-221620.json",
                                                        "quorvel-state.rejected-20231114-221720.json",
                                                        "quorvel-state.rejected-20231114-221820.json",
                                                    }));
}

TEST(StateFile, SavedTextIsTheDocumentedForm) {
  Store s = default_store();
  // The members are given in reverse order and come out sorted, interfaceIndex before servers. The
  // settings keys below keep a fixed order that is not alphabetical.
  s.backups["net:dns"] = Backup{1700000000, SortedJson::parse(R"({"servers": ["1.1.1.1"], "interfaceIndex": 7})")};
  // Letters beyond ASCII are written as they are, not as escapes.
  s.settings.freezeList = {"Ação.exe"};
  SessionSummary summary;
  summary.game = "Jogo";
  summary.startedAt = 1;
  summary.durationSecs = 60;
  summary.frozenApps = 2;
  // Must come out as 0.1. Widened to a double first, the same float would print as
  // 0.10000000149011612.
  summary.avgCpu = 0.1F;
  summary.peakRam = 55.5F;
  // avgGpu, the field next to this one in the text, is not set and is written as null rather than
  // left out.
  summary.gpuBusyShare = 0.25F;
  // The values follow the order of the keys in the text below. Whole floats keep a decimal, 40
  // becoming 40.0, while the counts frames and stutters stay integers; the empty gpuBusy becomes
  // null.
  summary.fps = FpsStats{100, 2.5F, 40, 30, 20, 1, std::nullopt, 0.5F};
  summary.tweaks = {"power"};
  s.sessions.push_back(summary);
  s.pending_resume = {{42, "Jogo.exe"}};
  s.game_caps["steam:1"] = 144;

  const std::string expected = R"({
  "backups": {
    "net:dns": {
      "applied_at": 1700000000,
      "data": {
        "interfaceIndex": 7,
        "servers": [
          "1.1.1.1"
        ]
      }
    }
  },
  "settings": {
    "autoBoost": false,
    "sessionEfficiency": true,
    "sessionFreeze": false,
    "freezeList": [
      "Ação.exe"
    ],
    "sessionTrim": true,
    "sessionPower": false,
    "sessionWifi": true,
    "startWithWindows": false,
    "startMinimized": true,
    "closeToTray": true
  },
  "sessions": [
    {
      "game": "Jogo",
      "startedAt": 1,
      "durationSecs": 60,
      "frozenApps": 2,
      "avgCpu": 0.1,
      "peakRam": 55.5,
      "avgGpu": null,
      "gpuBusyShare": 0.25,
      "fps": {
        "frames": 100,
        "seconds": 2.5,
        "avgFps": 40.0,
        "low1Fps": 30.0,
        "low01Fps": 20.0,
        "stutters": 1,
        "gpuBusy": null,
        "cpuBusy": 0.5
      },
      "profileApplied": false,
      "tweaks": [
        "power"
      ]
    }
  ],
  "pending_resume": [
    {
      "pid": 42,
      "exe": "Jogo.exe"
    }
  ],
  "pending_eco": [],
  "game_caps": {
    "steam:1": 144
  },
  "drift_ok": {}
})";
  EXPECT_EQ(render_store(s), expected);
  // The path is not part of the text, so it is set alike on both sides and the comparison covers
  // all the rest.
  s.path = "x";
  auto back = parse_store(render_store(s));
  ASSERT_TRUE(back);
  back->path = "x";
  EXPECT_EQ(*back, s);
}

// A NaN or an infinity in a record must not make the written file unreadable: that would
// throw away every backup at the next start.
// A save keeps a repeated member of a backup's data repeated, so that what the reader of that
// backup makes of the repetition does not change because something else was saved.
TEST(StateFile, ARepeatedMemberOfABackupStaysRepeated) {
  // The value kept is the later 3, and the name a is remembered as repeated, which is what lets
  // the save write it twice.
  const auto loaded = parse_store(R"({"backups": {"t": {"applied_at": 1, "data": {"a": 1, "b": 2, "a": 3}}}})");
  ASSERT_TRUE(loaded);
  const std::string text = render_store(*loaded);
  // Found with a comma, the member is not the last of its object; the next check finds it once
  // more at the end of a line, as the last one. Both carry 3, so the first value, 1, is not
  // restored.
  EXPECT_NE(text.find(R"("a": 3,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("a": 3
)"), std::string::npos) << text;
  EXPECT_EQ(parse_store(text), loaded);
}

TEST(StateFile, NonFiniteNumbersStillReadBack) {
  StateFolder folder;
  Store s = folder.load();
  s.backups["t"] = Backup{1, 1};
  SessionSummary summary;
  summary.game = "g";
  // JSON has no form for NaN or infinity. A plain NaN comes back as 0, an infinity as the largest
  // float of its sign, and a NaN in an optional field as no value.
  summary.avgCpu = std::numeric_limits<float>::quiet_NaN();
  summary.peakRam = std::numeric_limits<float>::infinity();
  summary.avgGpu = std::numeric_limits<float>::quiet_NaN();
  summary.fps = FpsStats{};
  summary.fps->avgFps = -std::numeric_limits<float>::infinity();
  summary.fps->seconds = std::numeric_limits<float>::quiet_NaN();
  s.sessions.push_back(summary);
  ASSERT_TRUE(save_store(folder.pc->files(), s));

  const Store loaded = folder.load();
  EXPECT_EQ(loaded.backups, s.backups);
  // Stops the test here if the session was lost, because the lines below index the first one.
  ASSERT_EQ(loaded.sessions.size(), 1U);
  EXPECT_EQ(loaded.sessions[0].avgCpu, 0.0F);
  EXPECT_EQ(loaded.sessions[0].peakRam, std::numeric_limits<float>::max());
  EXPECT_FALSE(loaded.sessions[0].avgGpu.has_value());
  // lowest is the most negative float; min would be the smallest positive one.
  EXPECT_EQ(loaded.sessions[0].fps->avgFps, std::numeric_limits<float>::lowest());
}

TEST(StateFile, SaveReplacesTheFileAndLeavesNoTemporary) {
  StateFolder folder;
  folder.write("{}");
  Store s = folder.load();
  // Gives the save a change to write, so that loading it back proves the old {} was replaced.
  s.pending_eco = {{9, "OneDrive.exe"}};
  ASSERT_TRUE(save_store(folder.pc->files(), s));
  EXPECT_EQ(folder.load(), s);
  const auto entries = folder.pc->files().list(kDataDir);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1U);
  EXPECT_EQ((*entries)[0].name, "quorvel-state.json");
}

// Both failures strike the temporary file. The state file is touched only by the rename at the
// end, so until that succeeds the old content stays.
TEST(StateFile, FailedSaveAnswersTheSystemMessageAndKeepsTheOldFile) {
  struct Row {
    const char* name;
    const char* path;
    platform::sim::FileOp op;
    std::uint32_t code;
    const char* text;
  };
  const Row rows[] = {
      {"temporary file cannot be written", kTempFile, platform::sim::FileOp::write, 32,
       "Não foi possível salvar o estado: O arquivo já está sendo usado por outro processo. (32)"},
      {"rename refused", kTempFile, platform::sim::FileOp::rename, 5,
       "Não foi possível salvar o estado: Acesso negado. (5)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StateFolder folder;
    const std::string old_text = R"({"backups": {"t": {"applied_at": 1, "data": 1}}})";
    folder.write(old_text);
    Store s = folder.load();
    // The new Store must differ from the file, or a file that was overwritten could not be told
    // from one that was kept.
    s.backups.clear();
    // Set after the load, so that only the save meets it.
    folder.pc->sim_files().inject_failure(row.path, row.op, row.code);
    const Status saved = save_store(folder.pc->files(), s);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, row.text);
    // The old text is compact while a save writes indented text, so even the same content saved
    // again would show.
    EXPECT_EQ(folder.read(), old_text);
  }
}

}  // namespace
}  // namespace quorvel
