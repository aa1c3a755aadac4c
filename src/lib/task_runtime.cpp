/*
 * Runs short tasks on a fixed set of threads and blocking jobs on a pool that grows on demand; one
 * mutex guards both queues, the idle count and stopping_. Tasks, jobs and cancel callbacks are
 * called with the mutex released, so they may queue further work. Once the destructor sets
 * stopping_, new tasks are dropped and new jobs are cancelled in the caller's thread.
 */
#include "lib/task_runtime.hpp"

#include "common/json.hpp"
#include "lib/crash_log.hpp"

namespace quorvel {

std::string TaskFailure::describe() const {
  const std::string name = "tarefa " + std::to_string(task);
  if (cancelled) return name + " foi cancelada";
  if (message) return name + " falhou com a mensagem " + quote_text(*message);
  return name + " falhou";
}

TaskRuntime::TaskRuntime(Options options) : options_(options) {
  // With zero threads, queued work would never start.
  if (options_.runtime_threads == 0) options_.runtime_threads = 1;
  if (options_.max_blocking_threads == 0) options_.max_blocking_threads = 1;
  for (unsigned i = 0; i < options_.runtime_threads; ++i) runtime_threads_.emplace_back([this] { runtime_loop(); });
}

TaskRuntime::~TaskRuntime() {
  std::deque<Job> cancelled;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Taken out under the lock so that no pool thread can start a job that is about to be
    // cancelled. Runtime tasks have no cancel callback and are simply discarded.
    cancelled.swap(pool_queue_);
    runtime_queue_.clear();
  }
  runtime_wake_.notify_all();
  pool_wake_.notify_all();
  for (Job& job : cancelled) {
    // Guarded one by one, so a throwing callback neither skips the remaining jobs nor leaves the
    // destructor.
    try {
      job.cancel(job.task);
    } catch (...) {
      report_current_exception();
    }
  }
  for (std::thread& t : runtime_threads_) t.join();
  for (std::thread& t : pool_threads_) t.join();
}

void TaskRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    runtime_queue_.push_back(std::move(task));
  }
  runtime_wake_.notify_one();
}

void TaskRuntime::submit_blocking(std::function<void(std::uint64_t)> run, std::function<void(std::uint64_t)> cancel) {
  std::unique_lock lock(mutex_);
  const std::uint64_t task = next_task_++;
  if (stopping_) {
    lock.unlock();
    cancel(task);
    return;
  }
  pool_queue_.push_back(Job{task, std::move(run), std::move(cancel)});
  // A woken thread counts as idle until it has the lock again, so idle threads are compared with
  // queued jobs, not with zero: 1 idle and 2 queued starts a thread, 2 and 2 does not.
  if (idle_pool_threads_ < pool_queue_.size() && pool_threads_.size() < options_.max_blocking_threads) {
    pool_threads_.emplace_back([this] { pool_loop(); });
  }
  lock.unlock();
  pool_wake_.notify_one();
}

void TaskRuntime::runtime_loop() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      runtime_wake_.wait(lock, [&] { return stopping_ || !runtime_queue_.empty(); });
      if (stopping_) return;
      task = std::move(runtime_queue_.front());
      runtime_queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
      report_current_exception();
    }
  }
}

void TaskRuntime::pool_loop() {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ++idle_pool_threads_;
      pool_wake_.wait(lock, [&] { return stopping_ || !pool_queue_.empty(); });
      --idle_pool_threads_;
      if (pool_queue_.empty()) return;  // stopping
      job = std::move(pool_queue_.front());
      pool_queue_.pop_front();
    }
    try {
      job.run(job.task);
    } catch (...) {
      // The job's completion itself failed; the thread stays for the next job.
      report_current_exception();
    }
  }
}

void TaskRuntime::run_guarded(std::uint64_t task, const std::function<void()>& work, std::optional<TaskFailure>& failure) {
  try {
    work();
  } catch (...) {
    const CaughtFailure caught = report_current_exception();
    failure = TaskFailure{task, false, caught.has_message ? std::optional<std::string>(caught.message) : std::nullopt};
  }
}

}  // namespace quorvel
