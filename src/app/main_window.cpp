/*
 * Decides when the page's webview runs and what the page is told about being visible, as the
 * window is resized, covered, closed, focused or restored. Window and tray handlers share
 * `MainWindowFlags`: `hidden_to_tray` mutes the events that would wake the webview, `covered`
 * affects the page's event alone, and `webview_hidden` remembers the last state asked for. Changes
 * to the webview itself are posted to the UI thread.
 */
#include "app/main_window.hpp"

#include "app/app_state.hpp"

namespace quorvel {

void emit_app_visibility(const shell::AppHandle& app, bool visible) { (void)app.emit(kAppVisibilityEvent, visible); }

void set_main_window_visible(const shell::AppHandle& app, MainWindowFlags& flags, bool visible, bool force) {
  // The flag stores the opposite of `visible`, and `exchange` reads the old value and writes the
  // new one in a single step.
  const bool was_hidden = flags.webview_hidden.exchange(!visible);
  // Asking for visible when `webview_hidden` was false compares false with false and stops here;
  // had it been true, the call goes on. `force` skips this test.
  if (!force && was_hidden == !visible) return;
  if (!app.window(kMainWindow)) return;
  (void)app.run_on_ui_thread([app, visible] {
    // Looked up again because the window can be gone by the time this task runs; `app` is captured
    // by value for the same delay.
    const auto window = app.window(kMainWindow);
    if (!window) return;
    if (shell::WebView* webview = window->webview()) apply_webview_visibility(*webview, visible);
  });
}

void apply_webview_visibility(shell::WebView& webview, bool visible) {
  (void)webview.set_visible(visible);
  (void)webview.set_memory_target(visible ? shell::MemoryTarget::normal : shell::MemoryTarget::low);
  if (visible) {
    (void)webview.resume();
  } else {
    (void)webview.suspend();
  }
}

void restore_main_window(const shell::AppHandle& app, MainWindowFlags& flags) {
  flags.hidden_to_tray.store(false);
  flags.covered.store(false);  // brought to the front
  // Forced, so the webview is woken even if the flag already says it is shown. The tray flag is
  // cleared first, so events caused by showing the window aren't muted.
  set_main_window_visible(app, flags, true, true);
  if (const auto window = app.window(kMainWindow)) {
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
  }
  emit_app_visibility(app, true);
}

void on_window_event(const shell::AppHandle& app, MainWindowFlags& flags, shell::Window& window,
                     shell::WindowEvent& event) {
  switch (event.kind) {
    case shell::WindowEventKind::resized: {
      // Undoes a maximize that reaches the window. A failed query counts as neither maximized nor
      // minimized, so an error leaves the page visible.
      if (window.is_maximized().value_or(false)) (void)window.unmaximize();
      const bool visible = !window.is_minimized().value_or(false);
      if (!flags.hidden_to_tray.load()) {
        set_main_window_visible(app, flags, visible, false);
        // A window that is covered but not minimized keeps its webview running, yet the page is
        // told it isn't visible.
        emit_app_visibility(app, visible && !flags.covered.load());
      }
      return;
    }
    case shell::WindowEventKind::covered:
      flags.covered.store(event.covered);
      if (!flags.hidden_to_tray.load()) {
        emit_app_visibility(app, !event.covered && !window.is_minimized().value_or(false));
      }
      return;
    case shell::WindowEventKind::close_requested: {
      bool close_to_tray = false;
      {
        // The block releases the Store before any window call or event below.
        auto store = app_state(app).store.lock();
        close_to_tray = store->settings.closeToTray;
      }
      // Without `prevent_close` the close simply goes ahead.
      if (!close_to_tray) return;
      event.prevent_close();
      // Set before the window is hidden, so a resize or focus event that follows finds the flag
      // and doesn't wake the webview. The page is told before the webview is suspended, since a
      // suspended page runs no script.
      flags.hidden_to_tray.store(true);
      emit_app_visibility(app, false);
      (void)window.hide();
      set_main_window_visible(app, flags, false, false);
      return;
    }
    case shell::WindowEventKind::focused:
      if (event.focused && !flags.hidden_to_tray.load()) set_main_window_visible(app, flags, true, true);
      return;
    default:
      return;
  }
}

void on_tray_icon_event(const shell::AppHandle& app, MainWindowFlags& flags, const shell::TrayIconEvent& event) {
  // Reacts to the button's release, so one click restores the window once rather than on press and
  // again on release.
  if (event.kind == shell::TrayIconEventKind::click && event.button == shell::MouseButton::left &&
      event.button_state == shell::MouseButtonState::up) {
    restore_main_window(app, flags);
  }
}

void on_tray_menu_event(const shell::AppHandle& app, MainWindowFlags& flags, std::string_view item_id) {
  if (item_id == "open") {
    restore_main_window(app, flags);
  } else if (item_id == "quit") {
    app.exit(0);
  }
}

void on_second_instance(const shell::AppHandle& app, MainWindowFlags& flags, const std::vector<std::string>&,
                        const std::string&) {
  restore_main_window(app, flags);
}

shell::TrayConfig main_tray_config(const shell::AppHandle& app, MainWindowFlags& flags) {
  shell::TrayConfig tray;
  tray.id = "main";
  tray.tooltip = "Quorvel";
  tray.menu = {{"open", "Abrir o Quorvel", true}, shell::MenuItem::separator(), {"quit", "Sair do Quorvel", true}};
  // The left click is taken by restoring the window, so it must not open the menu too.
  tray.menu_on_left_click = false;
  tray.icon = app.context().default_icon;
  // Both callbacks keep a reference to `flags`, which must therefore live as long as the tray
  // icon.
  tray.on_icon_event = [&flags](const shell::AppHandle& handle, const shell::TrayIconEvent& event) {
    on_tray_icon_event(handle, flags, event);
  };
  tray.on_menu_event = [&flags](const shell::AppHandle& handle, std::string_view id) {
    on_tray_menu_event(handle, flags, id);
  };
  return tray;
}

}  // namespace quorvel
