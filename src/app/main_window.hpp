#pragma once

// The main window "main" and the tray icon after start-up: hiding to the tray instead of
// closing, coming back from it, the tray's menu, a second launch of the program, and the
// coupling of the window's visibility to its web view, so that a hidden interface stops its
// work ("app-visibility" false pauses its polling) and the web view gives up what it can.
//
// Every function here runs on the UI thread (the shell calls the hooks there).

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace quorvel {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kAppVisibilityEvent = "app-visibility";

// The two flags of the main window, for the process's life.
struct MainWindowFlags {
  // Set while the window was sent to the tray (closed with closeToTray on, or started
  // minimized); resizes and focus changes then leave the web view alone.
  std::atomic<bool> hidden_to_tray{false};
  // The visibility last applied to the web view, stored as "hidden".
  std::atomic<bool> webview_hidden{false};
  // Set while the window is wholly covered by other windows, where the desktop says so.
  std::atomic<bool> covered{false};
};

// Sends "app-visibility" with the boolean; a failure to send is ignored.
void emit_app_visibility(const shell::AppHandle& app, bool visible);

// Applies the visibility to the main window's web view when it differs from the last one
// applied, or always when forced; the web view's calls run queued on the UI thread.
void set_main_window_visible(const shell::AppHandle& app, MainWindowFlags& flags, bool visible, bool force);

// The web view's side: visible or not, then the memory target (low when hidden), then suspend
// or resume. A web view without a memory target or suspension still changes its visibility;
// every failure is ignored.
void apply_webview_visibility(shell::WebView& webview, bool visible);

// Shows, un-minimizes and focuses the main window, makes its web view visible, and sends
// "app-visibility" true.
void restore_main_window(const shell::AppHandle& app, MainWindowFlags& flags);

// The main window's events: a resize un-maximizes it (it never stays maximized) and couples
// the web view to whether it is minimized; a close request hides it to the tray when the
// user's settings say closeToTray (reading them waits for a command that holds the Store);
// gaining focus makes the web view visible again; being wholly covered tells the page it is
// not seen ("app-visibility" false: it stops polling and animating) while the web view stays
// as it is, so that it shows again at once. Not while it is in the tray.
void on_window_event(const shell::AppHandle& app, MainWindowFlags& flags, shell::Window& window,
                     shell::WindowEvent& event);

// A left click on the tray icon, on release, brings the window back; everything else is
// ignored.
void on_tray_icon_event(const shell::AppHandle& app, MainWindowFlags& flags, const shell::TrayIconEvent& event);

// "open" brings the window back; "quit" ends the application with exit code 0 through the
// orderly exit; other ids are ignored.
void on_tray_menu_event(const shell::AppHandle& app, MainWindowFlags& flags, std::string_view item_id);

// The program was launched again: the running one comes to the front. The second launch's
// arguments and folder are ignored.
void on_second_instance(const shell::AppHandle& app, MainWindowFlags& flags, const std::vector<std::string>& args,
                        const std::string& cwd);

// The tray icon as start-up creates it: id "main", tooltip "Quorvel", the menu "Abrir o
// Quorvel", a separator, "Sair do Quorvel", opening on the right button only, the
// application's window icon, and the two handlers above.
[[nodiscard]] shell::TrayConfig main_tray_config(const shell::AppHandle& app, MainWindowFlags& flags);

}  // namespace quorvel
