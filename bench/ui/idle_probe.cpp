// bench_ui_idle NAME STATE SETTLE_S MEASURE_S -- PROGRAM ARGS...
//
// Starts PROGRAM, waits for its window (the top-level window titled NAME) to show a painted page,
// puts the window in STATE, lets SETTLE_S seconds pass, then measures MEASURE_S seconds of the
// program's whole process tree (the program and every process below it, such as the web view's
// helpers) and prints two figures: processor time in seconds per minute (of every thread, from
// the scheduler's own nanosecond count), and wake-ups per second (voluntary context switches of
// every thread: each is a thread going to sleep, so each is one wake-up). Then ends the program
// (SIGTERM, SIGKILL after 5 s). A thread that ends within the measured stretch is not counted.
// With QUORVEL_BENCH_THREADS=1 it also writes both figures per process and thread name to standard
// error.
//
// STATE: "shown" (as it opened), "hidden" (asked to close through the window manager's close
// message, WM_DELETE_WINDOW: a program that keeps running hides; the probe waits until the
// window is gone from the screen) or "covered" (a window of the screen's size is put over it).
//
// Exit 1 and no figure when nothing painted within 60 s or the program ended.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_window.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') out.emplace_back(e->d_name);
    }
    closedir(dir);
  }
  return out;
}

// The fields of /proc/PID/stat after the command name (which may hold blanks and parentheses).
std::vector<std::string> stat_fields(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> fields;
  const auto close = text.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(text.substr(close + 1));
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields;  // [0] state, [1] ppid, ... [11] utime, [12] stime, [13] cutime, [14] cstime
}

// The program and every process below it.
std::set<std::string> tree(pid_t root) {
  std::map<std::string, std::string> parent;
  for (const std::string& pid : entries("/proc")) {
    const auto f = stat_fields(pid);
    if (f.size() > 1) parent[pid] = f[1];
  }
  std::set<std::string> out{std::to_string(root)};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent) {
      if (out.contains(ppid) && out.insert(pid).second) grew = true;
    }
  }
  return out;
}

// Per thread ("pid/tid"): nanoseconds on a processor (schedstat, exact where the tick counts of
// /proc/PID/stat would round a quiet program to nothing), voluntary context switches, and the
// thread's name for the breakdown.
struct Sample {
  std::map<std::string, long long> nanoseconds;
  std::map<std::string, long long> switches;
  std::map<std::string, std::string> names;
};

Sample sample(pid_t root) {
  Sample s;
  for (const std::string& pid : tree(root)) {
    // The process's own name before the thread's: the UI process and the web process have
    // threads of the same names.
    std::string process;
    std::getline(std::ifstream("/proc/" + pid + "/comm"), process);
    for (const std::string& tid : entries("/proc/" + pid + "/task")) {
      const std::string task = "/proc/" + pid + "/task/" + tid;
      const std::string key = pid + "/" + tid;
      std::ifstream schedstat(task + "/schedstat");
      long long ns = 0;
      if (schedstat >> ns) s.nanoseconds[key] = ns;
      std::ifstream status(task + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("Name:", 0) == 0) {
          s.names[key] = process + "/" + line.substr(line.find_first_not_of(" \t", 5));
        }
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
          s.switches[key] = std::atoll(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
        }
      }
    }
  }
  return s;
}

// What grew from `a` to `b`; what is new in `b` counts from zero, what is gone counts nothing.
long long growth(const std::map<std::string, long long>& a, const std::map<std::string, long long>& b) {
  long long total = 0;
  for (const auto& [key, value] : b) {
    const auto before = a.find(key);
    total += value - (before == a.end() ? 0 : before->second);
  }
  return total;
}

void send_close(Display* dpy, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &e);
  XFlush(dpy);
}

Window cover_screen(Display* dpy) {
  const int screen = DefaultScreen(dpy);
  XSetWindowAttributes a{};
  a.background_pixel = BlackPixel(dpy, screen);
  const Window w = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(DisplayWidth(dpy, screen)),
                                 static_cast<unsigned>(DisplayHeight(dpy, screen)), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWBackPixel, &a);
  XStoreName(dpy, w, "bench-cover");
  XMapRaised(dpy, w);
  XFlush(dpy);
  return w;
}

bool sleep_watching(pid_t pid, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
    std::fputs("usage: bench_ui_idle NAME shown|hidden|covered SETTLE_S MEASURE_S -- PROGRAM ARGS...\n", stderr);
    return 2;
  }
  const std::string name = argv[1];
  const std::string state = argv[2];
  const double settle = std::atof(argv[3]);
  const double measure = std::atof(argv[4]);
  if ((state != "shown" && state != "hidden" && state != "covered") || measure <= 0) {
    std::fputs("bench_ui_idle: STATE is shown, hidden or covered; MEASURE_S is more than 0\n", stderr);
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fputs("bench_ui_idle: no X display\n", stderr);
    return 2;
  }
  XSetErrorHandler(bench_ui::ignore_errors);

  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[6], argv + 6);
    std::perror("exec");
    _exit(127);
  }
  const auto fail = [&](const char* why) {
    std::fprintf(stderr, "bench_ui_idle: %s\n", why);
    bench_ui::stop(pid);
    XCloseDisplay(dpy);
    return 1;
  };

  Window w = 0;
  for (const auto deadline = Clock::now() + std::chrono::seconds(60);; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    if (Clock::now() >= deadline) return fail("nothing painted within 60 s");
    if (waitpid(pid, nullptr, WNOHANG) == pid) return fail("the program ended before it painted");
    w = bench_ui::find_window(dpy, name);
    if (w != 0 && bench_ui::colours(dpy, w, 8) >= 8) break;
  }
  if (state == "hidden") {
    send_close(dpy, w);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (bench_ui::find_window(dpy, name) != 0) {
      if (Clock::now() >= deadline) return fail("the window did not hide when asked to close");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } else if (state == "covered") {
    (void)cover_screen(dpy);
  }
  if (!sleep_watching(pid, settle)) return fail("the program ended");
  const Sample before = sample(pid);
  const auto start = Clock::now();
  if (!sleep_watching(pid, measure)) return fail("the program ended");
  const Sample after = sample(pid);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.3f %.2f\n", static_cast<double>(growth(before.nanoseconds, after.nanoseconds)) / 1e9 * 60.0 / seconds,
              static_cast<double>(growth(before.switches, after.switches)) / seconds);
  std::fflush(stdout);
  if (const char* detail = std::getenv("QUORVEL_BENCH_THREADS"); detail && std::string(detail) == "1") {
    // Which threads: by name, summed over the threads of that name.
    std::map<std::string, std::pair<long long, long long>> by_name;
    for (const auto& [key, thread] : after.names) {
      const auto was_ns = before.nanoseconds.find(key);
      const auto was_sw = before.switches.find(key);
      auto& row = by_name[thread];
      row.first += after.nanoseconds.at(key) - (was_ns == before.nanoseconds.end() ? 0 : was_ns->second);
      row.second += after.switches.at(key) - (was_sw == before.switches.end() ? 0 : was_sw->second);
    }
    for (const auto& [thread, row] : by_name) {
      if (row.first == 0 && row.second == 0) continue;
      std::fprintf(stderr, "  %-36s %9.3f s/min %8.2f wake-ups/s\n", thread.c_str(),
                   static_cast<double>(row.first) / 1e9 * 60.0 / seconds, static_cast<double>(row.second) / seconds);
    }
  }
  bench_ui::stop(pid);
  XCloseDisplay(dpy);
  return 0;
}
