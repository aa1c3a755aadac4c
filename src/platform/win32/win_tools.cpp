// External programs (CreateProcessW), never through a shell: the program by its path, the
// arguments quoted so that each reaches it as one word. Output pipes are read on threads of
// their own, so a program that fills one never waits for us to read the other; a program with
// a time-out runs in a job object, so ending it ends whatever it started too.

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_launch.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

// A handle closed when its owner goes.
class Owned {
 public:
  Owned() = default;
  explicit Owned(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
  }

 private:
  HANDLE handle_ = nullptr;
};

struct Pipe {
  Owned read;
  Owned write;  // the child's end: inheritable
};

OsResult<Pipe> make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, 0)) return fail_last();
  Pipe pipe{Owned(read), Owned(write)};
  if (!SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return fail_last();
  return pipe;
}

// The null device, for the standard streams a program gets nothing from or whose output is dropped.
OsResult<Owned> open_null_device() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Owned device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!device) return fail_last();
  return device;
}

// A program a command may name: a path that is no batch file. CreateProcessW hands a batch file
// to cmd.exe, which reads the arguments again by its own rules, where a quote or an "&" can
// start a second command. Windows drops trailing dots and blanks of a name, so they don't hide
// the extension.
OsStatus check_program(std::string_view program) {
  if (program.find('"') != std::string_view::npos) return fail_code(ERROR_INVALID_NAME);
  std::string name = to_lower(program);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.ends_with(".bat") || name.ends_with(".cmd")) return fail_code(ERROR_BAD_EXE_FORMAT);
  return {};
}

// The standard streams a program starts with: inheritable handles, listed as the only ones it
// inherits, so a program started on another thread at the same moment never holds our pipes.
struct Streams {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

struct Started {
  Owned process;
  Owned thread;
  std::uint32_t pid = 0;
};

OsResult<Started> start(const Command& command, const Streams& streams, DWORD extra_flags) {
  if (auto checked = check_program(command.program); !checked) return os_fail(checked.error());
  const std::wstring program = wide_program_path(command.program);
  std::wstring line = windows_command_line(program, command.args);

  std::vector<HANDLE> inherited;
  for (HANDLE h : {streams.input, streams.output, streams.error}) {
    if (std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);
  }
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return fail_last();
  struct ListEnd {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListEnd() { DeleteProcThreadAttributeList(list); }
  } list_end{attributes};
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    return fail_last();
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = streams.input;
  startup.StartupInfo.hStdOutput = streams.output;
  startup.StartupInfo.hStdError = streams.error;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION info{};
  const DWORD flags = command.creation_flags | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | extra_flags;
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                      &startup.StartupInfo, &info)) {
    return fail_last();
  }
  return Started{Owned(info.hProcess), Owned(info.hThread), info.dwProcessId};
}

// Reads a pipe to its end on a thread of its own, keeping what came.
class Drain {
 public:
  ~Drain() { join(INFINITE); }
  Drain() = default;
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;

  OsStatus begin(HANDLE pipe) {
    pipe_ = pipe;
    thread_ = Owned(CreateThread(nullptr, 0, &Drain::entry, this, 0, nullptr));
    if (!thread_) return fail_last();
    return {};
  }

  // Whether the pipe reached its end (every writer closed it) within `ms`.
  bool join(DWORD ms) { return !thread_ || WaitForSingleObject(thread_.get(), ms) == WAIT_OBJECT_0; }

  [[nodiscard]] bool kept_all() const { return !overflowed_; }
  std::string take() { return std::move(text_); }

 private:
  static DWORD WINAPI entry(void* self) {
    static_cast<Drain*>(self)->run();
    return 0;
  }

  void run() noexcept {
    char buffer[16 * 1024];
    for (;;) {
      DWORD got = 0;
      // ERROR_BROKEN_PIPE: every writer has closed it.
      if (!ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr)) return;
      if (overflowed_) continue;  // still read, so the program is never stuck on a full pipe
      try {
        text_.append(buffer, got);
      } catch (...) {
        overflowed_ = true;
        std::string().swap(text_);
      }
    }
  }

  HANDLE pipe_ = nullptr;
  Owned thread_;
  std::string text_;
  bool overflowed_ = false;
};

using Deadline = std::chrono::steady_clock::time_point;
constexpr Deadline kNoDeadline = Deadline::max();

DWORD remaining_ms(Deadline deadline) {
  if (deadline == kNoDeadline) return INFINITE;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<DWORD>(std::min<long long>(left, INFINITE - 1));
}

// Waits for a program's end, at most until the deadline.
bool ended_by(HANDLE process, Deadline deadline) { return WaitForSingleObject(process, remaining_ms(deadline)) == WAIT_OBJECT_0; }

// A job whose programs all end when its last handle closes, whatever becomes of this process.
OsResult<Owned> make_job() {
  Owned job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return fail_last();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return fail_last();
  }
  return job;
}

OsResult<ToolOutput> execute(const Command& command, OutputMode mode, std::optional<std::chrono::milliseconds> limit) {
  Deadline deadline = kNoDeadline;
  if (limit) {
    const auto now = std::chrono::steady_clock::now();
    // A limit beyond what the clock can count is no limit.
    if (*limit < std::chrono::duration_cast<std::chrono::milliseconds>(kNoDeadline - now)) deadline = now + *limit;
  }
  auto null_device = open_null_device();
  if (!null_device) return os_fail(null_device.error());
  Owned job;
  if (limit) {
    auto made = make_job();
    if (!made) return os_fail(made.error());
    job = std::move(*made);
  }

  Streams streams{null_device->get(), null_device->get(), null_device->get()};
  Pipe out;
  Pipe err;
  Drain out_drain;
  Drain err_drain;
  if (mode == OutputMode::capture) {
    auto made_out = make_pipe();
    if (!made_out) return os_fail(made_out.error());
    auto made_err = make_pipe();
    if (!made_err) return os_fail(made_err.error());
    out = std::move(*made_out);
    err = std::move(*made_err);
    streams.output = out.write.get();
    streams.error = err.write.get();
  }

  // Started suspended when it goes into a job, so that it starts nothing outside it.
  auto started = start(command, streams, job ? CREATE_SUSPENDED : 0);
  // Only the program holds the writing ends now: the pipes end when it (and what it started) does.
  out.write.reset();
  err.write.reset();
  if (!started) return os_fail(started.error());
  if (job) {
    if (!AssignProcessToJobObject(job.get(), started->process.get())) {
      const OsError error = last_error();
      TerminateProcess(started->process.get(), 1);
      return os_fail(error);
    }
    if (ResumeThread(started->thread.get()) == static_cast<DWORD>(-1)) return fail_last();
  }
  started->thread.reset();

  if (mode == OutputMode::capture) {
    // Begun only now: a reader started before the program could stop at once on a failed start.
    auto begun = out_drain.begin(out.read.get());
    if (begun) begun = err_drain.begin(err.read.get());
    if (!begun) {
      // An output nobody reads would stop the program for ever: it is ended instead.
      TerminateProcess(started->process.get(), 1);
      if (job) TerminateJobObject(job.get(), 1);
      return os_fail(begun.error());
    }
  }

  if (!ended_by(started->process.get(), deadline)) {
    // Time is up: the program and everything it started end; what they wrote is dropped.
    TerminateJobObject(job.get(), 1);
    return fail_code(WAIT_TIMEOUT);
  }
  if (!out_drain.join(remaining_ms(deadline)) || !err_drain.join(remaining_ms(deadline))) {
    // The program has ended, but something it started still holds its output open past the time.
    TerminateJobObject(job.get(), 1);
  }
  out_drain.join(INFINITE);
  err_drain.join(INFINITE);
  if (job) {
    // It ended in time: what it started may outlive it, as without a time-out.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }

  DWORD code = 0;
  if (!GetExitCodeProcess(started->process.get(), &code)) return fail_last();
  if (!out_drain.kept_all() || !err_drain.kept_all()) return fail_code(ERROR_NOT_ENOUGH_MEMORY);
  return ToolOutput{code, out_drain.take(), err_drain.take()};
}

class WinToolProcess final : public ToolProcess {
 public:
  WinToolProcess(Started started, Owned output) : started_(std::move(started)), output_(std::move(output)) {}

  OsResult<std::size_t> read(char* buffer, std::size_t capacity) override {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(output_.get(), buffer, chunk, &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        return fail_last();
      }
      // A zero-byte write reads as nothing: only a closed pipe is the end.
      if (got != 0 || chunk == 0) return got;
    }
  }

  std::optional<std::uint32_t> try_wait() override {
    if (WaitForSingleObject(started_.process.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
    return exit_code();
  }

  std::uint32_t wait() override {
    WaitForSingleObject(started_.process.get(), INFINITE);
    return exit_code();
  }

  OsStatus terminate(std::uint32_t exit_code) override {
    if (!TerminateProcess(started_.process.get(), exit_code)) return fail_last();
    return {};
  }

  std::uint32_t pid() override { return started_.pid; }

 private:
  std::uint32_t exit_code() {
    DWORD code = 1;
    if (!GetExitCodeProcess(started_.process.get(), &code)) code = 1;
    return code;
  }

  Started started_;
  Owned output_;
};

class WinTools final : public Tools {
 public:
  OsResult<ToolOutput> run(const Command& command, OutputMode mode) override {
    return execute(command, mode, std::nullopt);
  }

  OsResult<ToolOutput> run_with_timeout(const Command& command, std::chrono::milliseconds limit) override {
    return execute(command, OutputMode::capture, limit);
  }

  OsResult<std::unique_ptr<ToolProcess>> spawn(const Command& command) override {
    auto null_device = open_null_device();
    if (!null_device) return os_fail(null_device.error());
    auto out = make_pipe();
    if (!out) return os_fail(out.error());
    auto started = start(command, Streams{null_device->get(), out->write.get(), null_device->get()}, 0);
    out->write.reset();
    if (!started) return os_fail(started.error());
    started->thread.reset();
    return std::unique_ptr<ToolProcess>(std::make_unique<WinToolProcess>(std::move(*started), std::move(out->read)));
  }
};

}  // namespace

std::wstring windows_command_line(std::wstring_view program, const std::vector<std::string>& args) {
  std::wstring line = L"\"";
  line += program;
  line += L'"';
  for (const std::string& arg : args) {
    const std::wstring text = wide(arg);
    line += L' ';
    if (!text.empty() && text.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += text;
      continue;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : text) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes count only before a quote: there they are doubled, and one more escapes it.
      line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    // The closing quote must stay a quote.
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

std::unique_ptr<Tools> make_tools() { return std::make_unique<WinTools>(); }

}  // namespace quorvel::platform::win32
