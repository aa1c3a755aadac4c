/*
 * Holds each backend to one life cycle for performance counters: open a query, add counters by
 * English path, collect twice with a pause between, read the formatted values, close. A query owns
 * its counters, so closing it ends them too. Refusals are checked by exact status code, since
 * callers can tell the cases apart only by that. Cases that need rate counters or wildcard
 * instances ask the backend first and skip where it has none.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "contract/contract_pc.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;
using namespace std::chrono_literals;

// A rate counter every Windows PC has, and Wine's PDH too.
constexpr const char* kTotalTime = "\\Processor(_Total)\\% Processor Time";
// The wildcard stands for every instance, so its values are read with the array call and not as a
// single value.
constexpr const char* kEveryProcessorTime = "\\Processor(*)\\% Processor Time";

class CountersContract : public Contract {
 protected:
  // The base class is built first, so machine_ is already bound when this reference is taken.
  Counters& counters_ = machine_.counters();

  // EXPECT and not ASSERT, here and in add(), because a fatal gtest check can only stand in a
  // function that returns void. After a failure the caller gets 0 and the test runs on.
  PdhQuery open() {
    const auto query = counters_.open_query();
    EXPECT_TRUE(query) << query.error().text();
    return query ? *query : 0;
  }

  PdhCounter add(PdhQuery query, const char* path) {
    const auto counter = counters_.add_english_counter(query, path);
    EXPECT_TRUE(counter) << path << ": " << counter.error().text();
    return counter ? *counter : 0;
  }

  // Two readings some time apart: a rate counter's value covers the time between them.
  void collect_twice(PdhQuery query) {
    // A fatal failure leaves this helper only; the calling test goes on to its own checks.
    ASSERT_TRUE(counters_.collect_query_data(query));
    machine_.clock().sleep_for(100ms);
    ASSERT_TRUE(counters_.collect_query_data(query));
  }
};

TEST_F(CountersContract, ACounterHasAValueOnceItsQueryWasCollectedTwice) {
  const PdhQuery query = open();
  const PdhCounter total = add(query, kTotalTime);
  collect_twice(query);
  const auto value = counters_.get_formatted_counter_value(total);
  // Two levels to check: the call itself can fail, and a call that succeeds can still carry a
  // status saying that its value is not valid.
  ASSERT_TRUE(value) << value.error().text();
  EXPECT_EQ(value->c_status, pdh::PDH_CSTATUS_VALID_DATA);
  // Both bounds are inclusive: a counter that reads 0 all the time passes too.
  EXPECT_GE(value->value, 0.0);
  EXPECT_LE(value->value, 100.0);
  EXPECT_TRUE(counters_.close_query(query));
}

TEST_F(CountersContract, ARateCounterHasNoValueUntilItsQueryWasCollectedTwice) {
  if (!pc_->full_performance_counters()) GTEST_SKIP() << "Wine's counters read 0 from the start: no rate counter";
  const PdhQuery query = open();
  const PdhCounter total = add(query, kTotalTime);
  const auto never = counters_.get_formatted_counter_value(total);
  // Before any reading a backend may either refuse the call or answer with a status other than
  // valid; both pass.
  EXPECT_FALSE(never && never->c_status == pdh::PDH_CSTATUS_VALID_DATA) << "a value before any reading";

  ASSERT_TRUE(counters_.collect_query_data(query));
  const auto once = counters_.get_formatted_counter_value(total);
  // After one reading the call must succeed, yet without valid data: a rate needs two readings to
  // have a span of time.
  ASSERT_TRUE(once) << once.error().text();
  EXPECT_NE(once->c_status, pdh::PDH_CSTATUS_VALID_DATA);

  machine_.clock().sleep_for(100ms);
  ASSERT_TRUE(counters_.collect_query_data(query));
  const auto twice = counters_.get_formatted_counter_value(total);
  ASSERT_TRUE(twice) << twice.error().text();
  EXPECT_EQ(twice->c_status, pdh::PDH_CSTATUS_VALID_DATA);
  EXPECT_TRUE(counters_.close_query(query));
}

TEST_F(CountersContract, AnUnknownObjectOrCounterIsRefusedWithItsStatus) {
  // Wine's PDH tells no object from no counter: every unknown name is an unknown counter there.
  const bool full = pc_->full_performance_counters();
  struct Row {
    const char* name;
    const char* path;
    std::uint32_t code;
  };
  // Each path has just one unknown part, so the status can only be about that part: the first
  // keeps a known counter name, the second a known object.
  const Row rows[] = {
      {"unknown object", "\\Quorvel Inexistente(_Total)\\% Processor Time",
       full ? pdh::PDH_CSTATUS_NO_OBJECT : pdh::PDH_CSTATUS_NO_COUNTER},
      {"unknown counter", "\\Processor(_Total)\\% Quorvel Inexistente", pdh::PDH_CSTATUS_NO_COUNTER},
  };
  const PdhQuery query = open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto counter = counters_.add_english_counter(query, row.path);
    ASSERT_FALSE(counter);
    EXPECT_EQ(counter.error().code, row.code);
    EXPECT_FALSE(counter.error().message.empty());
  }
  // The refusals added nothing: the query still has no counter to read.
  const auto collected = counters_.collect_query_data(query);
  ASSERT_FALSE(collected);
  EXPECT_EQ(collected.error().code, pdh::PDH_NO_DATA);
  EXPECT_TRUE(counters_.close_query(query));
}

TEST_F(CountersContract, AClosedQueryAndItsCountersAreGone) {
  const PdhQuery query = open();
  const PdhCounter total = add(query, kTotalTime);
  collect_twice(query);
  ASSERT_TRUE(counters_.close_query(query));

  // Nothing closed the counter by itself, yet it must be refused along with its query. A second
  // close is an error too, not a silent success.
  EXPECT_EQ(counters_.add_english_counter(query, kTotalTime).error().code, pdh::PDH_INVALID_HANDLE);
  EXPECT_EQ(counters_.collect_query_data(query).error().code, pdh::PDH_INVALID_HANDLE);
  EXPECT_EQ(counters_.get_formatted_counter_value(total).error().code, pdh::PDH_INVALID_HANDLE);
  EXPECT_EQ(counters_.close_query(query).error().code, pdh::PDH_INVALID_HANDLE);
}

TEST_F(CountersContract, EveryInstanceComesBackOnceTheBufferIsLargeEnough) {
  if (!pc_->full_performance_counters()) GTEST_SKIP() << "Wine has no wildcard instances and no PdhGetFormattedCounterArrayW";
  const PdhQuery query = open();
  const PdhCounter every = add(query, kEveryProcessorTime);
  collect_twice(query);

  // Asking with a size of 0 is how a caller learns the size: the call fails with PDH_MORE_DATA and
  // writes the bytes needed into the same variable.
  std::uint32_t bytes = 0;
  const auto none = counters_.get_formatted_counter_array(every, bytes);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, pdh::PDH_MORE_DATA);
  ASSERT_GT(bytes, 0u);

  const std::uint32_t needed = bytes;
  // One byte short must fail whole, not return part of the list, and must report the full size
  // again: if 400 were needed, 399 goes in and 400 comes out.
  std::uint32_t short_by_one = needed - 1;
  const auto too_small = counters_.get_formatted_counter_array(every, short_by_one);
  ASSERT_FALSE(too_small);
  EXPECT_EQ(too_small.error().code, pdh::PDH_MORE_DATA);
  EXPECT_EQ(short_by_one, needed);

  // bytes still holds the needed size, as the short attempt used a variable of its own. Nothing is
  // collected in between, so both calls see the same readings.
  const auto items = counters_.get_formatted_counter_array(every, bytes);
  ASSERT_TRUE(items) << items.error().text();
  ASSERT_GE(items->size(), 2u);  // a processor at least, and the total
  std::vector<std::string> names;
  for (const PdhItem& item : *items) {
    SCOPED_TRACE(item.name);
    names.push_back(item.name);
    EXPECT_EQ(item.value.c_status, pdh::PDH_CSTATUS_VALID_DATA);
    EXPECT_GE(item.value.value, 0.0);
    EXPECT_LE(item.value.value, 100.0);
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "_Total"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "0"), names.end());
  EXPECT_TRUE(counters_.close_query(query));
}

TEST_F(CountersContract, AWildcardMatchingNoInstanceIsAddedAndListsNothing) {
  if (!pc_->full_performance_counters()) GTEST_SKIP() << "Wine has no wildcard instances and no PdhGetFormattedCounterArrayW";
  const PdhQuery query = open();
  // Unlike an unknown counter name, a pattern that matches no instance is accepted when added; the
  // list is merely empty.
  const PdhCounter nothing = add(query, "\\Processor(quorvel*)\\% Processor Time");
  collect_twice(query);
  // With nothing to list, even a size of 0 is enough, so the first round must succeed and not
  // answer PDH_MORE_DATA as it does when instances exist.
  for (std::uint32_t size : {0u, 4096u}) {
    SCOPED_TRACE(size);
    std::uint32_t bytes = size;
    const auto items = counters_.get_formatted_counter_array(nothing, bytes);
    ASSERT_TRUE(items) << items.error().text();
    EXPECT_TRUE(items->empty());
  }
  EXPECT_TRUE(counters_.close_query(query));
}

}  // namespace
}  // namespace quorvel::testing
