#pragma once

// The application as start-up leaves it, for tests of the commands: a test PC on a manual
// clock, the metrics sampler opened first, the AppState registered and the program's own
// command table behind the headless shell.

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "app/register_commands.hpp"
#include "lib/commands.hpp"
#include "shell/headless/headless.hpp"
#include "support/test_pc.hpp"

namespace quorvel::testing {

struct TestApp {
  TestPc pc;
  std::shared_ptr<shell::headless::HeadlessBackend> backend;
  std::shared_ptr<CommandDispatcher> dispatcher;
  std::shared_ptr<AppState> state;
  std::optional<shell::App> app;

  explicit TestApp(const nlohmann::json& machine) : pc(machine) {
    CommandTable table;
    register_all_commands(table);
    dispatcher = std::make_shared<CommandDispatcher>(std::move(table));
    backend = std::make_shared<shell::headless::HeadlessBackend>(pc->env());
    auto built = shell::Builder()
                     .setup([this](const shell::AppHandle& handle) -> Status {
                       auto opened = open_app_state(*pc, handle, open_metrics_sampler(*pc));
                       if (!opened) return tl::unexpected(opened.error());
                       state = *opened;
                       return {};
                     })
                     .invoke_handler([d = dispatcher.get()](const shell::InvokeCall& call) { return d->invoke_handler(call); })
                     .build(backend, bare_app_context());
    EXPECT_TRUE(built);
    app.emplace(std::move(*built));
  }

  shell::Answer call(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
    return backend->call(command, Json::parse(args.dump()));
  }
};

}  // namespace quorvel::testing
