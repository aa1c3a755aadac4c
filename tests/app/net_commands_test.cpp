/*
 * Changes and restores the DNS servers of a simulated PC through the commands, with the elevation
 * prompt answered by the machine file. App builds the application headless: setup opens the state,
 * the handler passes calls to the dispatcher, and call sends a command through the backend. The
 * tests count prompts as well as reading the status, since a command with nothing to do must not
 * ask for rights.
 */
#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "app/register_commands.hpp"
#include "lib/commands.hpp"
#include "net/wifi_match.hpp"
#include "platform/sim/sim_dns.hpp"
#include "shell/headless/headless.hpp"
#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using shell::Answer;

// The application as start-up leaves it, on a PC whose elevation prompt the machine file
// answers; DNS changes run in the application's real elevated instance.
struct App {
  // Members are destroyed in reverse order, so the PC outlives what was opened on it, and the
  // dispatcher outlives the app member, whose handler holds a plain pointer to it.
  testing::TestPc pc;
  std::shared_ptr<shell::headless::HeadlessBackend> backend;
  std::shared_ptr<CommandDispatcher> dispatcher;
  std::shared_ptr<AppState> state;
  std::optional<shell::App> app;

  explicit App(const json& machine) : pc(machine) {
    CommandTable table;
    register_all_commands(table);
    dispatcher = std::make_shared<CommandDispatcher>(std::move(table));
    backend = std::make_shared<shell::headless::HeadlessBackend>(pc->env());
    auto built =
        shell::Builder()
            .setup([this](const shell::AppHandle& handle) -> Status {
              auto opened = open_app_state(*pc, handle);
              if (!opened) return tl::unexpected(opened.error());
              state = *opened;
              return {};
            })
            .invoke_handler([d = dispatcher.get()](const shell::InvokeCall& call) { return d->invoke_handler(call); })
            .build(backend, bare_app_context());
    EXPECT_TRUE(built);
    app.emplace(std::move(*built));
  }

  Answer call(const std::string& command, const json& args = json::object()) {
    // Tests write arguments as nlohmann::json and the backend takes Json, so they cross over as
    // text.
    return backend->call(command, Json::parse(args.dump()));
  }
  std::string connection() {
    const Answer status = call("net_status");
    EXPECT_TRUE(status.resolved) << dump_compact(status.value);
    return dump_compact(status.value["connection"]);
  }
};

json home_pc(const char* elevation) {
  json machine = testing::machine_file("default.json");
  machine["user"]["elevation"] = elevation;
  return machine;
}

constexpr const char* kAutomatic =
    R"({"kind":"ethernet","adapter":"Ethernet","linkMbps":1000,"gateway":"192.168.0.1","dns":["192.168.0.1"],"dnsAuto":true,"interfaceIndex":12})";

TEST(NetCommands, SwitchThenRestoreLeavesTheAdapterAsItWas) {
  App a(home_pc("accept"));
  const Answer status = a.call("net_status");
  ASSERT_TRUE(status.resolved);
  EXPECT_EQ(dump_compact(status.value),
            std::string(R"({"connection":)") + kAutomatic +
                R"(,"deliveryMode":"Internet","dnsChanged":false,"wifiMatchActive":false})");

  const Answer set = a.call("net_set_dns", {{"choice", "cloudflare"}});
  ASSERT_TRUE(set.resolved) << dump_compact(set.value);
  EXPECT_TRUE(set.value.is_null());
  EXPECT_EQ(
      a.connection(),
      R"({"kind":"ethernet","adapter":"Ethernet","linkMbps":1000,"gateway":"192.168.0.1","dns":["1.1.1.1","1.0.0.1"],"dnsAuto":false,"interfaceIndex":12})");
  EXPECT_TRUE(a.call("net_status").value["dnsChanged"].get<bool>());
  EXPECT_EQ(a.pc->sim_shell().elevation_requests().size(), 1u);

  const Answer restored = a.call("net_restore_dns");
  ASSERT_TRUE(restored.resolved) << dump_compact(restored.value);
  EXPECT_EQ(a.connection(), kAutomatic);
  EXPECT_FALSE(a.call("net_status").value["dnsChanged"].get<bool>());
  EXPECT_EQ(platform::sim::SimDns(*a.pc).interface(12)->servers, std::nullopt);

  // Nothing left to restore: no prompt.
  ASSERT_TRUE(a.call("net_restore_dns").resolved);
  // One prompt for the switch and one for the first restore make 2; the last call found nothing
  // changed and asked for none.
  EXPECT_EQ(a.pc->sim_shell().elevation_requests().size(), 2u);
}

TEST(NetCommands, ADeclinedPromptChangesNothing) {
  App a(home_pc("decline"));
  const Answer set = a.call("net_set_dns", {{"choice", "quad9"}});
  EXPECT_EQ(set, (Answer{false, "Permissão de administrador negada."}));
  EXPECT_EQ(a.connection(), kAutomatic);
  EXPECT_FALSE(a.call("net_status").value["dnsChanged"].get<bool>());
}

TEST(NetCommands, RejectionsOfTheChoice) {
  App a(home_pc("accept"));
  // Both choices are turned down before the prompt, which this PC would have accepted. The name is
  // matched exactly, so a capital letter makes it unknown.
  EXPECT_EQ(a.call("net_set_dns", {{"choice", "Cloudflare"}}), (Answer{false, "DNS desconhecido."}));
  EXPECT_EQ(
      a.call("net_set_dns", {{"choice", 1}}),
      (Answer{false, "invalid args `choice` for command `net_set_dns`: invalid type: integer `1`, expected a string"}));
  EXPECT_TRUE(a.pc->sim_shell().elevation_requests().empty());
}

TEST(NetCommands, StatusShowsTheSessionsWifiMatch) {
  App a(home_pc("accept"));
  // The slot is reached without the App, so it outlasts this test and is set back at the end;
  // otherwise a later test in the same process would read wifiMatchActive as true.
  wifi_match_slot().lock()->active = true;
  EXPECT_TRUE(a.call("net_status").value["wifiMatchActive"].get<bool>());
  wifi_match_slot().lock()->active = false;
}

}  // namespace
}  // namespace quorvel
