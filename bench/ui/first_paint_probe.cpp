// bench_ui_first_paint NAME MIN_COLOURS -- PROGRAM ARGS...
//
// Starts PROGRAM and prints two figures in milliseconds from the exec: when its window (the
// top-level window titled NAME) was first shown, and when it first showed a painted page: at
// least MIN_COLOURS different pixel values. A window still showing its background is one colour; a page with any
// text on it has dozens. Then ends the program (SIGTERM, and SIGKILL after 5 s). Exit 1 and no
// figure when nothing painted within 30 s.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "x_window.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using bench_ui::colours;
using bench_ui::find_window;
using bench_ui::stop;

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
  XSetErrorHandler(bench_ui::ignore_errors);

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
