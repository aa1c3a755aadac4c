/*
 * Connects the application's hooks with a Backend. Builder gathers the hooks; build moves them
 * into an AppCore, starts the backend and then runs the setup hook; App::run sets the event
 * callback and hands over to the backend. From then on control flows both ways: the deliver
 * functions pass calls and events to the matching hook, and AppHandle forwards the application's
 * requests to the backend. Values the application manages are kept one per type behind a mutex,
 * and a Reply lets only its first answer through.
 */
#include <atomic>

#include "common/winpath.hpp"
#include "platform/env.hpp"
#include "shell/bridge.hpp"
#include "shell/shell.hpp"

namespace quorvel::shell {

// ---- Reply -------------------------------------------------------------------------------

struct Reply::State {
  Sink sink;
  // Copies of a Reply share one State, so an answer through one copy closes them all.
  std::atomic<bool> answered{false};
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

// exchange returns the former value, so of two threads answering at once exactly one sees false
// and calls the sink. A later answer is dropped silently, and so is one through a Reply that holds
// no state.
void Reply::resolve(Json value) const {
  if (state_ && !state_->answered.exchange(true)) state_->sink(Answer{true, std::move(value)});
}

void Reply::reject(Json value) const {
  if (state_ && !state_->answered.exchange(true)) state_->sink(Answer{false, std::move(value)});
}

// The steps after each check take the value as accepted, so they rely on refuse not returning.
Channel read_channel(const Json& value) {
  const auto refuse = [&] {
    const std::string shown = value.is_string() ? value.get<std::string>() : dump_compact(value);
    json_invalid("invalid channel value `" + shown + "`, expected a string in the `" + std::string(kChannelPrefix) +
                 "ID` format");
  };
  if (!value.is_string()) refuse();
  const std::string text = value.get<std::string>();
  // The largest id, 4294967295, has ten digits. Holding the text to ten keeps the sum below at
  // 9999999999 or less, which 64 bits hold, and the last check then refuses 4294967296 and up.
  // Leading zeros pass: "007" is channel 7.
  if (!text.starts_with(kChannelPrefix) || text.size() == kChannelPrefix.size() ||
      text.size() > kChannelPrefix.size() + 10) {
    refuse();
  }
  std::uint64_t id = 0;
  for (std::size_t i = kChannelPrefix.size(); i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') refuse();
    id = id * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (id > 0xFFFFFFFFULL) refuse();
  return Channel{static_cast<std::uint32_t>(id)};
}

// ---- AppHandle ---------------------------------------------------------------------------

bool AppHandle::manage_any(std::type_index type, std::shared_ptr<void> value) const {
  return core_->manage(type, std::move(value));
}

// A handle without a core finds nothing here; the other methods use core_ unchecked and need a
// handle that has one.
std::shared_ptr<void> AppHandle::find_any(std::type_index type) const { return core_ ? core_->find(type) : nullptr; }

Status AppHandle::emit(std::string_view event, const Json& payload) const { return core_->backend().emit(event, payload); }

Status AppHandle::send_to_channel(Channel channel, const Json& message) const {
  return core_->backend().send_to_channel(channel, message);
}

Status AppHandle::run_on_ui_thread(std::function<void()> task) const {
  return core_->backend().run_on_ui_thread(std::move(task));
}

void AppHandle::exit(int code) const { core_->backend().exit(code); }

void AppHandle::restart() const { core_->backend().restart(); }

std::shared_ptr<Window> AppHandle::window(std::string_view label) const { return core_->backend().window(label); }

Result<std::shared_ptr<Tray>> AppHandle::create_tray(TrayConfig config) const {
  return core_->backend().create_tray(std::move(config));
}

// Only builds the path, the identifier as a folder under roaming application data; it does not
// create the folder.
Result<std::string> AppHandle::app_data_dir() const {
  auto roaming = core_->backend().env().known_folder(platform::KnownFolder::roaming_app_data);
  if (!roaming) return fail(roaming.error().text());
  return winpath::join(*roaming, core_->context().identifier);
}

Result<std::string> AppHandle::resource_dir() const {
  auto dir = core_->backend().env().resource_directory();
  if (!dir) return fail(dir.error().text());
  return *dir;
}

const AppContext& AppHandle::context() const { return core_->context(); }

// ---- AppCore -----------------------------------------------------------------------------

AppCore::AppCore(std::shared_ptr<Backend> backend, AppContext context, Hooks hooks)
    : backend_(std::move(backend)), context_(std::move(context)), hooks_(std::move(hooks)) {}

// A handler that returns true has taken the call over, its answer included. False means the
// command is not one of its own, and the page gets a rejection; the command name and the reply are
// still used after that return.
void AppCore::deliver_call(std::string command, Json args, Reply reply) {
  InvokeCall call{std::move(command), std::move(args), handle(), std::move(reply)};
  if (hooks_.invoke_handler && hooks_.invoke_handler(call)) return;
  call.reply.reject("Command " + call.command + " not found");
}

void AppCore::deliver_window_event(Window& window, WindowEvent& event) {
  if (hooks_.on_window_event) hooks_.on_window_event(handle(), window, event);
}

void AppCore::deliver_second_instance(std::vector<std::string> args, std::string cwd) {
  if (hooks_.on_second_instance) hooks_.on_second_instance(handle(), std::move(args), std::move(cwd));
}

// Until App::run sets the callback, run events are dropped.
void AppCore::deliver_run_event(const RunEvent& event) {
  if (on_run_event_) on_run_event_(handle(), event);
}

void AppCore::deliver_updater_request(const Json& request, Reply reply) {
  if (!hooks_.updater) {
    // The refusal names the operation when the request has one as text: "check" gives
    // "updater.check". Otherwise that part stays empty.
    const auto op = request.find("op");
    reply.reject(operation_refused_text("updater", op != request.end() && op->is_string() ? op->get<std::string>() : ""));
    return;
  }
  hooks_.updater(handle(), request, std::move(reply));
}

void AppCore::set_run_callback(std::function<void(const AppHandle&, const RunEvent&)> callback) {
  on_run_event_ = std::move(callback);
}

// The first value of a type stays: try_emplace leaves it alone on a second call, which returns
// false.
bool AppCore::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(state_mutex_);
  return state_.try_emplace(type, std::move(value)).second;
}

// The lock covers the map, not the value. The returned pointer shares ownership, so the value can
// be used after the lock is released.
std::shared_ptr<void> AppCore::find(std::type_index type) {
  std::lock_guard lock(state_mutex_);
  const auto it = state_.find(type);
  return it == state_.end() ? nullptr : it->second;
}

// ---- App and Builder ---------------------------------------------------------------------

int App::run(std::function<void(const AppHandle&, const RunEvent&)> on_run_event) {
  // Set before the backend runs, so that the first events of the run already reach it.
  core_->set_run_callback(std::move(on_run_event));
  return core_->backend().run(*core_);
}

Builder& Builder::single_instance(decltype(Hooks::on_second_instance) callback) {
  hooks_.on_second_instance = std::move(callback);
  return *this;
}

Builder& Builder::setup(decltype(Hooks::setup) hook) {
  hooks_.setup = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(decltype(Hooks::on_window_event) handler) {
  hooks_.on_window_event = std::move(handler);
  return *this;
}

Builder& Builder::invoke_handler(decltype(Hooks::invoke_handler) handler) {
  hooks_.invoke_handler = std::move(handler);
  return *this;
}

Builder& Builder::updater(decltype(Hooks::updater) handler) {
  hooks_.updater = std::move(handler);
  return *this;
}

Result<App> Builder::build(std::shared_ptr<Backend> backend, AppContext context) {
  // Copied first, because the next line moves all the hooks into the core. That move also means a
  // Builder serves for one build.
  auto setup = hooks_.setup;
  auto core = std::make_shared<AppCore>(std::move(backend), std::move(context), std::move(hooks_));
  if (auto started = core->backend().start(*core); !started) return tl::unexpected(started.error());
  // Setup comes after start, so the handle it gets leads to a backend that has started. If either
  // step fails, no App is returned, only the error.
  if (setup) {
    if (auto done = setup(core->handle()); !done) return tl::unexpected(done.error());
  }
  return App(core);
}

}  // namespace quorvel::shell
