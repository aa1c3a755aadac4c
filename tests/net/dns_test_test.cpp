/*
 * Checks the DNS timing test from the bytes of a query up to the list of resolvers it compares.
 * The first tests fix the query format and which datagrams count as its answer; the timing tests
 * then send queries over loopback to a scripted peer and to a real dnsmasq. A timing run asks ten
 * names twice, a warm-up pass and then a measured pass, and failures and the median come from the
 * measured pass. The last tests cover the choice of candidates and a complete run on a simulated
 * PC.
 */
#include "net/dns_test.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "net/dns_message.hpp"
#include "net/loopback_peer.hpp"
#include "support/test_machine.hpp"
#include "support/test_pc.hpp"

// Passed to posix_spawnp so that dnsmasq inherits the environment. It is declared outside the
// namespaces because inside them it would name a different variable.
extern char** environ;

namespace quorvel {
namespace {

using nlohmann::json;
using testing::Bytes;
using testing::LoopbackPeer;
using testing::PeerReply;
using namespace std::chrono_literals;

TEST(DnsQuery, WireFormat) {
  // The header holds the id, the recursion-desired flag (0x01 in the third byte) and a question
  // count of 1. The name follows as labels with their lengths in front, closed by a zero, then
  // type A and class IN, both 1.
  const Bytes expected = {0x46, 0x40, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // header
                          3,    'w',  'w',  'w',  6,    'g',  'o',  'o',  'g',  'l',  'e',  3,
                          'c',  'o',  'm',  0,    0x00, 0x01, 0x00, 0x01};
  EXPECT_EQ(build_dns_query(0x4640, "www.google.com"), expected);
  // A label may have 63 bytes at most, since the two top bits of its length byte mark a
  // compression pointer. The sum is header, two labels with their length bytes, the closing zero,
  // and type and class: 85 bytes.
  EXPECT_EQ(build_dns_query(0x4600, std::string(63, 'a') + ".com")->size(), 12u + 1 + 63 + 1 + 3 + 1 + 4);
  // Empty labels are refused wherever they stand, even the one a trailing dot makes, and so is a
  // label of 64 bytes.
  for (const std::string& bad : std::vector<std::string>{"", "a..b", ".com", "com.", std::string(64, 'a') + ".com"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(build_dns_query(1, bad));
  }
}

// The answer a resolver gives to `query`: the question echoed, one address, the code given.
Bytes answer_to(const Bytes& query, std::uint8_t code) {
  Bytes out = query;
  // Sets the response bit and keeps the rest of the byte, so 0x01 becomes 0x81. The next byte
  // takes recursion available (0x80) and the response code.
  out[2] = static_cast<std::uint8_t>(0x80 | query[2]);
  out[3] = static_cast<std::uint8_t>(0x80 | code);
  out[7] = code == 0 ? 1 : 0;
  // The record's name, 0xC0 0x0C, points back to offset 12, where the question's name starts.
  // After it come type A, class IN, a lifetime of 0x012C = 300 seconds, a length of 4 and the
  // address. It can simply be appended because the query ends with its question.
  if (code == 0) out.insert(out.end(), {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 1, 0x2C, 0, 4, 192, 0, 2, 7});
  return out;
}

TEST(DnsAnswer, OnlyTheResponseToTheQuerySentCounts) {
  const Bytes query = *build_dns_query(0x4641, "www.youtube.com");
  const Bytes good = answer_to(query, 0);
  struct Row {
    const char* name;
    std::function<Bytes()> datagram;
    std::optional<std::uint8_t> code;
  };
  // A response code is handed back even when it reports an error; nullopt means that the datagram
  // is not the answer to this query. Judging the code is left to the caller: the timing test
  // counts 3 as an answer and 2 as a failure.
  const Row rows[] = {
      {"the answer", [&] { return good; }, 0},
      {"no such name", [&] { return answer_to(query, 3); }, 3},
      {"server failure", [&] { return answer_to(query, 2); }, 2},
      {"the name in other letter case",
       [&] {
         Bytes b = good;
         // Offset 12 holds the length 3, so 13 to 15 are the letters of "www". The name becomes
         // "WwW", which DNS treats as equal.
         b[13] = 'W';
         b[15] = 'W';
         return b;
       },
       0},
      {"another id",
       [&] {
         Bytes b = good;
         b[1] ^= 1;
         return b;
       },
       std::nullopt},
      {"the query echoed (QR clear)", [&] { return query; }, std::nullopt},
      {"two bytes", [&] { return Bytes(good.begin(), good.begin() + 2); }, std::nullopt},
      {"a bare header", [&] { return Bytes(good.begin(), good.begin() + 12); }, std::nullopt},
      {"the question cut short", [&] { return Bytes(good.begin(), good.begin() + 20); }, std::nullopt},
      {"another name",
       [&] {
         Bytes b = good;
         b[14] = 'x';
         return b;
       },
       std::nullopt},
      {"another type",
       [&] {
         Bytes b = good;
         // The question ends with two bytes of type and two of class, so size - 3 is the low byte
         // of the type; 28 is AAAA.
         b[query.size() - 3] = 28;
         return b;
       },
       std::nullopt},
      {"no question",
       [&] {
         Bytes b = good;
         b[5] = 0;
         return b;
       },
       std::nullopt},
      {"two questions",
       [&] {
         Bytes b = good;
         b[5] = 2;
         return b;
       },
       std::nullopt},
      {"another opcode",
       [&] {
         Bytes b = good;
         // The opcode sits in bits 0x78 of this byte, so 0x10 turns a standard query into opcode
         // 2.
         b[2] |= 0x10;
         return b;
       },
       std::nullopt},
      {"a compressed question",
       [&] {
         Bytes b(good.begin(), good.begin() + 12);
         // The pointer leads to offset 12, which is the pointer itself. Code that followed it
         // would go round in a circle.
         b.insert(b.end(), {0xC0, 0x0C, 0, 1, 0, 1});
         return b;
       },
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(dns_answer_code(row.datagram(), query), row.code);
  }
}

const DnsTestOptions kFast = [] {
  DnsTestOptions o;
  // Keeps the silent cases short: twenty unanswered queries take about 20 x 80 ms = 1.6 s.
  o.timeout = 80ms;
  return o;
}();

// Times a peer on 127.0.0.1. The port in base is replaced by the peer's own; the other options are
// kept.
DnsResult time_peer(LoopbackPeer& peer, const DnsTestOptions& base = kFast) {
  auto pc = testing::make_test_machine();
  DnsTestOptions options = base;
  options.port = peer.port();
  return dns_timing_test(*pc, {"current", "Atual", {127, 0, 0, 1}}, options);
}

// Ids travel high byte first: 0x46 0x40 reads as 0x4640.
std::uint16_t id_of(const Bytes& d) { return static_cast<std::uint16_t>((d[0] << 8) | d[1]); }

TEST(DnsTiming, ScriptedResolver) {
  struct Row {
    const char* name;
    LoopbackPeer::Script script;
    std::uint32_t failures;
    // The least median the script's delays allow, in milliseconds, or nullopt where no measured
    // query gets a usable answer.
    std::optional<double> min_median;
  };
  const auto replies = [](std::function<std::vector<PeerReply>(const Bytes&)> f) {
    // The script also receives a number, which these rows ignore. f is copied into the lambda
    // because the script runs after this helper has returned.
    return [f](std::size_t, const Bytes& q) { return f(q); };
  };
  const Row rows[] = {
      {"answers 10 ms later", replies([](const Bytes& q) {
         return std::vector<PeerReply>{{10ms, answer_to(q, 0)}};
       }),
       0, 10.0},
      {"a wrong id first", replies([](const Bytes& q) {
         // The stale datagram carries code 2, so accepting it would count as a failure. A median
         // of at least 15 ms shows that the query went on waiting for the real answer.
         Bytes stale = answer_to(q, 2);
         stale[1] ^= 0x20;
         return std::vector<PeerReply>{{0ms, stale}, {15ms, answer_to(q, 0)}};
       }),
       0, 15.0},
      {"a 2-byte datagram first", replies([](const Bytes& q) {
         return std::vector<PeerReply>{{0ms, Bytes(q.begin(), q.begin() + 2)}, {15ms, answer_to(q, 0)}};
       }),
       0, 15.0},
      {"the query echoed first", replies([](const Bytes& q) {
         return std::vector<PeerReply>{{0ms, q}, {15ms, answer_to(q, 0)}};
       }),
       0, 15.0},
      {"server failure", replies([](const Bytes& q) {
         return std::vector<PeerReply>{{0ms, answer_to(q, 2)}};
       }),
       10, std::nullopt},
      {"no such name", replies([](const Bytes& q) {
         return std::vector<PeerReply>{{0ms, answer_to(q, 3)}};
       }),
       0, 0.0},
      {"only echoes of the query", replies([](const Bytes& q) {
         return std::vector<PeerReply>{{0ms, q}};
       }),
       10, std::nullopt},
      {"silence", LoopbackPeer::silent(), 10, std::nullopt},
      {"every warm-up query dropped", replies([](const Bytes& q) {
         // Warm-up ids lie below kDnsMeasuredId, which is how the script tells the passes apart.
         // Losing the whole warm-up adds nothing to the failures.
         return id_of(q) < kDnsMeasuredId ? std::vector<PeerReply>{} : std::vector<PeerReply>{{5ms, answer_to(q, 0)}};
       }),
       0, 5.0},
      {"one measured answer", replies([](const Bytes& q) {
         // Lost queries are left out of the median, so one answer in ten gives 9 failures and a
         // median made of that answer alone.
         return id_of(q) == kDnsMeasuredId + 5 ? std::vector<PeerReply>{{20ms, answer_to(q, 0)}}
                                               : std::vector<PeerReply>{};
       }),
       9, 20.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopbackPeer peer(row.script);
    // Rows that expect an answer wait longer, so a loaded machine's late reply is not a loss.
    DnsTestOptions options = kFast;
    if (row.min_median) options.timeout = 250ms;
    const DnsResult r = time_peer(peer, options);
    EXPECT_EQ(r.failures, row.failures);
    EXPECT_EQ(r.median.has_value(), row.min_median.has_value());
    if (r.median && row.min_median) {
      EXPECT_GE(*r.median, *row.min_median);
      // Matches the 250 ms time-out of these rows; a longer time can't belong to an answer that
      // arrived in time.
      EXPECT_LT(*r.median, 250.0);
    }
  }
}

TEST(DnsTiming, AsksTheTenNamesTwiceWithTheirIds) {
  LoopbackPeer peer([](std::size_t, const Bytes& q) { return std::vector<PeerReply>{{0ms, answer_to(q, 0)}}; });
  const DnsResult r = time_peer(peer);
  // A missing median is written as null, not left out, and the keys keep this order.
  EXPECT_EQ(dump_compact(to_json(DnsResult{"current", "Atual", "127.0.0.1", std::nullopt, 10})),
            R"({"id":"current","label":"Atual","server":"127.0.0.1","median":null,"failures":10})");
  EXPECT_EQ(r.server, "127.0.0.1");
  const auto got = peer.received();
  ASSERT_EQ(got.size(), 20u);
  for (std::size_t k = 0; k < got.size(); ++k) {
    // The second pass repeats the names in the same order: query 13 is name 3 with the id
    // kDnsMeasuredId + 3.
    const std::size_t i = k % 10;
    const auto id = static_cast<std::uint16_t>((k < 10 ? kDnsWarmupId : kDnsMeasuredId) + i);
    EXPECT_EQ(got[k], *build_dns_query(id, kDnsTestNames[i]));
  }
}

TEST(DnsTiming, AFloodOfJunkNeverStretchesAQuery) {
  LoopbackPeer flood([](std::size_t, const Bytes& q) {
    std::vector<PeerReply> out;
    // Junk arrives every 5 ms up to 495 ms, far closer together than the 80 ms time-out. A wait
    // that began again with each datagram would last about 495 + 80 = 575 ms per query, or 11.5 s
    // for twenty.
    for (int k = 0; k < 100; ++k) {
      Bytes junk = answer_to(q, 0);
      junk[0] ^= 0xFF;
      out.push_back({std::chrono::milliseconds(5 * k), junk});
    }
    return out;
  });
  const auto start = std::chrono::steady_clock::now();
  const DnsResult r = time_peer(flood);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.failures, 10u);
  // Twenty time-outs of 80 ms; waits restarted by each datagram would take over 10 s.
  EXPECT_LT(took, 5s);
}

TEST(DnsTiming, AResolverThatCannotBeReached) {
  // Opening the socket fails here, so nothing is sent. The result has the same form as for a
  // silent resolver, ten failures and no median, and callers need no separate error path.
  auto pc = testing::make_test_machine({{"net", {{"fail", {{"open_udp", 10055}}}}}});
  EXPECT_EQ(dns_timing_test(*pc, {"google", "Google", {8, 8, 8, 8}}),
            (DnsResult{"google", "Google", "8.8.8.8", std::nullopt, 10}));
}

// A DNS server nobody here wrote: Debian's dnsmasq on a free loopback port, answering every
// name with one address and "no such name" under naoexiste.test.
class Dnsmasq {
 public:
  explicit Dnsmasq(const std::filesystem::path& dir) : log_(dir / "dnsmasq.log") {
    // /usr/sbin is often not in an ordinary user's PATH, so that location is tried before the
    // search by name.
    const std::string program = std::filesystem::exists("/usr/sbin/dnsmasq") ? "/usr/sbin/dnsmasq" : "dnsmasq";
    port_ = free_port();
    // The empty configuration, --no-resolv and --no-hosts cut the server off from the machine's
    // own DNS setup, so its answers depend on these arguments alone. An --address without an
    // address, as for naoexiste.test, answers "no such name".
    std::vector<std::string> args = {program,
                                     "--keep-in-foreground",
                                     "--conf-file=/dev/null",
                                     "--no-resolv",
                                     "--no-hosts",
                                     "--listen-address=127.0.0.1",
                                     "--bind-interfaces",
                                     "--port=" + std::to_string(port_),
                                     "--address=/#/192.0.2.7",
                                     "--address=/naoexiste.test/",
                                     "--log-queries",
                                     "--log-facility=" + log_.string(),
                                     "--pid-file=" + (dir / "dnsmasq.pid").string()};
    // Started as root, dnsmasq would switch to another user; this keeps it as root.
    if (::geteuid() == 0) args.push_back("--user=root");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Dnsmasq() {
    // The guard matters: kill with a pid of -1 would signal every process this user may signal.
    // Waiting afterwards reaps the child and ensures that it has ended before its port and files
    // are used again.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::string log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Waits until it answers a query, or exits, or thirty seconds have passed. Until dnsmasq has
  // bound its port a probe is refused at once, so the wait is counted in time, not in probes: a
  // loaded machine can take longer to start it than fifty refusals take.
  bool ready(platform::Machine& machine) {
    DnsTestOptions probe;
    probe.port = port_;
    probe.timeout = 100ms;
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < give_up) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // The process has been reaped and its number may be given to another one, so the
        // destructor must not signal it.
        pid_ = -1;
        return false;
      }
      // Fewer than ten failures means that at least one measured query was answered, which is
      // enough to show that the port is bound.
      if (dns_timing_test(machine, {"probe", "", {127, 0, 0, 1}}, probe).failures < 10) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;

  // Binding to port 0 lets the system pick an unused port, which getsockname then reads back. The
  // socket is closed so that dnsmasq can bind the same number.
  static std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }
};

TEST(DnsTiming, ARealResolverReadsTheQueriesAndTheirAnswersAreRecognised) {
  testing::TempDir dir;
  auto pc = testing::make_test_machine();
  // The free port is chosen before dnsmasq binds it, so another test may take it first: a server
  // that exits at once is started again on another port.
  std::optional<Dnsmasq> running;
  for (int attempt = 0; attempt < 3 && !running; ++attempt) {
    running.emplace(dir.path());
    ASSERT_TRUE(running->started()) << "dnsmasq is missing: run scripts/setup";
    // Destroys the server that failed, stopping it if it still runs, before another attempt reuses
    // the log and pid file in the same folder.
    if (!running->ready(*pc)) running.reset();
  }
  ASSERT_TRUE(running) << "dnsmasq never answered";
  Dnsmasq& server = *running;

  DnsTestOptions options;
  options.port = server.port();
  options.names[9] = "www.naoexiste.test";  // "no such name" counts as an answer
  const DnsResult r = dns_timing_test(*pc, {"current", "Atual", {127, 0, 0, 1}}, options);
  EXPECT_EQ(r.failures, 0u) << server.log();
  EXPECT_TRUE(r.median);

  // The server read every name of both passes as an A question.
  const std::string log = server.log();
  for (const std::string_view name : options.names) {
    const std::string line = "query[A] " + std::string(name) + " from 127.0.0.1";
    std::size_t count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    // At least two rather than exactly two, because the probes in ready() ask names of their own
    // and land in the same log.
    EXPECT_GE(count, 2u) << name << "\n" << log;
  }
  EXPECT_NE(log.find("www.naoexiste.test is NXDOMAIN"), std::string::npos) << log;
}

TEST(DnsCandidates, TheCurrentResolverThenThePublicOnes) {
  struct Row {
    const char* name;
    std::vector<std::string> dns;
    std::vector<std::string> expected;  // id:label:server
  };
  const Row rows[] = {
      {"a router",
       {"192.168.0.1"},
       {"current:Atual (do roteador):192.168.0.1", "cloudflare:Cloudflare:1.1.1.1", "google:Google:8.8.8.8",
        "quad9:Quad9:9.9.9.9"}},
      {"Google itself",
       {"8.8.8.8", "8.8.4.4"},
       {"current:Atual:8.8.8.8", "cloudflare:Cloudflare:1.1.1.1", "quad9:Quad9:9.9.9.9"}},
      {"just outside 172.16.0.0/12",
       {"172.15.0.1"},
       {"current:Atual:172.15.0.1", "cloudflare:Cloudflare:1.1.1.1", "google:Google:8.8.8.8", "quad9:Quad9:9.9.9.9"}},
      {"link-local",
       {"169.254.1.1"},
       {"current:Atual:169.254.1.1", "cloudflare:Cloudflare:1.1.1.1", "google:Google:8.8.8.8", "quad9:Quad9:9.9.9.9"}},
      {"10.0.0.0/8",
       {"10.0.0.1"},
       {"current:Atual (do roteador):10.0.0.1", "cloudflare:Cloudflare:1.1.1.1", "google:Google:8.8.8.8",
        "quad9:Quad9:9.9.9.9"}},
      {"the first text that reads as an address",
       {"fe80::1", "192.168.1.1"},
       {"current:Atual (do roteador):192.168.1.1", "cloudflare:Cloudflare:1.1.1.1", "google:Google:8.8.8.8",
        "quad9:Quad9:9.9.9.9"}},
      {"none", {}, {"cloudflare:Cloudflare:1.1.1.1", "google:Google:8.8.8.8", "quad9:Quad9:9.9.9.9"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConnectionInfo connection;
    connection.dns = row.dns;
    std::vector<std::string> got;
    for (const DnsCandidate& c : dns_candidates(connection)) {
      got.push_back(c.id + ":" + c.label + ":" + std::to_string(c.address[0]) + "." + std::to_string(c.address[1]) +
                    "." + std::to_string(c.address[2]) + "." + std::to_string(c.address[3]));
    }
    EXPECT_EQ(got, row.expected);
  }
}

TEST(DnsTiming, TheDefaultPcTimesEveryResolverApart) {
  auto pc = testing::make_test_machine(testing::machine_file("default.json"));
  const auto results = net_dns_test(*pc);
  // Stops the test on any other size, because the checks below index up to results[3].
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].label, "Atual (do roteador)");
  for (const DnsResult& r : results) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(r.failures, 0u);
    // An assertion and not an expectation, since the comparison after the loop reads the medians
    // without checking them.
    ASSERT_TRUE(r.median);
  }
  // Cloudflare answers from next door; Quad9's nearest site is farther.
  EXPECT_LT(*results[1].median, *results[3].median);
}

}  // namespace
}  // namespace quorvel
