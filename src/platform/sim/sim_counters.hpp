#pragma once

// The simulated PC's performance counters. The machine file lists each counter instance by
// its full English path with a value that may move over time ("counters", see
// machines/README.md); queries, wildcards, rate counters (a value only after two
// collections, then the mean over the interval between them) and the two-call array read
// behave as PDH does. Failures can be switched on with "counter_failures".

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/counters.hpp"
#include "platform/sim/sim_values.hpp"

namespace quorvel::platform::sim {

class SimCounters final : public Counters {
 public:
  // Throws std::runtime_error for a section that does not describe counters.
  SimCounters(Clock& clock, const nlohmann::json& machine);

  OsResult<PdhQuery> open_query() override;
  OsResult<PdhCounter> add_english_counter(PdhQuery query, std::string_view path) override;
  OsStatus collect_query_data(PdhQuery query) override;
  OsResult<PdhValue> get_formatted_counter_value(PdhCounter counter) override;
  OsResult<std::vector<PdhItem>> get_formatted_counter_array(PdhCounter counter, std::uint32_t& buffer_bytes) override;
  OsStatus close_query(PdhQuery query) override;

  // Queries open right now.
  [[nodiscard]] std::size_t open_queries();

  // One counter path taken apart: "\Object(instance)\Counter".
  struct Path {
    std::string object;
    std::optional<std::string> instance;
    std::string counter;
  };
  [[nodiscard]] static std::optional<Path> parse_path(std::string_view path);

 private:
  struct Instance {
    Path path;
    Wave wave;
    bool rate = false;
    std::uint32_t status = pdh::PDH_CSTATUS_VALID_DATA;
  };
  struct Counter {
    PdhQuery query = 0;
    Path pattern;
    std::vector<std::size_t> instances;  // into instances_, machine-file order
    std::vector<PdhItem> last;           // as of the last collection
    bool collected = false;
  };
  struct Query {
    int collections = 0;
    double last_seconds = 0;
    std::vector<PdhCounter> counters;
  };

  Clock& clock_;
  std::vector<Instance> instances_;
  std::vector<Path> declared_;  // objects and counters that exist, instances or not
  std::map<std::string, std::uint32_t> failures_;

  std::mutex mutex_;
  std::map<PdhQuery, Query> queries_;
  std::map<PdhCounter, Counter> counters_;
  std::uint64_t next_handle_ = 0x1000;

  std::optional<std::uint32_t> failure(const std::string& op) const;
};

}  // namespace quorvel::platform::sim
