/*
 * Checks latency measurement from single figures up to whole runs: statistics on hand-made probe
 * lists, UDP probes against scripted loopback peers, and ICMP endpoints on a machine described in
 * JSON. It also covers the target list and the worker helper that keeps one failure from spoiling
 * the other results. Measured times are real, so the tests take their floors from scripted delays
 * and leave ceilings loose, while losses and sample counts must match exactly.
 */
#include "net/ping_test.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "net/loopback_peer.hpp"
#include "net/workers.hpp"
#include "support/test_machine.hpp"
#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::Bytes;
using testing::LoopbackPeer;
using testing::PeerReply;
using namespace std::chrono_literals;

const PingTarget kTarget{{}, "alvo", "Alvo", "Detalhe"};

std::vector<PingProbe> answered(std::initializer_list<double> times) {
  std::vector<PingProbe> out;
  for (double t : times) out.push_back({true, t});
  return out;
}

TEST(PingStatistics, IndexesAndAverages) {
  struct Row {
    const char* name;
    std::vector<PingProbe> probes;
    std::optional<double> median, p95, jitter;
    double loss;
    std::uint32_t samples;
  };
  std::vector<PingProbe> twenty_five;  // 1..25 out of order
  // 7 and 25 share no factor, so each value from 1 to 25 comes up once: 1, 8, 15, 22, 4 and so on.
  // Neighbours differ by 7 (18 times) or by 18 (6 times), which makes the 234 of jitter spread
  // over 24 steps.
  for (int i = 0; i < 25; ++i) twenty_five.push_back({true, static_cast<double>((i * 7) % 25 + 1)});
  std::vector<PingProbe> twenty_four = twenty_five;
  // The lost probe held the 1, next to an 8, so the jitter sum falls by 7 to 227 over 23 steps.
  twenty_four[0] = {false, 0};  // 1 lost, 2..25 left
  // Default probes count as unanswered: with one answer set, 24 of 25 are lost, which is 96 %.
  std::vector<PingProbe> one_of_25(25);
  one_of_25[7] = {true, 31};

  // Median and p95 are the sorted answers at index round(q * (n - 1)), halves going up: 25 answers
  // give 12 and round(22.8) = 23, so the values 13 and 24. Jitter is the mean absolute difference
  // between neighbours in sending order: 10, 20, 10 gives 10, where a sorted list would give 5. An
  // empty list is a full loss with 0 samples.
  const Row rows[] = {
      {"25 answers: the 13th and the 24th smallest", twenty_five, 13.0, 24.0, 234.0 / 24, 0.0, 25},
      {"24 answers: index round(11.5) = 12 and round(21.85) = 22", twenty_four, 14.0, 24.0, 227.0 / 23, 4.0, 25},
      {"2 answers: the larger one, jitter their difference", answered({10, 30}), 30.0, 30.0, 20.0, 0.0, 2},
      {"1 answer of 25", one_of_25, 31.0, 31.0, std::nullopt, 96.0, 25},
      {"no answer", std::vector<PingProbe>(25), std::nullopt, std::nullopt, std::nullopt, 100.0, 25},
      {"no probe at all", {}, std::nullopt, std::nullopt, std::nullopt, 100.0, 0},
      {"jitter in sending order, not sorted", answered({10, 20, 10}), 10.0, 20.0, 10.0, 0.0, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PingResult r = ping_statistics(kTarget, row.probes);
    // Median and p95 are values picked from the list, so they compare exactly; jitter and loss are
    // quotients and get a tolerance.
    EXPECT_EQ(r.median, row.median);
    EXPECT_EQ(r.p95, row.p95);
    if (row.jitter) {
      ASSERT_TRUE(r.jitter);
      EXPECT_DOUBLE_EQ(*r.jitter, *row.jitter);
    } else {
      EXPECT_FALSE(r.jitter);
    }
    EXPECT_DOUBLE_EQ(r.loss, row.loss);
    EXPECT_EQ(r.samples, row.samples);
    EXPECT_EQ(r.id, "alvo");
  }
}

// Compared as text, so key order and number format count too. A figure that does not exist is
// written as null and its key stays, so readers find the same keys whether or not anything
// answered.
TEST(PingStatistics, JsonKeysInOrder) {
  EXPECT_EQ(
      dump_compact(to_json(ping_statistics(kTarget, answered({10, 30})))),
      R"({"id":"alvo","label":"Alvo","detail":"Detalhe","median":30.0,"p95":30.0,"jitter":20.0,"loss":0.0,"samples":2})");
  EXPECT_EQ(
      dump_compact(to_json(ping_statistics(kTarget, {}))),
      R"({"id":"alvo","label":"Alvo","detail":"Detalhe","median":null,"p95":null,"jitter":null,"loss":100.0,"samples":0})");
}

// Short probes, so that a lost one costs little.
const PingOptions kFast{5, 30ms, 200ms};
// Where every probe must come back: a loaded machine may hold a loopback answer far past the
// 200 ms that is plenty when the machine is idle.
const PingOptions kPatient{5, 30ms, 1000ms};

PingTarget udp_target(std::uint16_t port) {
  return {{{PingKind::Udp, "127.0.0.1:" + std::to_string(port)}}, "udp", "", ""};
}

// Only a probe's own text, back within its time-out, may count as its answer. Each floor is the
// scripted delay of the right reply: if an earlier wrong datagram were accepted, the median would
// fall below it.
TEST(PingUdp, AnswersAreMatchedToTheirProbe) {
  struct Row {
    const char* name;
    LoopbackPeer::Script script;
    double loss;
    double min_median;  // a floor the answers' times cannot be under
  };
  const Row rows[] = {
      {"an echo 20 ms later", LoopbackPeer::echo(20ms), 0, 20},
      {"every other probe dropped",
       [](std::size_t i, const Bytes& d) {
         // Of probes 0 to 4, 1 and 3 get nothing: 2 of 5 lost is 40 %.
         return i % 2 == 1 ? std::vector<PeerReply>{} : std::vector<PeerReply>{{5ms, d}};
       },
       40, 5},
      {"a stale echo of the previous probe first, the right one 40 ms later",
       [](std::size_t i, const Bytes& d) {
         std::vector<PeerReply> out;
         // Probe 3 first gets "quorvel-2" at once. Taking it would give a time near 0 instead of
         // 40 ms. Probe 0 has no predecessor, hence the condition.
         if (i > 0) out.push_back({0ms, testing::bytes_of("quorvel-" + std::to_string(i - 1))});
         out.push_back({40ms, d});
         return out;
       },
       0, 40},
      {"junk, a datagram longer than the buffer and a look-alike first",
       [](std::size_t, const Bytes& d) {
         // The right text with one more character: "quorvel-1" becomes "quorvel-10", which a
         // comparison of the beginning alone would accept.
         Bytes longer = d;
         longer.push_back('0');
         return std::vector<PeerReply>{
             {0ms, testing::bytes_of("xx")}, {0ms, Bytes(600, 'q')}, {0ms, longer}, {25ms, d}};
       },
       0, 25},
      {"probe 1 answered after its time-out, while probe 2 waits",
       [](std::size_t i, const Bytes& d) {
         // 1040 ms is 40 ms past kPatient's time-out. The late answer may count neither for probe
         // 1 nor for the one waiting when it lands, so exactly one loss in five, 20 %, remains.
         return std::vector<PeerReply>{{i == 1 ? 1040ms : 10ms, d}};
       },
       20, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new peer for each row starts the script's index at 0, so it equals the number in the
    // probe's text.
    LoopbackPeer peer(row.script);
    auto pc = testing::make_test_machine();
    // Every answer the peer means to be in time has the whole time-out, however loaded the
    // machine: a loss counted here is the script's, never the scheduler's.
    const PingResult r = ping_test(*pc, udp_target(peer.port()), kPatient);
    EXPECT_DOUBLE_EQ(r.loss, row.loss);
    EXPECT_EQ(r.samples, 5u);
    ASSERT_TRUE(r.median);
    EXPECT_GE(*r.median, row.min_median);
    EXPECT_LT(*r.p95, 1000.0) << "an answer after its probe's time-out was counted";
    // The probes as sent: "quorvel-0" to "quorvel-4".
    const auto got = peer.received();
    // Exactly five datagrams: a lost probe is not sent again. The size must hold before the loop
    // compares each text.
    ASSERT_EQ(got.size(), 5u);
    for (std::size_t j = 0; j < got.size(); ++j)
      EXPECT_EQ(std::string(got[j].begin(), got[j].end()), "quorvel-" + std::to_string(j));
  }
}

TEST(PingUdp, SilenceAndFloodsEndAtEachProbesTimeOut) {
  // A peer that never answers, and one that answers every probe with half a second of junk.
  LoopbackPeer silent(LoopbackPeer::silent());
  LoopbackPeer flood([](std::size_t, const Bytes&) {
    std::vector<PeerReply> out;
    // Due every 5 ms from 0 to 495 ms, so junk keeps arriving through the whole of a 150 ms wait.
    for (int k = 0; k < 100; ++k) out.push_back({std::chrono::milliseconds(5 * k), testing::bytes_of("lixo")});
    return out;
  });
  auto pc = testing::make_test_machine();
  const PingOptions options{3, 30ms, 150ms};
  for (const LoopbackPeer* peer : {&silent, &flood}) {
    const auto start = std::chrono::steady_clock::now();
    const PingResult r = ping_test(*pc, udp_target(peer->port()), options);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_DOUBLE_EQ(r.loss, 100);
    EXPECT_EQ(r.samples, 3u);
    EXPECT_FALSE(r.median);
    EXPECT_FALSE(r.jitter);
    // Three time-outs of 150 ms; a wait that each datagram restarted would take over 1.5 s.
    EXPECT_LT(took, 1200ms);
  }
}

json sim_network() {
  return {{"net",
           {{"hosts", {{"sp.example", "10.1.0.1"}, {"v6only.example", "fe80::1"}}},
            {"targets",
             {{"10.1.0.1", {{"latency_ms", 6}, {"jitter_ms", 0.5}}},
              {"10.1.0.2", {{"latency_ms", 1}, {"icmp", false}}},
              {"10.1.0.3", {{"latency_ms", 2}, {"loss_pct", 100}}}}}}}};
}

// Endpoints are tried in order until one answers. Samples tell two kinds of full loss apart: 5
// means probes went out and none came back, 0 means no endpoint could be probed at all (no
// address, no IPv4, no port). In the second row the next endpoint would lose everything, so a loss
// of 0 shows that the walk stopped at the first.
TEST(PingTest, WalksTheEndpointsInOrder) {
  LoopbackPeer silent(LoopbackPeer::silent());
  const std::string silent_udp = "127.0.0.1:" + std::to_string(silent.port());
  struct Row {
    const char* name;
    std::vector<PingEndpoint> endpoints;
    double loss;
    std::uint32_t samples;
    std::optional<double> min_median;
  };
  const Row rows[] = {
      {"a silent UDP endpoint, then ICMP that answers",
       {{PingKind::Udp, silent_udp}, {PingKind::Icmp, "sp.example"}},
       0,
       5,
       6},
      {"the first endpoint that answers ends the walk",
       {{PingKind::Icmp, "10.1.0.1"}, {PingKind::Icmp, "10.1.0.3"}},
       0,
       5,
       6},
      {"neither answers: the last one measured",
       {{PingKind::Udp, silent_udp}, {PingKind::Icmp, "10.1.0.2"}},
       100,
       5,
       std::nullopt},
      {"a host dropping every echo", {{PingKind::Icmp, "10.1.0.3"}}, 100, 5, std::nullopt},
      {"a name that does not resolve, and nothing else", {{PingKind::Icmp, "nowhere.example"}}, 100, 0, std::nullopt},
      {"a name with only an IPv6 address", {{PingKind::Icmp, "v6only.example"}}, 100, 0, std::nullopt},
      {"a UDP address without a port", {{PingKind::Udp, "127.0.0.1"}}, 100, 0, std::nullopt},
      {"an unmeasurable endpoint is skipped",
       {{PingKind::Udp, "nowhere.example:7770"}, {PingKind::Icmp, "10.1.0.1"}},
       0,
       5,
       6},
  };
  auto pc = testing::make_test_machine(sim_network());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows that need answers get the long time-out. The others expect none, so kFast keeps five
    // lost probes to about 1 s for each endpoint instead of 5 s.
    const PingResult r = ping_test(*pc, {row.endpoints, "t", "", ""}, row.loss == 0 ? kPatient : kFast);
    EXPECT_DOUBLE_EQ(r.loss, row.loss);
    EXPECT_EQ(r.samples, row.samples);
    EXPECT_EQ(r.median.has_value(), row.min_median.has_value());
    if (row.min_median && r.median) {
      EXPECT_GE(*r.median, *row.min_median);
    }
  }
}

TEST(PingTest, NoIcmpHandleMeansNothingToMeasure) {
  json machine = sim_network();
  machine["net"]["fail"] = {{"open_icmp", 8}};
  auto pc = testing::make_test_machine(machine);
  // This host answers when the handle opens, so the 0 samples come from the failed open alone: it
  // counts as not measured, not as five lost probes.
  const PingResult r = ping_test(*pc, {{{PingKind::Icmp, "10.1.0.1"}}, "t", "", ""}, kFast);
  EXPECT_EQ(r.samples, 0u);
  EXPECT_DOUBLE_EQ(r.loss, 100);
}

// The router comes first and only when there is a gateway; the other three targets do not depend
// on the connection, so offline they are the whole list.
TEST(PingTargets, TheRouterOnlyWithAGateway) {
  ConnectionInfo connection;
  connection.kind = "ethernet";
  connection.gateway = "192.168.0.1";
  const auto with = ping_targets(connection);
  ASSERT_EQ(with.size(), 4u);
  EXPECT_EQ(with[0].id, "router");
  EXPECT_EQ(with[0].label, "Seu roteador");
  ASSERT_EQ(with[0].endpoints.size(), 1u);
  EXPECT_EQ(with[0].endpoints[0].kind, PingKind::Icmp);
  EXPECT_EQ(with[0].endpoints[0].address, "192.168.0.1");
  EXPECT_EQ(with[1].endpoints[0].kind, PingKind::Udp);
  EXPECT_TRUE(with[1].endpoints[0].address.ends_with(":7770"));

  std::vector<std::string> ids;
  for (const PingTarget& t : ping_targets(offline_connection())) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"saopaulo", "valve", "epic"}));
}

TEST(PingTest, TheDefaultPcAnswersEveryTargetWithItsOwnFigures) {
  auto pc = testing::make_test_machine(testing::machine_file("default.json"));
  // A generous time-out: a loaded machine's late echo must not count as a loss here.
  const auto results = net_ping_test(*pc, {4, 20ms, 1000ms});
  std::vector<std::string> ids;
  for (const PingResult& r : results) ids.push_back(r.id);
  // Fatal on a mismatch, because the comparisons at the end pick the router and São Paulo by
  // position.
  ASSERT_EQ(ids, (std::vector<std::string>{"router", "saopaulo", "valve", "epic"}));
  for (const PingResult& r : results) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(r.samples, 4u);
    // Fatal as well: the medians are dereferenced after the loop.
    ASSERT_TRUE(r.median);
  }
  // The router is next door; São Paulo is a few hundred kilometres away. Load only adds to a
  // figure, so the floor is firm and the router is compared with São Paulo, not with a ceiling.
  EXPECT_GT(*results[1].median, 15.0);
  EXPECT_LT(*results[0].median, *results[1].median);
}

// Results line up with the items by position. The exception does not reach the caller; the failed
// item leaves an empty optional in its place, so 1 and 3 still give 10 and 30 at indexes 0 and 2.
TEST(Workers, AFailedWorkerLeavesOnlyItsOwnRowOut) {
  const std::vector<int> items = {1, 2, 3};
  const auto results = run_workers(items, [](int i) {
    if (i == 2) throw std::runtime_error("falhou");
    return i * 10;
  });
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0], 10);
  EXPECT_FALSE(results[1]);
  EXPECT_EQ(results[2], 30);
}

}  // namespace
}  // namespace quorvel
