/*
 * Checks the system's figures and the clock against rules that hold on any PC, since the true
 * values can't be known in advance. Figures from separate calls are compared with each other, such
 * as the processor count with the time counters and the cores. The clock tests check that a sleep
 * lasts long enough and that a stop request cuts a wait short.
 */
#include <chrono>
#include <stop_token>
#include <thread>

#include "contract/contract_pc.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;
using namespace std::chrono_literals;

using SystemContract = Contract;

TEST_F(SystemContract, MemoryAndProcessorsAreReportedConsistently) {
  SystemInfo& info = machine_.system_info();
  const auto memory = info.global_memory_status_ex();
  ASSERT_TRUE(memory) << memory.error().text();
  EXPECT_GT(memory->total_phys, 0u);
  EXPECT_LE(memory->avail_phys, memory->total_phys);
  EXPECT_LE(memory->memory_load, 100u);

  const std::uint32_t processors = info.number_of_processors();
  ASSERT_GE(processors, 1u);
  const auto times = info.processor_times();
  ASSERT_TRUE(times) << times.error().text();
  EXPECT_EQ(times->size(), processors);
  // Windows counts idle time inside kernel time, so code working out the load has to subtract it.
  // Idle above kernel would make that difference negative.
  for (const ProcessorTimes& t : *times) EXPECT_LE(t.idle_time, t.kernel_time);
  const auto relations = info.logical_processor_information_ex();
  ASSERT_TRUE(relations) << relations.error().text();
  int cores = 0;
  for (const ProcessorRelation& r : *relations) {
    EXPECT_GT(r.size, 0u);
    if (r.relationship == ProcessorRelationship::processor_core) ++cores;
  }
  EXPECT_GE(cores, 1);
  // A core carries one or more logical processors: 4 cores with two threads each report 8
  // processors.
  EXPECT_LE(static_cast<std::uint32_t>(cores), processors);
}

TEST_F(SystemContract, TheComputerHasANameAndThePowerStatusIsAnswered) {
  const auto name = machine_.system_info().get_computer_name_ex(ComputerNameFormat::physical_dns_hostname);
  ASSERT_TRUE(name) << name.error().text();
  EXPECT_FALSE(name->empty());
  // A zero inside the text would mean that the buffer's terminator was counted as part of the
  // name.
  EXPECT_EQ(name->find('\0'), std::string::npos);
  const auto power = machine_.system_info().get_system_power_status();
  ASSERT_TRUE(power) << power.error().text();
  // 255 is how Windows says that the charge is unknown, as on a PC without a battery.
  EXPECT_TRUE(power->battery_life_percent <= 100 || power->battery_life_percent == 255);
}

TEST_F(SystemContract, TheClocksMoveForwardAndSleepWaitsAtLeastItsTime) {
  Clock& clock = machine_.clock();
  const auto tick = machine_.system_info().get_tick_count64();
  const auto start = clock.steady_now();
  clock.sleep_for(30ms);
  EXPECT_GE(clock.steady_now() - start, 30ms);
  // The tick count moves in steps of several milliseconds, so it is only required not to go back.
  EXPECT_GE(machine_.system_info().get_tick_count64(), tick);
  // The wall clock is today's, not the epoch's.
  EXPECT_GT(unix_seconds(clock.now()), 1'600'000'000u);
}

TEST_F(SystemContract, AStopRequestEndsAWaitAtOnce) {
  Clock& clock = machine_.clock();
  std::stop_source stop;
  std::thread stopper([&] {
    clock.sleep_for(50ms);
    stop.request_stop();
  });
  // Neither wait would end by itself before the test's own time-out.
  clock.sleep_for(std::chrono::hours(1), stop.get_token());
  clock.wait_for_stop(stop.get_token());
  // The thread uses clock and stop by reference, and destroying a std::thread that was not joined
  // ends the program.
  stopper.join();
  EXPECT_TRUE(stop.stop_requested());
  // A stop already requested returns at once.
  clock.sleep_for(std::chrono::hours(1), stop.get_token());
}

}  // namespace
}  // namespace quorvel::testing
