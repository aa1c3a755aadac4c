/*
 * Plays a frame-capture tool for the simulated PC: it writes CSV rows into a pipe at the pace of
 * the machine's clock. Rows come from a recorded file or are made up from a pattern, both behind
 * RowSource. No thread runs behind a capture; its state catches up in Capture::fill, which
 * reading, waiting, stopping and asking whether it runs all call first or last under the capture's
 * lock. Sessions finds running captures by name, so that a later command can stop them.
 */
#include "platform/sim/presentmon_emulator.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/winpath.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/win_messages.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

// Not a hard cap: a line goes in whole as long as less than this is unread, so the buffer can end
// slightly above it.
constexpr std::size_t kPipeBytes = 64 * 1024;
// A reader waiting for a distant row wakes at least this often on the machine's clock, to notice a
// stop, a terminate or the end of the traced process.
constexpr std::chrono::milliseconds kLongestSleep{100};
constexpr std::string_view kDefaultSession = "PresentMon";

// Shared by all simulated machines in this process; atomic, so captures started at the same moment
// get different ids.
std::atomic<std::uint32_t> next_pid{52000};

// The value after `name` in the arguments.
std::optional<std::string> arg_value(const std::vector<std::string>& args, std::string_view name) {
  // Stops one short of the end: a name in last place has no value and gives none. The first
  // occurrence wins.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return std::nullopt;
}

bool has_arg(const std::vector<std::string>& args, std::string_view name) {
  return std::find(args.begin(), args.end(), name) != args.end();
}

std::string session_of(const Command& command) {
  return arg_value(command.args, "--session_name").value_or(std::string(kDefaultSession));
}

// ---- Where the rows come from -------------------------------------------------------------

// The lines a capture writes, one at a time, each with the milliseconds that pass before it.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // The next line (without line feed) and its delay; none when the capture has no more.
  virtual std::optional<std::pair<std::string, double>> next() = 0;
};

// The lines of a CSV file, paced by its frame-time column.
class FileRows final : public RowSource {
 public:
  // Cuts the text into lines without their line ends and finds the header on the way. "a\r\nb\n"
  // gives [0,1) and [3,4); the final line feed adds no empty line.
  FileRows(std::string text, bool loop) : text_(std::move(text)), loop_(loop) {
    std::size_t pos = 0;
    while (pos < text_.size()) {
      std::size_t end = text_.find('\n', pos);
      if (end == std::string::npos) end = text_.size();
      std::size_t stop = end;
      if (stop > pos && text_[stop - 1] == '\r') --stop;
      const std::string_view line(text_.data() + pos, stop - pos);
      // A cheap substring test picks candidate lines; frame_column then wants a field of exactly
      // that name. Until one is found, later lines are still tried.
      if (!frame_column_ && (line.find("FrameTime") != std::string_view::npos ||
                             line.find("MsBetweenPresents") != std::string_view::npos)) {
        frame_column_ = frame_column(line);
        // The header itself is added just below, so the row after it has index size + 1: a header
        // at index 0 makes 1 the first row.
        first_row_ = lines_.size() + 1;
      }
      lines_.emplace_back(pos, stop);
      pos = end + 1;
    }
  }

  std::optional<std::pair<std::string, double>> next() override {
    if (index_ >= lines_.size()) {
      // Looping goes back to the first data row, so the header is written once. Without a header
      // first_row_ is the largest size_t, and with a header in last place it equals the line
      // count; both end the capture, as there is no row to repeat.
      if (!loop_ || first_row_ >= lines_.size()) return std::nullopt;
      index_ = first_row_;
    }
    const auto [from, to] = lines_[index_];
    const std::string_view line(text_.data() + from, to - from);
    // The header and anything before it cost no time; only data rows carry a delay.
    const double delay = index_ >= first_row_ && frame_column_ ? frame_time(line, *frame_column_) : 0;
    ++index_;
    return std::make_pair(std::string(line), delay);
  }

 private:
  std::string text_;
  bool loop_;
  std::vector<std::pair<std::size_t, std::size_t>> lines_;  // [from, to) of each line
  std::optional<std::size_t> frame_column_;
  std::size_t first_row_ = std::numeric_limits<std::size_t>::max();
  std::size_t index_ = 0;

  // Splits at every comma, quoted or not, and keeps empty fields so that positions match the
  // header: "a,,b" gives three fields.
  static std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (true) {
      const std::size_t comma = line.find(',', pos);
      fields.push_back(line.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
      if (comma == std::string_view::npos) return fields;
      pos = comma + 1;
    }
  }

  static std::optional<std::size_t> frame_column(std::string_view header) {
    const auto fields = split(header);
    // When a header has both names, FrameTime decides the pace.
    for (const std::string_view name : {"FrameTime", "MsBetweenPresents"}) {
      const auto it = std::find(fields.begin(), fields.end(), name);
      if (it != fields.end()) return static_cast<std::size_t>(it - fields.begin());
    }
    return std::nullopt;
  }

  static double frame_time(std::string_view line, std::size_t column) {
    const auto fields = split(line);
    if (column >= fields.size()) return 0;
    double value = 0;
    const std::string_view f = fields[column];
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), value);
    // The whole field must be a number: "NA" or "8.33ms" counts as no delay, and the row is still
    // written.
    if (ec != std::errc() || end != f.data() + f.size() || !std::isfinite(value) || value < 0) return 0;
    // Caps a row's delay at one minute, before the speed is applied, so that one huge value can't
    // hold the capture up for longer.
    return std::min(value, 60000.0);
  }
};

// A number with a fixed count of decimals after a ".", whatever the C locale says: the desktop
// toolkit sets it from the user's, and printf would write "8,3300" for a user in Brazil.
void append_fixed(std::string& out, double value, int decimals) {
  char text[400];  // the longest double with six decimals fits
  const auto res = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  out.append(text, res.ptr);
}

std::uint64_t field_whole(const json& object, std::string_view key, std::uint64_t fallback, std::string_view where) {
  const json* v = find_field(object, key);
  return v == nullptr ? fallback : as_u64(*v, member_path(where, key));
}

// Defaults of a made-up capture: 8.33 ms is about 120 frames a second, with a hitch every 900
// frames, some 7.5 seconds. A zero switches a limit off: `frames` 0 never ends and `hitch_every` 0
// never hitches.
struct Pattern {
  bool old_columns = false;
  double frame_ms = 8.33;
  double jitter_ms = 0.6;
  std::uint64_t hitch_every = 900;
  double hitch_ms = 45;
  double gpu_busy_ms = 7.4;
  double cpu_busy_ms = 5.2;
  std::uint64_t frames = 0;
  std::string application = "jogo.exe";
  std::string swap_chain = "0x000001F2A3C4D5E0";
  std::uint64_t seed = 1;
};

Pattern read_pattern(const json& p) {
  constexpr std::string_view where = "presentmon.pattern";
  constexpr double kLongest = 3'600'000;  // an hour, in milliseconds
  Pattern out;
  const std::string columns = field_string(p, "columns", "FrameTime", where);
  if (columns != "FrameTime" && columns != "MsBetweenPresents") {
    throw MachineFileError(member_path(where, "columns"), "must be FrameTime or MsBetweenPresents");
  }
  out.old_columns = columns == "MsBetweenPresents";
  // The minimum is above 0 because PatternRows divides by frame_ms.
  out.frame_ms = field_number(p, "frame_ms", out.frame_ms, 0.001, kLongest, where);
  out.jitter_ms = field_number(p, "jitter_ms", out.jitter_ms, 0, kLongest, where);
  out.hitch_every = field_whole(p, "hitch_every", out.hitch_every, where);
  out.hitch_ms = field_number(p, "hitch_ms", out.hitch_ms, 0.001, kLongest, where);
  out.gpu_busy_ms = field_number(p, "gpu_busy_ms", out.gpu_busy_ms, 0, kLongest, where);
  out.cpu_busy_ms = field_number(p, "cpu_busy_ms", out.cpu_busy_ms, 0, kLongest, where);
  out.frames = field_whole(p, "frames", out.frames, where);
  out.application = field_string(p, "application", out.application, where);
  out.swap_chain = field_string(p, "swap_chain", out.swap_chain, where);
  out.seed = field_whole(p, "seed", out.seed, where);
  // Keeps each jittered frame time above 0: with the defaults the range is 7.73 to 8.93 ms, but a
  // jitter as large as the frame could reach 0.
  if (out.jitter_ms >= out.frame_ms) throw MachineFileError(member_path(where, "jitter_ms"), "must be below frame_ms");
  return out;
}

// `speed` divides only the delays between rows: at 2, a row of 8.33 ms comes after 4.165 ms and
// still says 8.33.
struct PresentMonConfig {
  std::optional<std::string> capture;  // a file of the simulated drives
  bool loop = false;
  double speed = 1;
  Pattern pattern;
};

PresentMonConfig read_presentmon_config(const json& machine) {
  const json& config = section(machine, "presentmon");
  PresentMonConfig out;
  if (const json* capture = find_field(config, "capture")) out.capture = as_string(*capture, "presentmon.capture");
  out.loop = field_bool(config, "loop", false, "presentmon");
  out.speed = field_number(config, "speed", 1.0, 1e-6, 1e6, "presentmon");
  if (!(out.speed > 0)) throw MachineFileError("presentmon.speed", "must be above 0");
  // Read even when a capture file is named, so a defect in an unused pattern is reported as well.
  out.pattern = read_pattern(section(config, "pattern", "presentmon"));
  return out;
}

// Rows made up from a pattern.
class PatternRows final : public RowSource {
 public:
  // An xorshift state of 0 would stay 0 for good, so seed 0 becomes 1. state_ reads p_, not the
  // moved-from parameter, which works because p_ is declared first.
  PatternRows(Pattern pattern, std::uint32_t game_pid)
      : p_(std::move(pattern)), pid_(game_pid), state_(p_.seed == 0 ? 1 : p_.seed) {}

  std::optional<std::pair<std::string, double>> next() override {
    if (!header_done_) {
      header_done_ = true;
      return std::make_pair(std::string(p_.old_columns ? kOldHeader : kHeader), 0.0);
    }
    // The header isn't counted: `frames` 3 gives four lines.
    if (p_.frames != 0 && frame_ >= p_.frames) return std::nullopt;
    ++frame_;
    // uniform() lies in [0, 1), so the jitter runs from -jitter_ms up to just below +jitter_ms.
    double t = p_.frame_ms + p_.jitter_ms * (2 * uniform() - 1);
    // A hitch replaces the frame time instead of adding to it. The random number was drawn
    // already, so changing the hitches leaves the jitter of the other frames as it was.
    if (p_.hitch_every != 0 && frame_ % p_.hitch_every == 0) t = p_.hitch_ms;
    // Busy times grow with the frame: a hitch of 45 ms over 8.33 scales by about 5.4, so 7.4 ms of
    // GPU work becomes about 40. Capping them at t keeps the wait columns, t minus busy, from
    // going negative.
    const double scale = t / p_.frame_ms;
    const double cpu = std::min(p_.cpu_busy_ms * scale, t);
    const double gpu = std::min(p_.gpu_busy_ms * scale, t);
    std::string row = p_.application + "," + std::to_string(pid_) + "," + p_.swap_chain +
                      ",DXGI,1,0,Hardware: Independent Flip,";
    const auto field = [&row](double value, int decimals) {
      append_fixed(row, value, decimals);
      row += ',';
    };
    // The fields must follow the order of the matching header. The old layout gives the start time
    // in seconds, not milliseconds, and has one column more, filled here with the constant 0.1500.
    if (p_.old_columns) {
      field(elapsed_ms_ / 1000, 6);
      field(t, 4);
      row += "0.1500,";
      field(cpu, 4);
      field(t - cpu, 4);
    } else {
      field(elapsed_ms_, 4);
      field(t, 4);
      field(cpu, 4);
      field(t - cpu, 4);
    }
    row += "0.9000,";
    field(gpu, 4);
    field(gpu, 4);
    field(t - gpu, 4);
    append_fixed(row, t + 2.1, 4);
    // Added after the row is built, so the first row starts at 0. This is the capture's own time;
    // the playing speed doesn't change it.
    elapsed_ms_ += t;
    return std::make_pair(std::move(row), t);
  }

 private:
  static constexpr std::string_view kHeader =
      "Application,ProcessID,SwapChainAddress,PresentRuntime,SyncInterval,PresentFlags,PresentMode,CPUStartTime,"
      "FrameTime,CPUBusy,CPUWait,GPULatency,GPUTime,GPUBusy,GPUWait,DisplayLatency";
  static constexpr std::string_view kOldHeader =
      "Application,ProcessID,SwapChainAddress,Runtime,SyncInterval,PresentFlags,PresentMode,TimeInSeconds,"
      "MsBetweenPresents,MsInPresentAPI,MsCPUBusy,MsCPUWait,MsGPULatency,MsGPUTime,MsGPUBusy,MsGPUWait,MsUntilDisplayed";

  Pattern p_;
  std::uint32_t pid_;
  std::uint64_t state_;
  bool header_done_ = false;
  std::uint64_t frame_ = 0;
  double elapsed_ms_ = 0;

  // xorshift64*: the same jitter on every run.
  double uniform() {
    // State and multiplication wrap at 64 bits, as unsigned arithmetic does. The shift by 11
    // leaves 53 bits, as many as a double holds exactly, and dividing by 2 to the 53rd brings them
    // into [0, 1).
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<double>((state_ * 2685821657736338717ULL) >> 11) / 9007199254740992.0;
  }
};

// ---- A running capture --------------------------------------------------------------------

class Capture {
 public:
  // `target_runs`, when given, tells whether the traced process still runs; the capture ends
  // when it no longer does (asked at most once a second of the clock).
  Capture(Clock& clock, std::string session, std::uint32_t pid, std::unique_ptr<RowSource> rows, double speed,
          std::function<bool()> target_runs = {})
      : clock_(clock), session_(std::move(session)), pid_(pid), rows_(std::move(rows)), speed_(speed),
        start_(clock.steady_now()), target_runs_(std::move(target_runs)) {
    // Has to run in the body: next_ and next_due_ are declared after the members set above and
    // would be reset by their own initialisers. No lock is needed, as no other thread knows the
    // object yet.
    prepare_next();
  }

  // A capture that ends at once without writing anything.
  Capture(Clock& clock, std::uint32_t pid, std::uint32_t exit_code) : clock_(clock), pid_(pid), start_(clock.steady_now()) {
    // With the exit code set, fill returns before it touches rows_, which is null here; read
    // answers 0 and wait returns at once.
    exit_code_ = exit_code;
  }

  const std::string& session() const { return session_; }
  std::uint32_t pid() const { return pid_; }

  OsResult<std::size_t> read(char* buffer, std::size_t capacity) {
    std::unique_lock lock(mutex_);
    while (true) {
      fill();
      // Bytes already in the pipe are handed out before the end is looked at, so a reader still
      // gets them after a stop or a terminate.
      if (pending_.size() > offset_) {
        const std::size_t n = std::min(capacity, pending_.size() - offset_);
        std::copy_n(pending_.data() + offset_, n, buffer);
        offset_ += n;
        if (offset_ == pending_.size()) {
          pending_.clear();
          offset_ = 0;
        }
        return n;
      }
      // Nothing buffered and nothing to come: 0 tells the reader that the output has ended.
      if (!more_to_write()) return std::size_t{0};
      // Rounded up so the sleep doesn't end before the row is due: due at 8.33 with 2 elapsed
      // gives 7 ms. The clamp below turns a gap that has already passed into 1 ms.
      const auto gap = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(next_due_ - elapsed_ms())));
      // Sleeping with the lock held would keep stop, terminate and try_wait out. The state may
      // change meanwhile, so the loop starts over with fill.
      lock.unlock();
      clock_.sleep_for(std::clamp(gap, std::chrono::milliseconds(1), kLongestSleep));
      lock.lock();
    }
  }

  std::optional<std::uint32_t> try_wait() {
    std::lock_guard lock(mutex_);
    // Catches up first, so a capture can end without a reader, as long as its rows fit in the
    // pipe. An exit code doesn't mean the output has been read.
    fill();
    return exit_code_;
  }

  // Real waiting, not on the machine's clock: the tool ends by a stop, a terminate, or when its
  // reader has taken rows up to the last one (and that reader moves the clock).
  std::uint32_t wait() {
    std::unique_lock lock(mutex_);
    while (true) {
      fill();
      if (exit_code_) return *exit_code_;
      // Wakes by itself every 20 ms, because rows falling due on the machine's clock don't signal
      // ended_.
      ended_.wait_for(lock, std::chrono::milliseconds(20));
    }
  }

  void terminate(std::uint32_t exit_code) {
    std::lock_guard lock(mutex_);
    // The first exit code stands; a terminate after the end changes nothing. pending_ is left
    // alone and can still be read.
    if (exit_code_) return;
    exit_code_ = exit_code;
    next_.reset();
    ended_.notify_all();
  }

  // The stop command: the rows already due are still written, then the tool exits.
  void stop() {
    std::lock_guard lock(mutex_);
    if (exit_code_ || stop_at_ms_) return;
    // Freezes the time up to which rows are written. If the pipe is full, the rest of the due rows
    // go in as the reader makes room, and only then is there an exit code.
    stop_at_ms_ = elapsed_ms();
    fill();
    ended_.notify_all();
  }

  bool running() {
    std::lock_guard lock(mutex_);
    fill();
    // A stopped capture that still has rows to hand over no longer counts as running, so its
    // session name is free for a new one.
    return !exit_code_ && !stop_at_ms_;
  }

 private:
  // A reference: the clock must outlive each capture, and so each handle given out.
  Clock& clock_;
  std::string session_;
  std::uint32_t pid_;
  std::unique_ptr<RowSource> rows_;
  double speed_ = 1;
  std::chrono::steady_clock::time_point start_;
  std::function<bool()> target_runs_;
  double target_checked_ms_ = 0;

  // Guards the changing state; fill, prepare_next and more_to_write expect the caller to hold it.
  std::mutex mutex_;
  std::condition_variable ended_;
  std::string pending_;  // written, not yet read
  std::size_t offset_ = 0;
  std::optional<std::string> next_;  // the next line, due at next_due_
  double next_due_ = 0;              // milliseconds since the start, on the clock
  std::optional<double> stop_at_ms_;
  std::optional<std::uint32_t> exit_code_;

  double elapsed_ms() const {
    return std::chrono::duration<double, std::milli>(clock_.steady_now() - start_).count();
  }

  bool more_to_write() const { return next_.has_value() && !exit_code_; }

  void prepare_next() {
    auto row = rows_->next();
    if (!row) {
      next_.reset();
      return;
    }
    // Counted from the previous due time, not from now, so a slow reader doesn't shift the
    // schedule: at speed 2, delays of 8 and 9 ms fall due at 4 and 8.5.
    next_due_ += row->second / speed_;
    next_ = std::move(row->first);
  }

  // Writes every line that is due into the pipe, as far as the pipe holds; the tool exits once
  // it has nothing more to write.
  void fill() {
    if (exit_code_) return;
    // target_runs_ is called with mutex_ held, so it must not call back into this capture. Once a
    // stop time is set, there is no reason to ask again.
    if (target_runs_ && !stop_at_ms_) {
      const double now = elapsed_ms();
      if (now - target_checked_ms_ >= 1000) {
        target_checked_ms_ = now;
        // --terminate_on_proc_exit. The look waits for the PC's lock, and the clock may move
        // meanwhile: the tool stops when it saw the process gone, not when it began to look.
        if (!target_runs_()) stop_at_ms_ = elapsed_ms();
      }
    }
    const double now = stop_at_ms_ ? *stop_at_ms_ : elapsed_ms();
    // A full pipe holds the writer back until someone reads. The limit also ends this loop for a
    // repeated file whose rows have no delay, which would otherwise fill memory.
    while (next_ && next_due_ <= now && pending_.size() - offset_ < kPipeBytes) {
      pending_ += *next_;
      pending_ += "\r\n";
      prepare_next();
    }
    // Drops only a line due after the stop. One that was due in time but found the pipe full
    // stays, to be written by a later call.
    if (next_ && stop_at_ms_ && next_due_ > *stop_at_ms_) next_.reset();
    if (!next_) {
      exit_code_ = 0;
      ended_.notify_all();
    }
  }
};

// A capture handed out through the tool seam; the emulator keeps its own reference so that the
// stop command can reach it.
class CaptureProcess final : public ToolProcess {
 public:
  explicit CaptureProcess(std::shared_ptr<Capture> capture) : capture_(std::move(capture)) {}

  OsResult<std::size_t> read(char* buffer, std::size_t capacity) override { return capture_->read(buffer, capacity); }
  std::optional<std::uint32_t> try_wait() override { return capture_->try_wait(); }
  std::uint32_t wait() override { return capture_->wait(); }
  OsStatus terminate(std::uint32_t exit_code) override {
    capture_->terminate(exit_code);
    return {};
  }
  std::uint32_t pid() override { return capture_->pid(); }

 private:
  std::shared_ptr<Capture> capture_;
};

// The trace sessions of this simulated PC.
class Sessions {
 public:
  // Stops every running capture of the session; answers how many there were.
  std::size_t stop(const std::string& session) {
    // running() returns strong references and has released the list's lock by now, so each capture
    // is stopped without holding up other users of the list.
    std::size_t stopped = 0;
    for (const auto& capture : running(session)) {
      capture->stop();
      ++stopped;
    }
    return stopped;
  }

  std::vector<std::shared_ptr<Capture>> running(const std::string& session) {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Capture>> out;
    // add only appends, so captures whose handles are gone are cleared out here.
    std::erase_if(captures_, [](const std::weak_ptr<Capture>& w) { return w.expired(); });
    for (const auto& weak : captures_) {
      // Takes the capture's lock while holding the list's. Captures never reach back into
      // Sessions, so the two are always taken in this order.
      if (auto capture = weak.lock(); capture && capture->session() == session && capture->running()) {
        out.push_back(std::move(capture));
      }
    }
    return out;
  }

  void add(const std::shared_ptr<Capture>& capture) {
    std::lock_guard lock(mutex_);
    captures_.push_back(capture);
  }

 private:
  std::mutex mutex_;
  // Weak, so the list keeps no capture alive: once the process handle is dropped, its session no
  // longer counts as running.
  std::vector<std::weak_ptr<Capture>> captures_;
};

std::unique_ptr<RowSource> rows_for(SimMachine& machine, const PresentMonConfig& config, std::uint32_t game_pid) {
  if (config.capture) {
    auto text = machine.files().read(*config.capture);
    // Null tells start_capture that the file could not be read; it then hands out a process that
    // exits with 1 and writes nothing.
    if (!text) return nullptr;
    return std::make_unique<FileRows>(std::move(*text), config.loop);
  }
  return std::make_unique<PatternRows>(config.pattern, game_pid);
}

OsResult<std::unique_ptr<ToolProcess>> start_capture(SimMachine& machine, Sessions& sessions, const Command& command) {
  // The program's file must exist on the simulated drives, or the start fails with the error of
  // that lookup and no process is made.
  if (auto exists = machine.files().metadata(command.program); !exists) return os_fail(std::move(exists.error()));
  const std::uint32_t pid = next_pid++;
  // The stop command is a process of its own that has already ended with 0, whether or not a
  // capture was running under that name.
  if (has_arg(command.args, "--terminate_existing_session")) {
    sessions.stop(session_of(command));
    return std::make_unique<CaptureProcess>(std::make_shared<Capture>(machine.clock(), pid, 0));
  }
  const std::string session = session_of(command);
  if (has_arg(command.args, "--stop_existing_session")) {
    sessions.stop(session);
  } else if (!sessions.running(session).empty()) {
    return std::make_unique<CaptureProcess>(std::make_shared<Capture>(machine.clock(), pid, 1));
  }

  std::unique_ptr<RowSource> rows;
  double speed = 1;
  try {
    // Read at each start, before a capture exists, so a defect found here leaves nothing behind in
    // the session list.
    const PresentMonConfig config = read_presentmon_config(machine.machine());
    std::uint32_t game_pid = 0;
    if (const auto text = arg_value(command.args, "--process_id")) {
      const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), game_pid);
      // from_chars may stop early, as in "12ab", so the end is checked too; such text counts as 0.
      // This id only fills the ProcessID column of made-up rows.
      if (ec != std::errc() || end != text->data() + text->size()) game_pid = 0;
    }
    speed = config.speed;
    rows = rows_for(machine, config, game_pid);
  } catch (const MachineFileError&) {
    // A defect in the section becomes a failed start, so callers of the tool see a system error
    // and no exception.
    return os_fail(win_error(win::ERROR_BAD_EXE_FORMAT));
  }
  if (!rows) return std::make_unique<CaptureProcess>(std::make_shared<Capture>(machine.clock(), pid, 1));

  // With --terminate_on_proc_exit the tool holds the traced process open and ends with it.
  std::function<bool()> target_runs;
  // If the id is missing, unreadable or 0, or the process can't be opened, target_runs stays empty
  // and the capture runs on without watching anything.
  if (has_arg(command.args, "--terminate_on_proc_exit")) {
    if (const auto text = arg_value(command.args, "--process_id")) {
      std::uint32_t game_pid = 0;
      const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), game_pid);
      if (ec == std::errc() && end == text->data() + text->size() && game_pid != 0) {
        auto opened = machine.processes().open(game_pid, proc::SYNCHRONIZE | proc::PROCESS_QUERY_LIMITED_INFORMATION);
        if (opened) {
          // Shared, because std::function takes only callables that can be copied. The capture
          // keeps the function, and with it the handle, for as long as it exists.
          std::shared_ptr<ProcessHandle> target = std::move(*opened);
          target_runs = [target] {
            const auto code = target->exit_code();
            // An exit code that can't be read counts as ended, so the capture stops rather than
            // running on unwatched.
            return code && *code == proc::STILL_ACTIVE;
          };
        }
      }
    }
  }
  auto capture =
      std::make_shared<Capture>(machine.clock(), session, pid, std::move(rows), speed, std::move(target_runs));
  sessions.add(capture);
  return std::make_unique<CaptureProcess>(std::move(capture));
}

}  // namespace

void register_presentmon(SimMachine& machine) {
  const auto resources = machine.env().resource_directory();
  // Without a resource directory there is no path to register under, and the machine simply has no
  // capture tool.
  if (!resources) return;
  const std::string path = winpath::join(*resources, "presentmon.exe");
  // One list for both entries below, so a stop command that is run to its end reaches captures
  // started as streams. The two functions keep it alive.
  auto sessions = std::make_shared<Sessions>();

  machine.sim_tools().add_streaming_program(path, [sessions](const ProgramCall& call) {
    return start_capture(call.machine, *sessions, call.command);
  });
  // Run to its end: only the stop command makes sense that way.
  machine.sim_tools().add_program(path, [sessions](const ProgramCall& call) {
    if (!has_arg(call.command.args, "--terminate_existing_session")) {
      return ToolOutput{1, "", "error: a capture writes to a pipe; start it with spawn\r\n"};
    }
    sessions->stop(session_of(call.command));
    return ToolOutput{0, "", ""};
  });
}

// Reads the section only for its errors, which pass to the caller as MachineFileError. A capture
// file it names isn't opened here.
void check_presentmon_section(const json& machine) { (void)read_presentmon_config(machine); }

}  // namespace quorvel::platform::sim
