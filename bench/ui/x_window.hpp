#pragma once

// What the UI benches need of X: a program's top-level window by its title, how many colours
// it shows, and ending the program they started.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <unordered_set>

namespace bench_ui {

// A window being mapped or resized can refuse a grab; the next poll tries again.
inline int ignore_errors(Display*, XErrorEvent*) { return 0; }

inline bool titled(Display* dpy, Window w, const std::string& name) {
  char* title = nullptr;
  bool match = false;
  if (XFetchName(dpy, w, &title) && title) {
    match = name == title;
    XFree(title);
  }
  return match;
}

// The shown top-level window titled `name`, 0 when there is none. Top-level windows sit directly
// under the root (no window manager under Xvfb).
inline Window find_window(Display* dpy, const std::string& name) {
  Window root_ret = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    if (titled(dpy, children[i], name)) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// Different pixel values in the window, counting up to `enough`.
inline std::size_t colours(Display* dpy, Window w, std::size_t enough) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a) || a.width <= 0 || a.height <= 0) return 0;
  XImage* img = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                          ZPixmap);
  if (!img) return 0;
  std::unordered_set<unsigned long> seen;
  for (int y = 0; y < img->height && seen.size() < enough; ++y) {
    for (int x = 0; x < img->width; ++x) seen.insert(XGetPixel(img, x, y));
  }
  XDestroyImage(img);
  return seen.size();
}

// SIGTERM, then SIGKILL after 5 s; reaps it.
inline void stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace bench_ui
