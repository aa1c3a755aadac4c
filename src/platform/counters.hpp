#pragma once

// Performance counters: Performance Data Helper queries with counters added by their English
// paths ("\Object(instance)\Counter"; an instance may hold the wildcard "*"), values
// formatted as doubles (PDH_FMT_DOUBLE). A rate counter (a utilization, "% Processor
// Performance") has a value only once its query was collected twice; each value then covers
// the time between the last two collections. Failures carry the PDH status as their code.
// All calls are safe from several threads; one query is used by one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.hpp"

namespace quorvel::platform {

namespace pdh {
inline constexpr std::uint32_t PDH_CSTATUS_VALID_DATA = 0x0;
inline constexpr std::uint32_t PDH_CSTATUS_NEW_DATA = 0x1;
inline constexpr std::uint32_t PDH_MORE_DATA = 0x800007D2;
inline constexpr std::uint32_t PDH_NO_DATA = 0x800007D5;
inline constexpr std::uint32_t PDH_CSTATUS_NO_OBJECT = 0xC0000BB8;
inline constexpr std::uint32_t PDH_CSTATUS_NO_COUNTER = 0xC0000BB9;
inline constexpr std::uint32_t PDH_CSTATUS_INVALID_DATA = 0xC0000BBA;
inline constexpr std::uint32_t PDH_INVALID_HANDLE = 0xC0000BBC;
inline constexpr std::uint32_t PDH_INVALID_ARGUMENT = 0xC0000BBD;
inline constexpr std::uint32_t PDH_CSTATUS_BAD_COUNTERNAME = 0xC0000BC0;
inline constexpr std::uint32_t PDH_INVALID_DATA = 0xC0000BC6;
}  // namespace pdh

// PDH_HQUERY and PDH_HCOUNTER.
using PdhQuery = std::uint64_t;
using PdhCounter = std::uint64_t;

// PDH_FMT_COUNTERVALUE with PDH_FMT_DOUBLE.
struct PdhValue {
  std::uint32_t c_status = pdh::PDH_CSTATUS_VALID_DATA;  // the value counts only when this is 0
  double value = 0;
};

// PDH_FMT_COUNTERVALUE_ITEM_W with PDH_FMT_DOUBLE.
struct PdhItem {
  std::string name;  // the instance's name; empty when the system's text is not valid UTF-16
  PdhValue value;
};

class Counters {
 public:
  virtual ~Counters() = default;

  // PdhOpenQueryW(NULL, 0, &query).
  virtual OsResult<PdhQuery> open_query() = 0;

  // PdhAddEnglishCounterW(query, path, 0, &counter). PDH_CSTATUS_NO_OBJECT or
  // PDH_CSTATUS_NO_COUNTER when the machine has no such object or counter; a wildcard
  // instance of an existing counter is added even when no instance matches right now.
  virtual OsResult<PdhCounter> add_english_counter(PdhQuery query, std::string_view path) = 0;

  // PdhCollectQueryData: takes one reading of every counter of the query. PDH_NO_DATA when
  // the query has no counter.
  virtual OsStatus collect_query_data(PdhQuery query) = 0;

  // PdhGetFormattedCounterValue(counter, PDH_FMT_DOUBLE, NULL, &value) for a counter without
  // a wildcard. The call itself fails on a bad handle. A rate counter whose query was collected
  // only once succeeds with a non-zero c_status (Windows fails the call then with
  // PDH_INVALID_DATA, having set CStatus: that status is the answer). A query never collected
  // has no value: the call fails, or answers a non-zero c_status.
  virtual OsResult<PdhValue> get_formatted_counter_value(PdhCounter counter) = 0;

  // PdhGetFormattedCounterArrayW(counter, PDH_FMT_DOUBLE, &buffer_bytes, &count, buffer):
  // every instance of the counter as of the last collection, in the system's order.
  // `buffer_bytes` is the size of the caller's buffer. When it is too small for the items
  // (0 included), the call fails with PDH_MORE_DATA and sets `buffer_bytes` to the size it
  // needs; when there is no instance, the call succeeds with no items, whatever the size.
  virtual OsResult<std::vector<PdhItem>> get_formatted_counter_array(PdhCounter counter,
                                                                     std::uint32_t& buffer_bytes) = 0;

  // PdhCloseQuery: the query and its counters are gone.
  virtual OsStatus close_query(PdhQuery query) = 0;
};

}  // namespace quorvel::platform
