/*
 * Answers commands from canned results or registered handlers and keeps a record of them. The lock
 * covers the record and the handler tables only; handlers are copied out and called after it is
 * released. The canned list is filled in the constructor and then only read, so lookups in it take
 * no lock. run hands back finished output, while spawn wraps the same kinds of answer in a
 * ToolProcess: one that serves ready text, or one that blocks until terminated.
 */
#include "platform/sim/sim_tools.hpp"

#include <algorithm>
#include <atomic>

#include "common/text.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/win_messages.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

// Shared by all SimTools objects of this process, and atomic so that spawns on different threads
// get different numbers.
std::atomic<std::uint32_t> next_pid{40000};


}  // namespace

// Registration, canned entries and lookups must all use this key, or they miss each other:
// "C:/Tools/A.exe" and "c:\tools\a.EXE" give the same one.
std::string program_key(std::string_view path) {
  std::string key = to_lower(path);
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

SimTools::SimTools(SimMachine& machine, const json& canned) : machine_(machine) {
  for (std::size_t i = 0; i < (canned.is_array() ? canned.size() : 0); ++i) {
    const std::string where = element_path("tools", i);
    const json& c = as_object(canned[i], where);
    Canned answer;
    answer.program = program_key(field_string(c, "program", "", where));
    // An absent "args" stays empty and matches any call, while an empty array matches only a call
    // without arguments.
    if (const json* args = find_field(c, "args")) answer.args = as_strings(*args, where + ".args");
    answer.output = ToolOutput{field_u32(c, "exit", 0, where), field_string(c, "stdout", "", where),
                               field_string(c, "stderr", "", where)};
    if (const json* fail = find_field(c, "fail")) answer.fail = as_u32(*fail, where + ".fail");
    answer.hang = field_bool(c, "hang", false, where);
    canned_.push_back(std::move(answer));
  }
}

void SimTools::add_program(std::string_view path, ProgramHandler handler) {
  std::lock_guard lock(mutex_);
  programs_[program_key(path)] = std::move(handler);
}

void SimTools::add_streaming_program(std::string_view path, StreamingHandler handler) {
  std::lock_guard lock(mutex_);
  streaming_[program_key(path)] = std::move(handler);
}

std::vector<Command> SimTools::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

void SimTools::forget_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// The first match in file order wins, so an entry without "args" hides later, more specific ones
// for the same program. Arguments must agree in number, order and case. The pointer stays good
// because the list no longer changes.
const SimTools::Canned* SimTools::find_canned(const Command& command) const {
  const std::string key = program_key(command.program);
  for (const Canned& c : canned_) {
    if (c.program != key) continue;
    if (c.args && *c.args != command.args) continue;
    return &c;
  }
  return nullptr;
}

OsResult<ToolOutput> SimTools::run(const Command& command, OutputMode mode) {
  ProgramHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer is known, so calls that fail to start are in the record too.
    calls_.push_back(command);
    if (const auto it = programs_.find(program_key(command.program)); it != programs_.end()) handler = it->second;
  }
  ToolOutput out;
  if (const Canned* c = find_canned(command)) {
    // Checked before `hang`, so an entry with both fails at once.
    if (c->fail) return os_fail(win_error(*c->fail));
    // Waiting without time-out for a program that never ends.
    while (c->hang) machine_.clock().sleep_for(std::chrono::hours(1));
    out = c->output;
  } else if (handler) {
    // Run outside the lock: an emulated program may itself run others.
    out = handler(ProgramCall{machine_, command});
  } else {
    return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  }
  // The program has still run and its exit code is kept; only the text is dropped.
  if (mode == OutputMode::discard) {
    out.out.clear();
    out.err.clear();
  }
  return out;
}

OsResult<ToolOutput> SimTools::run_with_timeout(const Command& command, std::chrono::milliseconds limit) {
  if (const Canned* c = find_canned(command); c && !c->fail && c->hang) {
    {
      std::lock_guard lock(mutex_);
      // This path never reaches run, which does its own recording, so each call is still recorded
      // once.
      calls_.push_back(command);
    }
    machine_.clock().sleep_for(limit);
    return os_fail(win_error(win::WAIT_TIMEOUT));
  }
  // Every emulated program ends at once.
  return run(command, OutputMode::capture);
}

OsResult<std::unique_ptr<ToolProcess>> SimTools::spawn(const Command& command) {
  StreamingHandler streaming;
  ProgramHandler handler;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(command);
    const std::string key = program_key(command.program);
    if (const auto it = streaming_.find(key); it != streaming_.end()) streaming = it->second;
    if (const auto it = programs_.find(key); it != programs_.end()) handler = it->second;
  }
  if (const Canned* c = find_canned(command)) {
    if (c->fail) return os_fail(win_error(*c->fail));
    if (c->hang) return std::make_unique<HangingToolProcess>(next_pid++);
    const ToolOutput& out = c->output;
    return std::make_unique<TextToolProcess>(next_pid++, out.out, out.exit_code);
  }
  // A streaming handler is preferred when the path has both kinds.
  if (streaming) return streaming(ProgramCall{machine_, command});
  if (handler) {
    const ToolOutput out = handler(ProgramCall{machine_, command});
    return std::make_unique<TextToolProcess>(next_pid++, out.out, out.exit_code);
  }
  return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
}

TextToolProcess::TextToolProcess(std::uint32_t pid, std::string text, std::uint32_t exit_code)
    : pid_(pid), text_(std::move(text)), exit_code_(exit_code) {}

// Hands out the next unread bytes: ten bytes read with a capacity of 4 come as 4, 4 and 2, and
// then 0 marks the end.
OsResult<std::size_t> TextToolProcess::read(char* buffer, std::size_t capacity) {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min(capacity, text_.size() - offset_);
  std::copy_n(text_.data() + offset_, n, buffer);
  offset_ += n;
  return n;
}

std::optional<std::uint32_t> TextToolProcess::try_wait() { return wait(); }

std::uint32_t TextToolProcess::wait() {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

// The program has already finished, so this succeeds and leaves the exit code as it was.
OsStatus TextToolProcess::terminate(std::uint32_t) { return {}; }

std::uint32_t TextToolProcess::pid() { return pid_; }

HangingToolProcess::HangingToolProcess(std::uint32_t pid) : pid_(pid) {}

OsResult<std::size_t> HangingToolProcess::read(char*, std::size_t) {
  // It writes nothing: the output ends only with the program.
  (void)wait();
  return std::size_t{0};
}

std::optional<std::uint32_t> HangingToolProcess::try_wait() {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

std::uint32_t HangingToolProcess::wait() {
  std::unique_lock lock(mutex_);
  // The predicate covers spurious wake-ups and a terminate that came before the wait.
  ended_.wait(lock, [this] { return exit_code_.has_value(); });
  return *exit_code_;
}

OsStatus HangingToolProcess::terminate(std::uint32_t exit_code) {
  {
    std::lock_guard lock(mutex_);
    if (exit_code_) return os_fail(win_error(win::ERROR_ACCESS_DENIED));  // it has ended already
    exit_code_ = exit_code;
  }
  // Notifies all, since a reader and a waiter may both be blocked on the same end.
  ended_.notify_all();
  return {};
}

std::uint32_t HangingToolProcess::pid() { return pid_; }

}  // namespace quorvel::platform::sim
