// bench_ui_first_paint NAME MIN_COLOURS -- PROGRAM ARGS...
//
// Starts PROGRAM and prints two figures in milliseconds from the exec: when its window (the
// top-level window titled NAME) was first shown, and when it first showed a painted page: at
// least MIN_COLOURS different pixel values. A window still showing its background is one colour; a page with any
// text on it has dozens. Then ends the program (SIGTERM, and SIGKILL after 5 s). Exit 1 and no
// figure when nothing painted within 30 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A window being mapped or resized can refuse a grab; the next poll tries again.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

bool titled(Display* dpy, Window w, const std::string& name) {
  char* title = nullptr;
  bool match = false;
  if (XFetchName(dpy, w, &title) && title) {
    match = name == title;
    XFree(title);
  }
  return match;
}

// Top-level windows sit directly under the root (no window manager under Xvfb); GTK may nest its
// own, so look one level further.
Window find_window(Display* dpy, const std::string& name) {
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

std::size_t colours(Display* dpy, Window w, std::size_t enough) {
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

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fputs("usage: bench_ui_first_paint NAME MIN_COLOURS -- PROGRAM ARGS...\n", stderr);
    return 2;
  }
  const std::string name = argv[1];
  const std::size_t enough = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fputs("bench_ui_first_paint: no X display\n", stderr);
    return 2;
  }
  XSetErrorHandler(ignore_errors);

  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[4], argv + 4);
    std::perror("exec");
    _exit(127);
  }
  const auto deadline = start + std::chrono::seconds(30);
  int status = 0;
  double shown_ms = -1;
  const auto since_start = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fputs("bench_ui_first_paint: the program ended before it painted\n", stderr);
      return 1;
    }
    const Window w = find_window(dpy, name);
    if (w != 0 && shown_ms < 0) shown_ms = since_start();
    if (w != 0 && colours(dpy, w, enough) >= enough) {
      std::printf("%.0f %.0f\n", shown_ms, since_start());
      std::fflush(stdout);
      stop(pid);
      XCloseDisplay(dpy);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::fputs("bench_ui_first_paint: nothing painted within 30 s\n", stderr);
  stop(pid);
  XCloseDisplay(dpy);
  return 1;
}
