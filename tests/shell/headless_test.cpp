/*
 * Drives the desktop shell without a real window: a HeadlessBackend scripts what the system would
 * send, and the tests check what the application's handlers did with it. Builder collects the
 * callbacks, build runs setup and gives the application or an error, then pump and run let the
 * scripted events reach the callbacks. Captured locals such as seen and close_to_tray carry
 * results and decisions between test body and callbacks, so they are declared before the
 * application and outlive it. A separate test covers the text form of channel values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/headless/headless.hpp"
#include "support/test_machine.hpp"

namespace quorvel::shell {
namespace {

using headless::HeadlessBackend;

AppContext main_window_context() {
  AppContext context;
  context.identifier = "com.quorvel.desktop";
  context.windows.push_back(WindowConfig{});
  return context;
}

TEST(HeadlessShell, DeliversScriptedEventsOnTheUiThreadAndRecordsEmits) {
  auto pc = testing::make_test_machine();
  auto backend = std::make_shared<HeadlessBackend>(pc->env());
  std::vector<std::string> seen;
  bool close_to_tray = true;
  auto app = Builder()
                 .single_instance([&](const AppHandle&, std::vector<std::string> args, std::string cwd) {
                   // The first argument is the program's name, so the switch sits at index 1; at
                   // throws if a launch comes without one.
                   seen.push_back("second:" + args.at(1) + "@" + cwd);
                 })
                 .setup([&](const AppHandle& handle) -> Status {
                   EXPECT_TRUE(handle.manage(std::make_shared<int>(1)));
                   EXPECT_FALSE(handle.manage(std::make_shared<int>(2)));  // the first registration stays
                   TrayConfig tray;
                   tray.on_menu_event = [&](const AppHandle&, std::string_view id) { seen.push_back("menu:" + std::string(id)); };
                   tray.on_icon_event = [&](const AppHandle& h, const TrayIconEvent& e) {
                     if (e.button == MouseButton::left) (void)h.emit("app-visibility", true);
                   };
                   return handle.create_tray(std::move(tray)).map([](auto) {});
                 })
                 .on_window_event([&](Window& window, WindowEvent& event) {
                   // The kind is recorded as its number: "main:2" below means close_requested is
                   // 2, so reordering the enum changes the expected text.
                   seen.push_back(window.label() + ":" + std::to_string(static_cast<int>(event.kind)));
                   if (event.kind == WindowEventKind::close_requested && close_to_tray) {
                     event.prevent_close();
                     (void)window.hide();
                   }
                 })
                 .build(backend, main_window_context());
  ASSERT_TRUE(app);
  EXPECT_EQ(*app->handle().try_state<int>(), 1);
  EXPECT_EQ(app->handle().app_data_dir().value(), "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop");
  EXPECT_FALSE(backend->headless_window("main")->state().visible);  // created hidden

  EXPECT_EQ(backend->call("anything"), (Answer{false, "Command anything not found"}));
  backend->launch_second_instance({"quorvel.exe", "--autostart"}, "C:\\");
  backend->choose_tray_item("open");
  backend->send_tray_icon_event({TrayIconEventKind::click, MouseButton::left, MouseButtonState::up});
  backend->send_window_event("main", WindowEvent{WindowEventKind::close_requested});
  // The handlers' records are checked after this call, in the order of the sends. The icon click
  // adds nothing to seen; it shows up as the one emit instead.
  backend->pump();
  EXPECT_THAT(seen, ::testing::ElementsAre("second:--autostart@C:\\", "menu:open", "main:2"));
  ASSERT_EQ(backend->emitted().size(), 1U);
  EXPECT_EQ(backend->emitted()[0].event, "app-visibility");
  ASSERT_TRUE(backend->headless_window("main"));  // the close was prevented

  // A close nobody prevents closes the last window, which ends the application with code 0.
  close_to_tray = false;
  backend->send_window_event("main", WindowEvent{WindowEventKind::close_requested});
  std::vector<RunEventKind> run_events;
  // The close was sent before run and without a pump, yet ready must still be reported ahead of
  // the two exit events.
  EXPECT_EQ(app->run([&](const AppHandle&, const RunEvent& e) { run_events.push_back(e.kind); }), 0);
  EXPECT_THAT(run_events, ::testing::ElementsAre(RunEventKind::ready, RunEventKind::exit_requested, RunEventKind::exit));
  EXPECT_FALSE(app->handle().run_on_ui_thread([] {}));  // the loop has ended
}

TEST(HeadlessShell, ASetupErrorFailsTheBuild) {
  auto pc = testing::make_test_machine();
  auto app = Builder().setup([](const AppHandle&) -> Status { return fail("sem pasta"); })
                 .build(std::make_shared<HeadlessBackend>(pc->env()), main_window_context());
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().text, "sem pasta");
}

TEST(HeadlessShell, ChannelsTakeTheShellsForm) {
  EXPECT_EQ(read_channel(Json("__CHANNEL__:17")).id, 17U);
  // No digits, a letter before the digit, another prefix, and a number above 4294967295, the
  // largest 32-bit value.
  for (const char* bad : {"__CHANNEL__:", "__CHANNEL__:x1", "channel:1", "__CHANNEL__:99999999999"}) {
    SCOPED_TRACE(bad);
    try {
      (void)read_channel(Json(bad));
      // Reached if the bad text was read: it records the failure and lets the remaining texts be
      // tried.
      ADD_FAILURE() << "accepted";
    } catch (const JsonInvalid& e) {
      EXPECT_EQ(e.reason, "invalid channel value `" + std::string(bad) + "`, expected a string in the `__CHANNEL__:ID` format");
    }
  }
}

}  // namespace
}  // namespace quorvel::shell
