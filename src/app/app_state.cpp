/*
 * Builds the shared state at start-up and hands it out afterwards. `open_app_state` works through
 * the data folder, the sampler and the Store in that order, then leaves the finished object with
 * the shell, where `app_state` finds it again by its type. A failure with the folder returns
 * before the sampler or the Store is touched, so nothing half-built gets registered.
 */
#include "app/app_state.hpp"

#include <stdexcept>

#include "app/app_context.hpp"
#include "lib/crash_log.hpp"

namespace quorvel {

AppState::AppState(platform::Machine& machine, std::string dir, Store loaded, MetricsSampler sampler)
    : metrics(std::move(sampler)), store(std::move(loaded)), data_dir(std::move(dir)), machine_(machine) {}

shell::AppContext bare_app_context() {
  shell::AppContext context;
  context.identifier = std::string(kAppIdentifier);
  context.product_name = "Quorvel";
  context.version = std::string(kAppVersion);
  context.description = "Quorvel - otimizador de PC para jogos";
  context.windows.push_back(main_window_config());
  return context;
}

bool register_app_state(const shell::AppHandle& app, std::shared_ptr<AppState> state) {
  return app.manage(std::move(state));
}

AppState& app_state(const shell::AppHandle& app) {
  const auto state = app.try_state<AppState>();
  if (!state) throw std::logic_error("AppState is not registered");
  // The reference outlives this local pointer because the shell keeps its own share of the
  // registered object.
  return *state;
}

Result<std::shared_ptr<AppState>> open_app_state(platform::Machine& machine, const shell::AppHandle& app,
                                                 const std::function<MetricsSampler()>& open_metrics) {
  auto dir = app.app_data_dir();
  if (!dir) return tl::unexpected(dir.error());
  if (auto made = machine.files().create_dir_all(*dir); !made) return fail(made.error().text());
  MetricsSampler metrics = open_metrics ? open_metrics() : MetricsSampler{};
  Store store = load_store(machine, *dir);
  auto state = std::make_shared<AppState>(machine, *dir, std::move(store), std::move(metrics));
  register_app_state(app, state);
  // Asks the shell again instead of returning `state`: when a state was registered earlier, the
  // one built here is dropped and the caller gets the earlier one.
  return app.try_state<AppState>();
}

Result<std::shared_ptr<AppState>> open_app_state(platform::Machine& machine, const shell::AppHandle& app,
                                                 MetricsSampler metrics) {
  // Moving out of the captured sampler is sound because the callback runs at most once per call.
  return open_app_state(machine, app, [&metrics] { return std::move(metrics); });
}

}  // namespace quorvel
