#pragma once

// The runtime that answers the page's commands off the UI thread: a few runtime threads for
// short tasks (a command's wrapper reads its arguments and hands its body on), and a blocking
// worker pool for the bodies, which may wait on the disk, a tool or the user's answer to the
// elevation prompt. Pool threads are started on demand (up to a limit, then jobs queue) and
// kept for later jobs; nothing spins: idle threads sleep on a condition variable.
//
// Every job has a task number, counted from 1 for the runtime's life. A job that ends in an
// exception has it reported to the crash hook on its own thread first; its outcome then
// describes the failure in one line, which the command frame shows after "Falha interna: ".

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace quorvel {

// Why a job gave no result.
struct TaskFailure {
  std::uint64_t task = 0;
  bool cancelled = false;              // the runtime ended before the job ran
  std::optional<std::string> message;  // the exception's message, when it had one

  // "tarefa 7 falhou com a mensagem \"...\"", "tarefa 7 falhou" or "tarefa 7 foi cancelada".
  [[nodiscard]] std::string describe() const;
};

template <class T>
using TaskOutcome = std::variant<T, TaskFailure>;

class TaskRuntime {
 public:
  struct Options {
    unsigned runtime_threads = 2;
    unsigned max_blocking_threads = 512;
  };

  TaskRuntime() : TaskRuntime(Options{}) {}
  explicit TaskRuntime(Options options);
  // Ends the runtime: jobs not yet started are cancelled (their completion sees a cancelled
  // failure), running ones are waited for. Never from one of its own threads.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // A short task on a runtime thread. An exception from it is reported to the crash hook and
  // the thread goes on.
  void spawn(std::function<void()> task);

  // `body` on the blocking pool; then `done` with its outcome, on the same pool thread.
  template <class T>
  void spawn_blocking(std::function<T()> body, std::function<void(TaskOutcome<T>)> done) {
    auto shared_done = std::make_shared<std::function<void(TaskOutcome<T>)>>(std::move(done));
    submit_blocking(
        [body = std::move(body), shared_done](std::uint64_t task) mutable {
          std::optional<T> value;
          std::optional<TaskFailure> failure;
          {
            // What the body holds is released before its outcome is answered.
            auto work = std::move(body);
            run_guarded(task, [&] { value.emplace(work()); }, failure);
          }
          if (failure) {
            (*shared_done)(TaskOutcome<T>(std::in_place_index<1>, std::move(*failure)));
          } else {
            (*shared_done)(TaskOutcome<T>(std::in_place_index<0>, std::move(*value)));
          }
        },
        [shared_done](std::uint64_t task) {
          (*shared_done)(TaskOutcome<T>(std::in_place_index<1>, TaskFailure{task, true, std::nullopt}));
        });
  }

 private:
  struct Job {
    std::uint64_t task = 0;
    std::function<void(std::uint64_t)> run;
    std::function<void(std::uint64_t)> cancel;
  };

  Options options_;
  std::mutex mutex_;
  std::condition_variable runtime_wake_;
  std::condition_variable pool_wake_;
  std::deque<std::function<void()>> runtime_queue_;
  std::deque<Job> pool_queue_;
  std::vector<std::thread> runtime_threads_;
  std::vector<std::thread> pool_threads_;
  std::size_t idle_pool_threads_ = 0;
  std::uint64_t next_task_ = 1;
  bool stopping_ = false;

  void submit_blocking(std::function<void(std::uint64_t)> run, std::function<void(std::uint64_t)> cancel);
  void runtime_loop();
  void pool_loop();
  // Runs `work`; an exception is reported to the crash hook and becomes `failure`.
  static void run_guarded(std::uint64_t task, const std::function<void()>& work, std::optional<TaskFailure>& failure);
};

}  // namespace quorvel
