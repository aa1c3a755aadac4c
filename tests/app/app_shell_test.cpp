/*
 * Runs the desktop application on a headless shell and a simulated PC, from start-up to exit.
 * Desktop assembles the application and stops before its loop, so a test sends an event, pumps the
 * UI thread and then looks at the window, the web view, the tray and the app-visibility events
 * sent to the page. Some start-up tests call a single step directly on a simulated PC, without a
 * window. The Run tests call run itself through run_on, where a second thread scripts the running
 * application. Background threads use the simulated PC, so both helpers wait for them before it
 * goes away.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "app/app_context.hpp"
#include "app/app_run.hpp"
#include "app/register_commands.hpp"
#include "app/app_state.hpp"
#include "lib/crash_log.hpp"
#include "app/main_window.hpp"
#include "lib/registry_reader.hpp"
#include "lib/settings.hpp"
#include "lib/state_store.hpp"
#include "app/startup.hpp"
#include "fps/presentmon.hpp"
#include "shell/headless/headless.hpp"
#include "support/test_app.hpp"
#include "support/test_machine.hpp"
#include "support/test_pc.hpp"
#include "lib/registry_writer.hpp"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using nlohmann::json;
using shell::WindowEvent;
using shell::WindowEventKind;

// The roaming folder, which holds the state file. The crash log is read from the local one
// instead, so it can be written even when this folder cannot be made.
constexpr const char* kDataDir = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop";
// The path is quoted because it contains a space; the switch is what tells a sign-in start from a
// plain one.
constexpr const char* kCommand = "\"C:\\Program Files\\Quorvel\\quorvel.exe\" --autostart";

// A PC whose state file holds these settings (none: no state file).
json pc_with_settings(const json& settings) {
  // Null means that no state file exists, so the defaults apply; an empty object would still
  // create a file.
  if (settings.is_null()) return json::object();
  return json{{"files", {{std::string(kDataDir) + "\\quorvel-state.json", json{{"settings", settings}}.dump()}}}};
}

// The desktop application on the headless shell, as `run` assembles it, built (start-up has
// run) but not yet running: the test drives its UI thread.
struct Desktop {
  // The order of these members matters. They are destroyed from last to first, so the application
  // goes before the flags its handlers refer to, and the PC, which all of them use, goes last.
  testing::TestMachine pc;
  std::shared_ptr<shell::headless::HeadlessBackend> backend;
  MainWindowFlags flags;
  std::optional<shell::App> app;

  // The handlers keep a pointer to this object, so it has to stay where it was built. The
  // arguments are copied into the set-up handler.
  explicit Desktop(const json& machine = json::object(), std::vector<std::string> args = {"quorvel.exe"})
      : pc(testing::make_test_machine(machine)), backend(std::make_shared<shell::headless::HeadlessBackend>(pc->env())) {
    shell::AppContext context = bare_app_context();
    context.default_icon = std::string(embedded_window_icon());
    auto built =
        shell::Builder()
            .single_instance([this](const shell::AppHandle& h, std::vector<std::string> a, std::string cwd) {
              on_second_instance(h, flags, a, cwd);
            })
            .setup([this, args](const shell::AppHandle& h) { return setup_app(h, *pc, flags, args); })
            .on_window_event([this](const shell::AppHandle& h, shell::Window& w, WindowEvent& e) {
              on_window_event(h, flags, w, e);
            })
            .build(backend, context);
    EXPECT_TRUE(built) << built.error().text;
    app.emplace(std::move(*built));
    // Lets the UI thread handle what set-up queued, so a test begins with the start's effects
    // already in place.
    backend->pump();
  }
  ~Desktop() {
    // The warm-up and session threads use the PC; they must be done before the PC goes. The
    // session thread ends once the exit path began.
    if (const auto warm = app->handle().try_state<WarmUpFinished>()) warm->done.wait();
    finish_session_on_exit(app->handle());
    if (const auto session = app->handle().try_state<SessionThreadFinished>()) session->done.wait();
  }

  // Needs the main window to exist; a test that doubts it asks the backend first.
  shell::headless::HeadlessWindow& window() { return *backend->headless_window("main"); }
  // A copy of the state at this moment, so it has to be asked for again after each event.
  shell::headless::HeadlessWebView::State webview() { return window().headless_webview().state(); }
  // The "app-visibility" payloads sent so far.
  std::vector<bool> visibility() {
    // Counts from the start of the application, so after a shown start the list already begins
    // with true, and the expected lists below include it.
    std::vector<bool> out;
    for (const auto& e : backend->emitted()) {
      if (e.event == "app-visibility") out.push_back(e.payload.get<bool>());
    }
    return out;
  }
  // Sends and pumps in one step, so the handler has finished when this returns. A test that wants
  // the event to wait for the loop calls the backend instead.
  void send(WindowEvent event) {
    backend->send_window_event("main", event);
    backend->pump();
  }
  std::optional<RegData> run_value() {
    return read_registry_value(pc->registry(), RegistryHive::HKEY_CURRENT_USER, kRunKey, kAutostartValue);
  }
};

// Staying in the tray takes both the switch and startMinimized, which is on without a state file.
// The last row shows that the arguments are searched from the first one: with only --autostart and
// no settings, the window stays hidden.
TEST(Startup, ShowsTheWindowUnlessStartedBySignInToStayInTheTray) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    json settings;
    bool shown;
  };
  const Row rows[] = {
      {"a plain start", {"quorvel.exe"}, json(nullptr), true},
      {"a plain start while startMinimized", {"quorvel.exe"}, json{{"startMinimized", true}}, true},
      {"sign-in start without startMinimized", {"quorvel.exe", "--autostart"}, json{{"startMinimized", false}}, true},
      {"sign-in start with startMinimized", {"quorvel.exe", "--autostart"}, json{{"startMinimized", true}}, false},
      {"the switch as argument 0 counts too", {"--autostart"}, json(nullptr), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Desktop d(pc_with_settings(row.settings), row.args);
    EXPECT_EQ(d.window().state().visible, row.shown);
    EXPECT_EQ(d.window().state().focused, row.shown);
    EXPECT_EQ(d.flags.hidden_to_tray.load(), !row.shown);
    EXPECT_EQ(d.webview().visible, row.shown);
    EXPECT_EQ(d.webview().suspended, !row.shown);
    // A hidden start sends no event at all, not a false one.
    EXPECT_EQ(d.visibility(), row.shown ? std::vector<bool>{true} : std::vector<bool>{});
  }
}

TEST(Startup, MakesTheDataFolderTheStateAndTheTray) {
  Desktop d;
  EXPECT_TRUE(d.pc->files().metadata(kDataDir));
  EXPECT_EQ(app_state(d.app->handle()).data_dir, kDataDir);
  // Nothing changed: the state file is not written at start-up.
  EXPECT_FALSE(d.pc->files().metadata(std::string(kDataDir) + "\\quorvel-state.json"));

  const auto tray = d.backend->tray();
  ASSERT_TRUE(tray);
  const shell::TrayConfig& config = tray->config();
  EXPECT_EQ(config.id, "main");
  EXPECT_EQ(config.tooltip, "Quorvel");
  // A left click is left for restoring the window, so the menu must not open on it.
  EXPECT_FALSE(config.menu_on_left_click);
  ASSERT_EQ(config.menu.size(), 3U);
  // The ids are what the menu handler goes by, and the tests below choose items with them; the
  // texts are only shown.
  EXPECT_EQ(config.menu[0].id, "open");
  EXPECT_EQ(config.menu[0].text, "Abrir o Quorvel");
  EXPECT_TRUE(config.menu[1].is_separator());
  EXPECT_EQ(config.menu[2].id, "quit");
  EXPECT_EQ(config.menu[2].text, "Sair do Quorvel");
  EXPECT_EQ(config.icon, std::string(embedded_window_icon()));
}

TEST(Startup, TheWarmUpBuildsTheGameIndex) {
  Desktop d(testing::machine_file("default.json"));
  // The index is filled on another thread, so reading it before this wait would race with the
  // warm-up.
  d.app->handle().try_state<WarmUpFinished>()->done.wait();
  AppState& state = app_state(d.app->handle());
  EXPECT_EQ(state.games.lock()->size(), 16u);
  // Programs are looked up by their file name in lower case.
  EXPECT_EQ(state.game_by_exe.lock()->at("cs2.exe"), "Counter-Strike 2");
  EXPECT_TRUE(state.profile_exes.lock()->contains("valorant.exe"));
  // The gate is free again: a check-up request would not wait.
  EXPECT_TRUE(state.warmup_gate.try_lock());
  // A successful try takes the gate, so it has to be given back.
  state.warmup_gate.unlock();
}

// A frame capture that an earlier run left open (the program died during a game session) would
// keep its trace session and refuse the next session's capture: the warm-up ends it first.
TEST(Startup, TheWarmUpEndsAFrameCaptureAnEarlierRunLeftOpen) {
  testing::TestApp a(testing::machine_file("default.json"));
  const auto tool = presentmon_path(a.pc->env());
  ASSERT_TRUE(tool);
  // Started under the session name the application itself uses, since that is the name a leftover
  // capture would occupy.
  auto leftover = a.pc->tools().spawn(
      {*tool, {"--output_stdout", "--session_name", std::string(kPresentMonSessionName)}, platform::CREATE_NO_WINDOW});
  ASSERT_TRUE(leftover);
  // Still running before the warm-up, which proves that the exit seen afterwards is the warm-up's
  // doing and not the tool ending by itself.
  ASSERT_EQ((*leftover)->try_wait(), std::nullopt);

  warm_up(a.app->handle());
  EXPECT_EQ((*leftover)->try_wait(), 0u);
}

// A PC on which a game session froze and slowed programs and then the program died: its state
// file still lists them.
json pc_after_a_crashed_session(const json& pending_resume, const json& pending_eco) {
  // One running program as the simulated PC describes it. The ids from 5000 up are the range that
  // process_states picks out.
  const auto process = [](std::uint32_t pid, const char* exe, const std::string& path) {
    return json{{"pid", pid}, {"exe", exe}, {"path", path}};
  };
  return {{"processes",
           {{"running",
             {process(5000, "Discord.exe", "C:\\Users\\Jogador\\AppData\\Local\\Discord\\app-1.0.9\\Discord.exe"),
              process(5004, "OneDrive.exe", "C:\\Program Files\\Microsoft OneDrive\\OneDrive.exe"),
              process(5008, "chrome.exe", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"),
              process(5012, "Spotify.exe", "C:\\Users\\Jogador\\AppData\\Roaming\\Spotify\\Spotify.exe")}}}},
          {"files",
           {{std::string(kDataDir) + "\\quorvel-state.json",
             json{{"pending_resume", pending_resume}, {"pending_eco", pending_eco}}.dump()}}}};
}

// What a session may have done to one program: how often it was suspended and whether it was
// slowed. The comparison lets a test check a whole map at once.
struct ProcessState {
  std::uint32_t suspended = 0;
  bool throttled = false;
  bool operator==(const ProcessState&) const = default;
};

std::map<std::uint32_t, ProcessState> process_states(platform::sim::SimMachine& pc) {
  std::map<std::uint32_t, ProcessState> out;
  for (const auto& v : pc.sim_processes().view()) {
    // Keeps the programs placed by the test and leaves out whatever else the simulated PC runs.
    if (v.process.pid >= 5000 && v.process.pid < 6000) out[v.process.pid] = {v.process.suspend_count, v.process.throttled};
  }
  return out;
}

// An id alone is not enough, because Windows gives the ids of ended programs to new ones. 5000
// matches its recorded name apart from case and is resumed, and 5004 loses its throttling. 5008
// was recorded as Discord.exe but is now chrome.exe, so it stays suspended once. 5012 has no name
// in one list and the wrong one in the other, so it stays both suspended and throttled.
TEST(Startup, UndoesAnInterruptedSessionOnlyWhereTheRecordedProgramStillRuns) {
  const json resume = {{{"pid", 5000}, {"exe", "discord.exe"}},  // the name as recorded, in any case
                       {{"pid", 5008}, {"exe", "Discord.exe"}},  // the id now runs another program
                       5012,                                      // an earlier version's bare id
                       {{"pid", 5099}, {"exe", "Teams.exe"}}};    // ended since
  const json eco = {{{"pid", 5004}, {"exe", "OneDrive.exe"}}, {{"pid", 5012}, {"exe", "OneDrive.exe"}}};
  auto pc = testing::make_test_machine(pc_after_a_crashed_session(resume, eco));
  // What the session did before the program died.
  for (const std::uint32_t pid : {5000u, 5008u, 5012u}) ASSERT_EQ((*pc->processes().open(pid, 0x1B00))->suspend(), 0);
  for (const std::uint32_t pid : {5004u, 5012u}) {
    ASSERT_TRUE((*pc->processes().open(pid, 0x1B00))->set_power_throttling({1, 1, 1}));
  }

  Guarded<Store> store(load_store(*pc, kDataDir));
  // The bare id is read as an entry too, so it is the undo that passes over it and not the
  // loading.
  ASSERT_EQ(store.lock()->pending_resume.size(), 4u);
  undo_interrupted_session(*pc, store);

  EXPECT_EQ(process_states(*pc), (std::map<std::uint32_t, ProcessState>{
                                     {5000, {0, false}}, {5004, {0, false}}, {5008, {1, false}}, {5012, {1, true}}}));
  // Loaded again from the file, which shows that the emptied lists were saved and not only cleared
  // in memory. Entries that were passed over are dropped as well, so the next start does not try
  // them again.
  const Store saved = load_store(*pc, kDataDir);
  EXPECT_TRUE(saved.pending_resume.empty());
  EXPECT_TRUE(saved.pending_eco.empty());
  EXPECT_TRUE(store.lock()->pending_resume.empty());
}

// One filled list is enough to save both. The layout of the file tells whether it was written: the
// test lays it down on one line, while the application writes it indented.
TEST(Startup, SavesTheEmptiedListsOnlyWhenOneHeldAProcess) {
  const std::string state_file = std::string(kDataDir) + "\\quorvel-state.json";
  {
    // Only the efficiency list: both are emptied and the file written.
    Desktop d(pc_after_a_crashed_session(json::array(), {{{"pid", 5004}, {"exe", "OneDrive.exe"}}}));
    const auto text = d.pc->files().read(state_file);
    ASSERT_TRUE(text);
    // The line break and indentation between the two keys can only come from a new save.
    EXPECT_THAT(*text, HasSubstr("\"pending_resume\": [],\n  \"pending_eco\": []"));
  }
  {
    // Both empty: the file stays as it was.
    auto pc = testing::make_test_machine(pc_after_a_crashed_session(json::array(), json::array()));
    Guarded<Store> store(load_store(*pc, kDataDir));
    undo_interrupted_session(*pc, store);
    // Still the one-line text with its keys in alphabetical order, as the test created it.
    EXPECT_EQ(pc->files().read(state_file), std::string(R"({"pending_eco":[],"pending_resume":[]})"));
  }
}

// An absent entry means that the user did not ask for the start with Windows, so it must stay
// absent. A text is replaced unless it equals the current command exactly, letter case included,
// and a value of another type is not touched.
TEST(Startup, KeepsAnExistingStartWithWindowsEntryPointingHere) {
  struct Row {
    const char* name;
    std::optional<RegData> before;
    std::optional<RegData> after;
  };
  const std::string other_case = "\"C:\\PROGRAM FILES\\Quorvel\\quorvel.exe\" --autostart";
  const Row rows[] = {
      {"no entry is never created", std::nullopt, std::nullopt},
      {"the current command stays", RegData::sz(kCommand), RegData::sz(kCommand)},
      {"a command differing only in case is rewritten", RegData::sz(other_case), RegData::sz(kCommand)},
      {"an old place is rewritten", RegData::sz("\"D:\\Velho\\quorvel.exe\" --autostart"), RegData::sz(kCommand)},
      {"a number is left alone", RegData::dword(1), RegData::dword(1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pc = testing::make_test_machine();
    // The first row writes nothing, so the function meets a PC without the value.
    if (row.before) {
      ASSERT_TRUE(write_registry_value(pc->registry(), RegistryHive::HKEY_CURRENT_USER, kRunKey, kAutostartValue, row.before));
    }
    keep_autostart_current(*pc);
    EXPECT_EQ(read_registry_value(pc->registry(), RegistryHive::HKEY_CURRENT_USER, kRunKey, kAutostartValue), row.after);
  }
}

// Closing is a request that the application may turn into hiding. The window then stays alive with
// its web view suspended and on a low memory target, and restoring must reverse each of these as
// well as the flag.
TEST(MainWindow, ClosingHidesToTheTrayAndTheTrayBringsItBack) {
  Desktop d;
  d.send(WindowEvent{WindowEventKind::close_requested});
  ASSERT_TRUE(d.backend->headless_window("main"));  // kept
  EXPECT_FALSE(d.window().state().visible);
  EXPECT_TRUE(d.flags.hidden_to_tray.load());
  EXPECT_FALSE(d.webview().visible);
  EXPECT_TRUE(d.webview().suspended);
  EXPECT_EQ(d.webview().memory_target, shell::MemoryTarget::low);
  EXPECT_THAT(d.visibility(), ElementsAre(true, false));

  // In the tray, resizes and focus leave the web view alone and send nothing.
  d.send(WindowEvent{WindowEventKind::resized, false, 1080, 700});
  d.send(WindowEvent{WindowEventKind::focused, true});
  EXPECT_FALSE(d.webview().visible);
  EXPECT_THAT(d.visibility(), ElementsAre(true, false));

  d.backend->choose_tray_item("open");
  d.backend->pump();
  EXPECT_TRUE(d.window().state().visible);
  EXPECT_TRUE(d.window().state().focused);
  EXPECT_FALSE(d.flags.hidden_to_tray.load());
  EXPECT_TRUE(d.webview().visible);
  EXPECT_FALSE(d.webview().suspended);
  EXPECT_EQ(d.webview().memory_target, shell::MemoryTarget::normal);
  EXPECT_THAT(d.visibility(), ElementsAre(true, false, true));
}

// The second launch carries --autostart too, yet the window appears: the rule for staying in the
// tray belongs to the first start, and a later launch is taken as a wish to see the window.
TEST(MainWindow, ASecondLaunchBringsTheWindowOutOfTheTray) {
  Desktop d(json::object(), {"quorvel.exe", "--autostart"});  // startMinimized is on by default
  ASSERT_FALSE(d.window().state().visible);
  d.backend->launch_second_instance({"quorvel.exe", "--autostart"}, "C:\\");
  d.backend->pump();
  EXPECT_TRUE(d.window().state().visible);
  EXPECT_TRUE(d.webview().visible);
  EXPECT_THAT(d.visibility(), ElementsAre(true));
}

// Each refused row differs from the first in a single field, the kind, the button or its state, so
// all three have to be checked. Acting on the press as well would restore twice for one click.
TEST(MainWindow, OnlyALeftClickReleasedOnTheTrayIconRestores) {
  using shell::MouseButton;
  using shell::MouseButtonState;
  using shell::TrayIconEventKind;
  struct Row {
    const char* name;
    shell::TrayIconEvent event;
    bool restores;
  };
  const Row rows[] = {
      {"left button released", {TrayIconEventKind::click, MouseButton::left, MouseButtonState::up}, true},
      {"left button pressed", {TrayIconEventKind::click, MouseButton::left, MouseButtonState::down}, false},
      {"right button", {TrayIconEventKind::click, MouseButton::right, MouseButtonState::up}, false},
      {"double click", {TrayIconEventKind::double_click, MouseButton::left, MouseButtonState::up}, false},
      {"pointer entering", {TrayIconEventKind::enter, MouseButton::left, MouseButtonState::up}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new application for each row, so a window restored by one row cannot pass for the result
    // of the next.
    Desktop d;
    d.send(WindowEvent{WindowEventKind::close_requested});
    d.backend->send_tray_icon_event(row.event);
    d.backend->pump();
    EXPECT_EQ(d.window().state().visible, row.restores);
  }
}

// The page hears once per resize, even when nothing changed for it: true from the start, false at
// 0 by 0, true at 1080 by 700 and true again at 1100 by 700. The move adds nothing.
TEST(MainWindow, MinimizingSuspendsTheWebViewAndEveryResizeSendsTheVisibility) {
  Desktop d;
  // The window's state has to change before the event is sent, because the 0 by 0 resize is what
  // makes the handler act on it.
  ASSERT_TRUE(d.window().minimize());
  d.send(WindowEvent{WindowEventKind::resized, false, 0, 0});
  EXPECT_FALSE(d.webview().visible);
  EXPECT_TRUE(d.webview().suspended);
  ASSERT_TRUE(d.window().unminimize());
  d.send(WindowEvent{WindowEventKind::resized, false, 1080, 700});
  EXPECT_TRUE(d.webview().visible);
  EXPECT_FALSE(d.webview().suspended);
  d.send(WindowEvent{WindowEventKind::resized, false, 1100, 700});
  d.send(WindowEvent{WindowEventKind::moved});
  EXPECT_THAT(d.visibility(), ElementsAre(true, false, true, true));

  // Maximizing (the keyboard can) is undone at once.
  d.window().user_maximize();
  // The undoing happens in the handler of this resize, so the window is still maximized until it
  // is delivered.
  d.send(WindowEvent{WindowEventKind::resized, false, 1360, 900});
  EXPECT_FALSE(d.window().state().maximized);
}

// Being covered only changes what the page is told; the web view is hidden and suspended for a
// minimized window or one in the tray. The page counts as seen when the window is neither covered,
// minimized nor in the tray.
TEST(MainWindow, ACoveredWindowTellsThePageItIsNotSeenAndKeepsItsWebView) {
  const auto covered = [](bool c) {
    WindowEvent e{WindowEventKind::covered};
    e.covered = c;
    return e;
  };
  Desktop d;
  d.send(covered(true));
  EXPECT_TRUE(d.webview().visible) << "shown again, it needs no repaint";
  EXPECT_FALSE(d.webview().suspended);
  // A resize while covered keeps the page told it is not seen.
  d.send(WindowEvent{WindowEventKind::resized, false, 1100, 700});
  d.send(covered(false));
  // In order: the start, the covering, the resize while covered and the uncovering.
  EXPECT_THAT(d.visibility(), ElementsAre(true, false, false, true));

  // Minimized, then uncovered: still not seen.
  ASSERT_TRUE(d.window().minimize());
  d.send(WindowEvent{WindowEventKind::resized, false, 0, 0});
  d.send(covered(true));
  d.send(covered(false));
  // The three new values come from the resize, the covering and the uncovering. The last one is
  // false because the window is still minimized.
  EXPECT_THAT(d.visibility(), ElementsAre(true, false, false, true, false, false, false));

  // In the tray, covering sends nothing; the tray brings it back in front, seen.
  ASSERT_TRUE(d.window().unminimize());
  d.send(WindowEvent{WindowEventKind::close_requested});
  // Counted after closing, since hiding to the tray itself sends one false.
  const auto before = d.visibility().size();
  d.send(covered(true));
  EXPECT_EQ(d.visibility().size(), before);
  d.backend->choose_tray_item("open");
  d.backend->pump();
  EXPECT_EQ(d.visibility().back(), true);
  // No uncovering was ever sent, so this resize would report false if restoring had not cleared
  // the covered mark.
  d.send(WindowEvent{WindowEventKind::resized, false, 1080, 700});
  EXPECT_EQ(d.visibility().back(), true) << "the tray's window is in front: no longer covered";
}

// The web view is hidden behind the application's back. Losing focus leaves it so, gaining focus
// shows it again, and the page still has only the event from the start, because from its side
// nothing changed.
TEST(MainWindow, FocusMakesTheWebViewVisibleWithoutAnEvent) {
  Desktop d;
  ASSERT_TRUE(d.window().headless_webview().set_visible(false));
  d.send(WindowEvent{WindowEventKind::focused, false});
  EXPECT_FALSE(d.webview().visible);
  d.send(WindowEvent{WindowEventKind::focused, true});
  EXPECT_TRUE(d.webview().visible);
  EXPECT_THAT(d.visibility(), ElementsAre(true));
}

// Suspending and memory targets are extras that a web view may lack; their failure must not stop
// it from being hidden and shown.
TEST(MainWindow, AWebViewWithoutMemoryControlStillHides) {
  Desktop d;
  d.window().headless_webview().set_supports_memory_control(false);
  d.send(WindowEvent{WindowEventKind::close_requested});
  EXPECT_FALSE(d.webview().visible);
  d.backend->choose_tray_item("open");
  d.backend->pump();
  EXPECT_TRUE(d.webview().visible);
}

// Each way out has to pass through the exit request and then the exit event, where the closing
// work is done, and the loop must answer zero. With closeToTray off, a close request from the
// window and one from the page both end the program instead of hiding it.
TEST(ExitPath, EveryOrderlyExitEndsTheLoopWithZeroThroughTheExitEvent) {
  struct Row {
    const char* name;
    json settings;
    std::function<void(Desktop&)> ask;
  };
  const Row rows[] = {
      {"the tray's quit", json(nullptr), [](Desktop& d) { d.backend->choose_tray_item("quit"); }},
      {"closing the window with closeToTray off", json{{"closeToTray", false}},
       [](Desktop& d) { d.backend->send_window_event("main", WindowEvent{WindowEventKind::close_requested}); }},
      {"the page's close button with closeToTray off", json{{"closeToTray", false}},
       [](Desktop& d) { ASSERT_TRUE(d.window().close()); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Desktop d(pc_with_settings(row.settings));
    // Asked before the loop runs, so the request waits in the queue; the ready event still comes
    // first.
    row.ask(d);
    std::vector<shell::RunEventKind> seen;
    const int code = d.app->run([&](const shell::AppHandle& h, const shell::RunEvent& e) {
      seen.push_back(e.kind);
      // The real handler runs as well, so the order recorded is the one it leads to.
      on_run_event(h, e);
    });
    EXPECT_EQ(code, 0);
    EXPECT_THAT(seen, ElementsAre(shell::RunEventKind::ready, shell::RunEventKind::exit_requested,
                                  shell::RunEventKind::exit));
  }
}

// `run` itself: the assembly, the start's failures, and the exit code of the loop.
struct RunOutcome {
  // What a test can still see after run has returned and the simulated PC is gone.
  int code = 0;
  std::string crash_log;
  bool window_shown = false;
};

// `once_running` scripts the running application from another thread and answers its handle.
RunOutcome run_on(const json& machine, std::function<Result<shell::AppContext>()> context,
                  std::function<shell::AppHandle(shell::headless::HeadlessBackend&)> once_running = nullptr) {
  auto pc = testing::make_test_machine(machine);
  install_crash_hook();
  // The crash hook reaches the PC through this global pointer, which is cleared below before the
  // PC is destroyed.
  set_crash_log_machine(pc.machine.get());
  auto backend = std::make_shared<shell::headless::HeadlessBackend>(pc->env());
  CommandTable table;
  register_all_commands(table);
  CommandDispatcher dispatcher(std::move(table));
  std::optional<shell::AppHandle> kept;  // the application outlives `run` while the warm-up uses it
  std::thread script;
  // run keeps this thread until the application ends, so the script needs a thread of its own.
  if (once_running) script = std::thread([&] { kept = once_running(*backend); });
  RunOutcome out;
  out.code = run(*pc, {"quorvel.exe"}, backend, dispatcher, context);
  // Joining before kept is read makes sure the script has stored the handle.
  if (script.joinable()) script.join();
  if (const auto w = backend->headless_window("main")) out.window_shown = w->state().visible;
  // A missing log reads as an empty text, which is how a test recognises a run without a crash
  // entry.
  out.crash_log = pc->files().read("C:\\Users\\Jogador\\AppData\\Local\\com.quorvel.desktop\\quorvel-crash.log").value_or("");
  if (kept) {
    if (const auto warm = kept->try_state<WarmUpFinished>()) warm->done.wait();
    // The exit path has run: the session thread is on its way out.
    if (const auto session = kept->try_state<SessionThreadFinished>()) session->done.wait();
  }
  set_crash_log_machine(nullptr);
  return out;
}

Result<shell::AppContext> plain_context() {
  shell::AppContext context = bare_app_context();
  context.capability = interface_capability();
  return context;
}

TEST(Run, RunsUntilTheExitCommandAndAnswersZero) {
  const RunOutcome out = run_on(json::object(), plain_context, [](shell::headless::HeadlessBackend& backend) {
    // Without this wait the exit could be asked for while the application is still starting.
    auto shown = backend.invoke("get_settings");  // answered once the loop runs
    shown.wait();
    // Taken before the exit is asked for, while the application is surely there; run_on needs it
    // to wait for the background threads.
    shell::AppHandle handle = backend.core()->handle();
    EXPECT_EQ(backend.invoke("exit_app").get(), (shell::Answer{true, nullptr}));
    return handle;
  });
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.crash_log, "");
}

// Two causes lead to the same end: a file sits where the folder belongs, or Windows does not name
// the roaming folder. Only the beginning of the log line is compared, since the cause after it
// differs. No script is given because run returns by itself.
TEST(Run, ADataFolderThatCannotBeMadeEndsTheStartWithItsCause) {
  const json machine = {{"files", {{kDataDir, "a file where the folder should be"}}}};
  const json no_roaming = {{"known_folders", {{"roaming_app_data", {{"fail", 2}}}}}};
  for (const json& pc : {machine, no_roaming}) {
    SCOPED_TRACE(pc.dump());
    const RunOutcome out = run_on(pc, plain_context);
    EXPECT_EQ(out.code, 101);
    EXPECT_THAT(out.crash_log, HasSubstr("erro ao iniciar o Quorvel: "));
    EXPECT_FALSE(out.window_shown);
  }
}

// Here the cause goes to the error output, with the program's name in front, while the exit code
// is the same 101 as for a failed set-up. The capture has to begin before run is called.
TEST(Run, AContextThatDoesNotBuildEndsTheStartBeforeAnyWindow) {
  ::testing::internal::CaptureStderr();
  const RunOutcome out =
      run_on(json::object(), [] { return Result<shell::AppContext>(fail("deployment configuration: not a JSON document")); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quorvel: deployment configuration: not a JSON document\n");
  EXPECT_EQ(out.code, 101);
  EXPECT_FALSE(out.window_shown);
}

}  // namespace
}  // namespace quorvel
