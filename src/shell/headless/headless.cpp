/*
 * Replaces a desktop event loop with a first-in, first-out task queue and keeps window, web view
 * and tray state in memory. Scripted events are queued as tasks that call the core when run, pump
 * or call takes them, so start must have set the core before the first one runs. Command answers
 * return through the same queue. exit stores a code and wakes the waiting thread, and tasks
 * already queued still run before the loop ends. Tasks and core callbacks run with the backend's
 * mutex released, since they may call back into methods that lock it.
 */
#include "shell/headless/headless.hpp"

#include <chrono>

namespace quorvel::shell::headless {
namespace {

Status unsupported(std::string_view what) { return fail(std::string(what) + " is not supported by this web view"); }

}  // namespace

// ---- Web view ----------------------------------------------------------------------------

Status HeadlessWebView::set_visible(bool visible) {
  std::lock_guard lock(mutex_);
  state_.visible = visible;
  return {};
}

Status HeadlessWebView::set_memory_target(MemoryTarget target) {
  std::lock_guard lock(mutex_);
  // A refused call leaves the recorded state as it was, here and in suspend and resume.
  if (!memory_control_) return unsupported("memory target");
  state_.memory_target = target;
  return {};
}

Status HeadlessWebView::suspend() {
  std::lock_guard lock(mutex_);
  if (!memory_control_) return unsupported("suspend");
  state_.suspended = true;
  return {};
}

Status HeadlessWebView::resume() {
  std::lock_guard lock(mutex_);
  if (!memory_control_) return unsupported("resume");
  state_.suspended = false;
  return {};
}

HeadlessWebView::State HeadlessWebView::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void HeadlessWebView::set_supports_memory_control(bool supported) {
  std::lock_guard lock(mutex_);
  // Recorded state is not reset: a view suspended before support is switched off stays suspended,
  // and resume then fails.
  memory_control_ = supported;
}

// ---- Window ------------------------------------------------------------------------------

HeadlessWindow::HeadlessWindow(const WindowConfig& config, std::function<void()> request_close)
    : label_(config.label), request_close_(std::move(request_close)) {
  state_.visible = config.visible;
}

Status HeadlessWindow::show() {
  std::lock_guard lock(mutex_);
  state_.visible = true;
  return {};
}

Status HeadlessWindow::hide() {
  std::lock_guard lock(mutex_);
  state_.visible = false;
  // Hiding drops the focus, and show does not give it back; that takes a set_focus call.
  // Minimizing and unminimizing work the same way.
  state_.focused = false;
  return {};
}

Status HeadlessWindow::set_focus() {
  std::lock_guard lock(mutex_);
  state_.focused = true;
  return {};
}

Status HeadlessWindow::minimize() {
  std::lock_guard lock(mutex_);
  state_.minimized = true;
  state_.focused = false;
  return {};
}

Status HeadlessWindow::unminimize() {
  std::lock_guard lock(mutex_);
  state_.minimized = false;
  return {};
}

Status HeadlessWindow::unmaximize() {
  std::lock_guard lock(mutex_);
  state_.maximized = false;
  return {};
}

Result<bool> HeadlessWindow::is_minimized() {
  std::lock_guard lock(mutex_);
  return state_.minimized;
}

Result<bool> HeadlessWindow::is_maximized() {
  std::lock_guard lock(mutex_);
  return state_.maximized;
}

Result<bool> HeadlessWindow::is_covered() {
  std::lock_guard lock(mutex_);
  return state_.covered;
}

Result<bool> HeadlessWindow::is_visible() {
  std::lock_guard lock(mutex_);
  return state_.visible;
}

// Only asks for the close. The window stays in the backend's map until the queued close_requested
// event is delivered and nobody prevents it.
Status HeadlessWindow::close() {
  if (request_close_) request_close_();
  return {};
}

Status HeadlessWindow::start_dragging() {
  std::lock_guard lock(mutex_);
  ++state_.drags;
  return {};
}

HeadlessWindow::State HeadlessWindow::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void HeadlessWindow::user_maximize() {
  std::lock_guard lock(mutex_);
  state_.maximized = true;
}

void HeadlessWindow::user_cover(bool covered) {
  std::lock_guard lock(mutex_);
  state_.covered = covered;
}

// ---- Backend -----------------------------------------------------------------------------

HeadlessBackend::HeadlessBackend(platform::Env& env) : env_(env) {}

// Unlike run_on_ui_thread, this does not check whether the loop has ended; a task posted after run
// returned stays queued until pump or call takes it.
void HeadlessBackend::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

std::optional<std::function<void()>> HeadlessBackend::take(bool wait) {
  std::unique_lock lock(mutex_);
  // The queue is looked at before the exit code, so pending work is finished first: with two tasks
  // queued and exit(3) called, the next two takes return the tasks and the third returns none.
  if (wait) wake_.wait(lock, [&] { return !tasks_.empty() || exit_code_.has_value(); });
  if (tasks_.empty()) return std::nullopt;
  auto task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

std::future<Answer> HeadlessBackend::invoke(std::string command, Json args) {
  // Shared because std::function needs a copyable callable and a promise can only be moved. When
  // the last holder lets go without answering, the future reports a broken promise, which call
  // catches.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  // An answer takes two trips through the queue: this task delivers the call, and the reply posts
  // another that fulfils the promise. Running one task is therefore not enough to make the future
  // ready.
  post([this, promise, command = std::move(command), args = std::move(args)]() mutable {
    // Answers reach the page on the UI thread, as a web view's do.
    core_->deliver_call(std::move(command), std::move(args), Reply([this, promise](Answer answer) {
                          post([promise, answer = std::move(answer)]() mutable { promise->set_value(std::move(answer)); });
                        }));
  });
  return future;
}

void HeadlessBackend::send_window_event(std::string label, WindowEvent event) {
  post([this, label = std::move(label), event]() mutable {
    // Looked up when the task runs, not when the event was sent, so an event for a window closed
    // in between is dropped. The shared pointer keeps the window alive through the erase below.
    const auto w = headless_window(label);
    if (!w) return;
    core_->deliver_window_event(*w, event);
    // A close that nobody prevented closes the window; the last one ends the application.
    if (event.kind == WindowEventKind::close_requested && !event.close_prevented) {
      {
        std::lock_guard lock(mutex_);
        windows_.erase(label);
      }
      bool last = false;
      {
        std::lock_guard lock(mutex_);
        last = windows_.empty();
      }
      // Called with the mutex released, because exit locks it again. With two windows, closing the
      // first leaves one and the loop goes on; closing the second asks for exit code 0.
      if (last) exit(0);
    }
  });
}

void HeadlessBackend::send_tray_icon_event(TrayIconEvent event) {
  post([this, event] {
    // The tray is the one present when the task runs; without a tray or a handler the event does
    // nothing.
    if (tray_ && tray_->config().on_icon_event) tray_->config().on_icon_event(core_->handle(), event);
  });
}

void HeadlessBackend::choose_tray_item(std::string id) {
  post([this, id = std::move(id)] {
    if (tray_ && tray_->config().on_menu_event) tray_->config().on_menu_event(core_->handle(), id);
  });
}

void HeadlessBackend::launch_second_instance(std::vector<std::string> args, std::string cwd) {
  post([this, args = std::move(args), cwd = std::move(cwd)]() mutable {
    core_->deliver_second_instance(std::move(args), std::move(cwd));
  });
}

std::vector<Emitted> HeadlessBackend::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

std::vector<std::pair<std::uint32_t, Json>> HeadlessBackend::channel_messages() const {
  std::lock_guard lock(mutex_);
  return channel_messages_;
}

std::shared_ptr<HeadlessWindow> HeadlessBackend::headless_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  // The shared pointer stays usable after the window leaves the map, so a caller can still read
  // its last state.
  return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<HeadlessTray> HeadlessBackend::tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}

std::vector<RunEvent> HeadlessBackend::run_events() const {
  std::lock_guard lock(mutex_);
  return run_events_;
}

int HeadlessBackend::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

std::optional<int> HeadlessBackend::exit_requested() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

void HeadlessBackend::close_channels() {
  std::lock_guard lock(mutex_);
  channels_closed_ = true;
}

// The queue is checked again after each task, so tasks queued by running tasks run in the same
// call.
void HeadlessBackend::pump() {
  while (auto task = take(false)) (*task)();
}

Answer HeadlessBackend::call(std::string command, Json args) {
  auto answer = invoke(std::move(command), std::move(args));
  pump_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  // Checked again because pump_until also returns when an exit was asked for and the queue is
  // empty. A broken promise counts as ready too, and get then throws.
  if (answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    try {
      return answer.get();
    } catch (const std::future_error&) {
      // The command let go of the call without answering; after an exit request that is the
      // process ending under it.
      if (!exit_requested()) return Answer{false, "the call was dropped unanswered"};
    }
  }
  return Answer{false, "the event loop has ended"};
}

void HeadlessBackend::pump_until(const std::function<bool()>& done) {
  // The condition is tested only between tasks. A change made on another thread without queuing a
  // task goes unnoticed while take waits.
  while (!done()) {
    auto task = take(true);
    if (!task) return;  // asked to exit
    (*task)();
  }
}

Status HeadlessBackend::start(AppCore& core) {
  core_ = &core;
  std::lock_guard lock(mutex_);
  for (const WindowConfig& config : core.context().windows) {
    // A repeated label replaces the earlier window. The close callback holds a plain pointer to
    // this backend, so the backend must outlive any use of it.
    windows_[config.label] = std::make_shared<HeadlessWindow>(
        config, [this, label = config.label] { send_window_event(label, WindowEvent{WindowEventKind::close_requested}); });
  }
  return {};
}

int HeadlessBackend::run(AppCore& core) {
  // Recorded before delivery, so a handler that reads run_events already finds the event it is
  // handling.
  const auto record = [&](const RunEvent& event) {
    {
      std::lock_guard lock(mutex_);
      run_events_.push_back(event);
    }
    core.deliver_run_event(event);
  };
  // Comes before the first task, even when tasks were queued before run was called.
  record(RunEvent{RunEventKind::ready, std::nullopt});
  while (true) {
    if (auto task = take(true)) {
      (*task)();
      continue;
    }
    break;  // an exit was asked for
  }
  int code = 0;
  {
    std::lock_guard lock(mutex_);
    code = exit_code_.value_or(0);
  }
  record(RunEvent{RunEventKind::exit_requested, code});
  record(RunEvent{RunEventKind::exit, std::nullopt});
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the clearing, so run_on_ui_thread either queues before this point
    // or is refused. Tasks queued while the last two events were delivered are dropped without
    // running.
    ended_ = true;
    tasks_.clear();
  }
  return code;
}

Status HeadlessBackend::run_on_ui_thread(std::function<void()> task) {
  {
    // Checked and queued under one lock: a task queued after the loop ended would never run,
    // and whoever waits for it would wait forever.
    std::lock_guard lock(mutex_);
    // Only run sets this flag, so a backend driven by pump or call alone keeps accepting tasks,
    // even after exit.
    if (ended_) return fail("the event loop has ended");
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
  return {};
}

void HeadlessBackend::exit(int code) {
  {
    std::lock_guard lock(mutex_);
    // The first code wins: exit(3) followed by exit(0) makes run return 3.
    if (!exit_code_) exit_code_ = code;
  }
  wake_.notify_all();
}

void HeadlessBackend::restart() {
  {
    std::lock_guard lock(mutex_);
    ++restarts_;
  }
  // Ends the loop like any other exit, so a code asked for earlier stays in place; the restart
  // shows only in the counter.
  exit(0);
}

Status HeadlessBackend::emit(std::string_view event, const Json& payload) {
  std::shared_ptr<PageBridge> bridge;
  {
    std::lock_guard lock(mutex_);
    emitted_.push_back({std::string(event), payload});
    // Copied under the lock and called after it is released; the copy keeps the bridge alive if
    // attach_bridge replaces it meanwhile.
    bridge = bridge_;
  }
  if (bridge) bridge->emit(event, payload);
  return {};
}

Status HeadlessBackend::send_to_channel(Channel channel, const Json& message) {
  std::shared_ptr<PageBridge> bridge;
  {
    std::lock_guard lock(mutex_);
    // Closing applies to every channel at once, whatever its id, and nothing here opens them
    // again.
    if (channels_closed_) return fail("O canal " + std::to_string(channel.id) + " não existe mais.");
    channel_messages_.emplace_back(channel.id, message);
    bridge = bridge_;
  }
  if (bridge) bridge->send_to_channel(channel, message);
  return {};
}

void HeadlessBackend::attach_bridge(std::shared_ptr<PageBridge> bridge) {
  std::lock_guard lock(mutex_);
  // One bridge at a time: a new one replaces the last and a null one detaches it. Events recorded
  // earlier are not sent to it.
  bridge_ = std::move(bridge);
}

std::shared_ptr<Window> HeadlessBackend::window(std::string_view label) { return headless_window(label); }

Result<std::shared_ptr<Tray>> HeadlessBackend::create_tray(TrayConfig config) {
  auto tray = std::make_shared<HeadlessTray>(std::move(config));
  std::lock_guard lock(mutex_);
  // A later tray replaces this one as the target of scripted events; callers holding the earlier
  // tray keep it alive.
  tray_ = tray;
  return std::static_pointer_cast<Tray>(tray);
}

}  // namespace quorvel::shell::headless
