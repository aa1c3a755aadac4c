/*
 * Drives PageBridge, which takes JSON requests from a page and carries them to command handlers,
 * windows, events and app operations, on a headless backend. Page wires the bridge, backend and
 * app together, and its send() passes in one request, lets the UI thread finish and returns every
 * reply. A well-formed request that is not allowed gets an error reply, whereas text that is no
 * request gets none and makes handle() fail. Listener ids keep counting within one Page, so the
 * order of requests in a test matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "shell/bridge.hpp"
#include "shell/headless/headless.hpp"
#include "support/test_machine.hpp"

namespace quorvel::shell {
namespace {

using headless::HeadlessBackend;
using ::testing::ElementsAre;

constexpr const char* kOrigin = "quorvel://app";

// The page of the window "main" on a headless shell, with the interface's capability, a
// command that answers twice and one that echoes its arguments, and every answer counted per
// request.
struct Page {
  testing::TestMachine pc = testing::make_test_machine();
  // Built from pc's environment, so pc has to be declared before it: members are initialised in
  // declaration order.
  std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>(pc->env());
  // Holds what the bridge sends unasked, that is events and channel messages. Replies to requests
  // come back through the callback given to handle() instead.
  std::vector<Json> pushed;
  std::shared_ptr<PageBridge> bridge;
  std::vector<std::string> commands_run;
  std::vector<WindowEventKind> window_events;
  std::optional<App> app;

  // The label names both the bridge's page and the window, while the capability below stays bound
  // to "main"; Page("tool") is therefore a page without permissions. The callbacks capture this,
  // so a Page must stay where it was constructed.
  explicit Page(std::string window_label = "main") {
    bridge = std::make_shared<PageBridge>(kOrigin, window_label, [this](const Json& m) { pushed.push_back(m); });
    AppContext context;
    context.identifier = "com.quorvel.desktop";
    context.version = "0.9.1";
    WindowConfig main;
    // The label is moved from here, which is why the bridge, which needs it too, is created first.
    main.label = std::move(window_label);
    context.windows.push_back(main);
    // Only shell operations are listed. Commands such as echo are dispatched by the invoke handler
    // and have no entry here.
    context.capability = Capability{
        "main",
        {"window:minimize", "window:close", "window:startDragging", "window:isVisible", "event:listen",
         "event:unlisten", "app:version", "app:restart", "updater:check"}};
    backend->attach_bridge(bridge);
    auto built = Builder()
                     .invoke_handler([this](InvokeCall& call) {
                       // Recorded before the name is looked at, so an empty commands_run proves
                       // that no invoke reached the handler, not even an unknown one.
                       commands_run.push_back(call.command);
                       if (call.command == "twice") {
                         // Two answers on purpose: the first must win and the rejection must
                         // vanish without a second envelope.
                         call.reply.resolve("first");
                         call.reply.reject("second");
                         return true;
                       }
                       if (call.command == "echo") {
                         call.reply.resolve(call.args);
                         return true;
                       }
                       // Returning false says the command is unknown, and the page then gets the
                       // "not found" error.
                       return false;
                     })
                     .on_window_event([this](const AppHandle&, Window&, WindowEvent& e) {
                       window_events.push_back(e.kind);
                       // Preventing the close keeps the window alive, so a test can go on using it
                       // after a close request.
                       if (e.kind == WindowEventKind::close_requested) e.prevent_close();  // as close-to-tray does
                     })
                     .build(backend, context);
    EXPECT_TRUE(built);
    app.emplace(std::move(*built));
  }

  // The envelopes the request got, once the UI thread has nothing left to do.
  std::vector<std::string> send(std::string_view text, std::string_view origin = kOrigin) {
    // Shared with the reply callback, so the list stays valid for as long as the bridge holds that
    // callback, even after this function has returned.
    auto answers = std::make_shared<std::vector<std::string>>();
    const Status handled =
        bridge->handle(*backend->core(), origin, text, [answers](std::string reply) { answers->push_back(reply); });
    EXPECT_TRUE(handled) << text;
    // Replies may be produced by work queued for the UI thread; reading the list before this could
    // miss a late or duplicate one.
    backend->pump();
    return *answers;
  }
};

TEST(PageBridge, AnswersEveryRequestExactlyOnce) {
  Page page;
  struct Row {
    const char* name;
    const char* request;
    const char* reply;
  };
  // The rows share one Page, so the two listen requests get ids 1 and 2 and cannot be reordered. A
  // $channel of 7 is rewritten to "__CHANNEL__:7", but 0 is not taken as a channel and passes
  // through untouched. The update check is refused although the capability grants it, because no
  // updater was set up.
  const Row rows[] = {
      {"a command that answers twice keeps its first answer", R"({"kind":"invoke","cmd":"twice","args":{}})",
       R"({"ok":true,"value":"first"})"},
      {"an unknown command", R"({"kind":"invoke","cmd":"nenhum","args":{}})",
       R"({"ok":false,"error":"Command nenhum not found"})"},
      {"arguments may be left out", R"({"kind":"invoke","cmd":"echo"})", R"({"ok":true,"value":{}})"},
      {"a channel placeholder reaches the command in the shell's form",
       R"({"kind":"invoke","cmd":"echo","args":{"progress":{"$channel":7},"other":{"$channel":0}}})",
       R"({"ok":true,"value":{"progress":"__CHANNEL__:7","other":{"$channel":0}}})"},
      {"listening answers a listener id", R"({"kind":"listen","event":"app-visibility"})", R"({"ok":true,"value":1})"},
      {"ids are never reused", R"({"kind":"listen","event":"app-visibility"})", R"({"ok":true,"value":2})"},
      {"unlistening an unknown id", R"({"kind":"unlisten","id":99})", R"({"ok":true,"value":null})"},
      {"the version", R"({"kind":"app","op":"version"})", R"({"ok":true,"value":"0.9.1"})"},
      {"visibility of a hidden window", R"({"kind":"window","op":"isVisible"})", R"({"ok":true,"value":false})"},
      {"the update check without an updater", R"({"kind":"updater","op":"check","timeoutMs":1})",
       R"({"ok":false,"error":"Operação não permitida: updater.check"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // ElementsAre with one element fails on a missing reply as well as on a second one.
    EXPECT_THAT(page.send(row.request), ElementsAre(row.reply));
  }
}

TEST(PageBridge, RefusesEveryShellOperationOutsideTheCapability) {
  struct Row {
    const char* request;
    const char* error;
  };
  // Each operation is absent from the capability even where a sibling is granted: minimize but not
  // maximize, version but not exit, check but not download. Permissions are written with a colon,
  // the error text with a dot.
  const Row rows[] = {
      {R"({"kind":"window","op":"setTitle"})", "Operação não permitida: window.setTitle"},
      {R"({"kind":"window","op":"maximize"})", "Operação não permitida: window.maximize"},
      {R"({"kind":"window","op":"setSize"})", "Operação não permitida: window.setSize"},
      {R"({"kind":"app","op":"exit"})", "Operação não permitida: app.exit"},
      {R"({"kind":"updater","op":"download"})", "Operação não permitida: updater.download"},
  };
  Page page;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    EXPECT_THAT(page.send(row.request), ElementsAre(std::string(R"({"ok":false,"error":")") + row.error + "\"}"));
  }
  // An error reply alone would not show that the operation was held back, so the window's state is
  // checked as well.
  EXPECT_FALSE(page.backend->headless_window("main")->state().maximized);

  // The capability is bound to the window "main": the page of any other window may do nothing.
  Page other("tool");
  EXPECT_THAT(other.send(R"({"kind":"window","op":"minimize"})"),
              ElementsAre(R"({"ok":false,"error":"Operação não permitida: window.minimize"})"));
  EXPECT_THAT(other.send(R"({"kind":"listen","event":"app-visibility"})"),
              ElementsAre(R"({"ok":false,"error":"Operação não permitida: event.listen"})"));
}

TEST(PageBridge, CarriesOutTheWindowOperationsOfTheCapability) {
  Page page;
  const auto window = page.backend->headless_window("main");
  // The window starts hidden, so it is shown first; otherwise the first isVisible would answer
  // false.
  ASSERT_TRUE(window->show());
  EXPECT_THAT(page.send(R"({"kind":"window","op":"isVisible"})"), ElementsAre(R"({"ok":true,"value":true})"));
  EXPECT_THAT(page.send(R"({"kind":"window","op":"startDragging"})"), ElementsAre(R"({"ok":true,"value":null})"));
  EXPECT_EQ(window->state().drags, 1);
  // Close is a request: the window-event hook sees it, as with the window manager's button.
  EXPECT_THAT(page.send(R"({"kind":"window","op":"close"})"), ElementsAre(R"({"ok":true,"value":null})"));
  // Exactly one event is expected, so showing and dragging the window must not have reported any.
  EXPECT_THAT(page.window_events, ElementsAre(WindowEventKind::close_requested));
  EXPECT_THAT(page.send(R"({"kind":"window","op":"minimize"})"), ElementsAre(R"({"ok":true,"value":null})"));
  EXPECT_TRUE(window->state().minimized);
  // Visible means that the user can see it: a window that was shown but is minimised answers
  // false.
  EXPECT_THAT(page.send(R"({"kind":"window","op":"isVisible"})"), ElementsAre(R"({"ok":true,"value":false})"));
  // Wholly covered by other windows it is not seen either: a page that asks after the covered
  // event went out learns it all the same.
  ASSERT_TRUE(window->unminimize());
  // Simulates other windows covering this one entirely. The window is neither hidden nor minimised
  // here, so the cover alone must turn the answer to false, and lifting it must turn it back.
  window->user_cover(true);
  EXPECT_THAT(page.send(R"({"kind":"window","op":"isVisible"})"), ElementsAre(R"({"ok":true,"value":false})"));
  window->user_cover(false);
  EXPECT_THAT(page.send(R"({"kind":"window","op":"isVisible"})"), ElementsAre(R"({"ok":true,"value":true})"));
}

TEST(PageBridge, ARestartIsAnsweredThenEndsTheLoop) {
  Page page;
  EXPECT_THAT(page.send(R"({"kind":"app","op":"restart"})"), ElementsAre(R"({"ok":true,"value":null})"));
  EXPECT_EQ(page.backend->restarts(), 1);
  // The restart has already asked the loop to end, so run() must come back with exit code 0
  // instead of waiting for events.
  EXPECT_EQ(page.app->run([](const AppHandle&, const RunEvent&) {}), 0);
}

TEST(PageBridge, OnlyTheAppsOwnOriginMayCall) {
  Page page;
  for (const char* origin : {"https://example.com", "quorvel://other", "null", ""}) {
    SCOPED_TRACE(origin);
    EXPECT_THAT(page.send(R"({"kind":"invoke","cmd":"echo","args":{}})", origin),
                ElementsAre(R"({"ok":false,"error":"Origem não permitida."})"));
    // Not even a malformed request tells another origin anything more.
    EXPECT_THAT(page.send("not json", origin), ElementsAre(R"({"ok":false,"error":"Origem não permitida."})"));
    EXPECT_THAT(page.send(R"({"kind":"listen","event":"app-visibility"})", origin),
                ElementsAre(R"({"ok":false,"error":"Origem não permitida."})"));
  }
  // The replies could be right while the work was still done, so this confirms that no command ran
  // and no listener was registered.
  EXPECT_TRUE(page.commands_run.empty());
  EXPECT_EQ(page.bridge->listener_count("app-visibility"), 0U);
}

TEST(PageBridge, LeavesWhatIsNotARequestToItsCarrier) {
  Page page;
  // Covers broken JSON, a non-object, an unknown kind, missing members, members of the wrong type
  // (args as an array, id as text), a repeated key and text after the closing brace. The repeated
  // key is refused rather than resolved to one of its values.
  const char* rows[] = {
      "not json",
      "[]",
      R"({"kind":"teleport"})",
      R"({"kind":"invoke","args":{}})",
      R"({"kind":"invoke","cmd":"echo","args":[]})",
      R"({"kind":"invoke","cmd":"echo","cmd":"echo"})",
      R"({"kind":"listen"})",
      R"({"kind":"unlisten","id":"7"})",
      R"({"kind":"window"})",
      R"({"kind":"window","op":"minimize"} trailing)",
  };
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    bool answered = false;
    // Calls handle() directly because send() expects the request to be accepted.
    const Status handled = page.bridge->handle(*page.backend->core(), kOrigin, text, [&](std::string) { answered = true; });
    // Pumping inside the loop lets a late reply show up, and runs queued work while answered,
    // captured by reference, still exists.
    page.backend->pump();
    // Stops the test on success, since error() may only be read from a failed status.
    ASSERT_FALSE(handled);
    EXPECT_EQ(handled.error().text, "Pedido inválido.");
    EXPECT_FALSE(answered);
  }
  EXPECT_TRUE(page.commands_run.empty());
}

TEST(PageBridge, SendsEventsToTheirListenersAndForgetsThemWithThePage) {
  Page page;
  // Two listeners on one event and a third on another: after id 1 is removed, session-started must
  // reach id 2 alone, and id 3 must stay silent.
  EXPECT_THAT(page.send(R"({"kind":"listen","event":"session-started"})"), ElementsAre(R"({"ok":true,"value":1})"));
  EXPECT_THAT(page.send(R"({"kind":"listen","event":"session-started"})"), ElementsAre(R"({"ok":true,"value":2})"));
  EXPECT_THAT(page.send(R"({"kind":"listen","event":"app-visibility"})"), ElementsAre(R"({"ok":true,"value":3})"));
  EXPECT_THAT(page.send(R"({"kind":"unlisten","id":1})"), ElementsAre(R"({"ok":true,"value":null})"));

  // The payload contains quotes and a closing script tag, characters that break careless embedding
  // in a page; it has to arrive unchanged.
  ASSERT_TRUE(page.app->handle().emit("session-started", Json::object({{"game", "Jogo \"X\"</script>"}})));
  // Channel messages are addressed by number and need no listener.
  ASSERT_TRUE(page.app->handle().send_to_channel(Channel{42}, 0.5));
  EXPECT_THAT(page.pushed,
              ElementsAre(Json::parse(R"({"kind":"event","listener":2,"event":"session-started","payload":{"game":"Jogo \"X\"</script>"}})"),
                          Json::parse(R"({"kind":"channel","channel":42,"message":0.5})")));

  // A reload: the new page registers its own listeners; the old ones hear nothing more.
  page.bridge->page_changed();
  page.pushed.clear();
  // Listener 3 was registered for this event before the page changed, so a push here would mean it
  // had been kept.
  ASSERT_TRUE(page.app->handle().emit("app-visibility", true));
  EXPECT_TRUE(page.pushed.empty());
  // The count goes on at 4 after the reload, so an id left over from the old page cannot name a
  // listener of the new one.
  EXPECT_THAT(page.send(R"({"kind":"listen","event":"app-visibility"})"), ElementsAre(R"({"ok":true,"value":4})"));
}

}  // namespace
}  // namespace quorvel::shell
