#pragma once

// One worker thread per item, all joined before the answer: the network tests measure their
// targets at the same time.

#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "common/fatal_error.hpp"

namespace quorvel {

// Runs `work(item)` for every item on a thread of its own and answers the results in item
// order. A worker that failed unexpectedly is reported to the crash hook and answers none. A
// thread that cannot be started throws (std::system_error) after the started ones were joined.
template <class Item, class Work>
auto run_workers(const std::vector<Item>& items, Work work)
    -> std::vector<std::optional<decltype(work(items.front()))>> {
  using Result = decltype(work(items.front()));
  std::vector<std::optional<Result>> results(items.size());
  std::vector<std::thread> threads;
  threads.reserve(items.size());
  try {
    for (std::size_t i = 0; i < items.size(); ++i) {
      threads.emplace_back([&, i] {
        try {
          results[i] = work(items[i]);
        } catch (...) {
          report_current_exception();
        }
      });
    }
  } catch (...) {
    for (std::thread& t : threads) t.join();
    throw;
  }
  for (std::thread& t : threads) t.join();
  return results;
}

}  // namespace quorvel
