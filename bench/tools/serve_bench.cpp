// quorvel-dev serve answering a page: the time of one call on a keep-alive connection, as the
// browser tests make them, 1,000 calls per case on one connection, with the median (p50), p90 and
// p99 in milliseconds as counters. The server is the real program on a fresh simulated PC; the
// client is a plain socket that, like a browser, acknowledges what it receives late, so an
// answer the server sends in two pieces with Nagle's algorithm on waits for that acknowledgement
// (about 40 ms) and shows up here.
//
//   build/bench/tools/bench_dev_serve [--benchmark_filter=...]
//
// QUORVEL_DEV names another build of quorvel-dev to measure in its place.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// quorvel-dev serve on a fresh simulated PC, for the life of the benchmark program.
class Server {
 public:
  Server() {
    const char* program = std::getenv("QUORVEL_DEV");
    if (program == nullptr || *program == '\0') program = QUORVEL_DEV_PROGRAM;
    std::random_device rd;
    home_ = fs::temp_directory_path() / ("quorvel-bench-serve-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(home_);

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      setenv("QUORVEL_SIM_HOME", (home_ / "pc").c_str(), 1);
      unsetenv("QUORVEL_SIM_MACHINE");
      execl(program, program, "serve", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // The first line: "Quorvel (quorvel-dev serve) em http://127.0.0.1:PORT/?quorvel-bridge-token=TOKEN".
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?quorvel-bridge-token=([0-9a-f]+))"))) {
      throw std::runtime_error(std::string("quorvel-dev serve printed no address: ") + program);
    }
    port_ = std::stoi(m[1]);
    token_ = m[2];
  }
  ~Server() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  int port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  fs::path home_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
};

Server& server() {
  static Server s;
  return s;
}

// One keep-alive connection to the server.
class Connection {
 public:
  explicit Connection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("connect");
    }
  }
  ~Connection() { close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends the request and reads the whole answer (headers and a Content-Length body); answers
  // the status code, none when the connection broke.
  std::optional<int> exchange(const std::string& request) {
    if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return std::nullopt;
    std::string response;
    char buffer[65536];
    while (true) {
      const std::size_t head_end = response.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const std::size_t at = response.find("Content-Length: ");
        const std::size_t body = at == std::string::npos || at > head_end ? 0 : std::stoul(response.substr(at + 16));
        if (response.size() >= head_end + 4 + body) {
          if (response.find("Connection: close") < head_end) return std::nullopt;  // no keep-alive
          return std::stoi(response.substr(9, 3));
        }
      }
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      response.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
};

double percentile(std::vector<double> ms, double p) {
  std::sort(ms.begin(), ms.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(ms.size() - 1) + 0.5);
  return ms[at];
}

// `make` gives the request text for the server; the answer must carry `status`.
template <typename Make>
void calls_on_one_connection(benchmark::State& state, Make make, int status) {
  Server& s = server();
  const std::string request = make(s);
  Connection connection(s.port());
  std::vector<double> ms;
  ms.reserve(1000);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto got = connection.exchange(request);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (got != status) {
      state.SkipWithError("unexpected answer or closed connection");
      break;
    }
    state.SetIterationTime(took.count());
    ms.push_back(took.count() * 1000);
  }
  if (ms.empty()) return;
  state.counters["p50_ms"] = percentile(ms, 0.50);
  state.counters["p90_ms"] = percentile(ms, 0.90);
  state.counters["p99_ms"] = percentile(ms, 0.99);
}

std::string host(const Server& s) { return "127.0.0.1:" + std::to_string(s.port()); }

// The page itself: GET / (index.html with its content policy).
void BM_GetIndex(benchmark::State& state) {
  calls_on_one_connection(
      state, [](const Server& s) { return "GET / HTTP/1.1\r\nHost: " + host(s) + "\r\n\r\n"; }, 200);
}

// A bridge call that runs nothing on the PC: the carrier's own cost.
void BM_BridgeRequest(benchmark::State& state) {
  calls_on_one_connection(
      state,
      [](const Server& s) {
        const std::string body = R"({"kind":"app","op":"version"})";
        return "POST /bridge/request HTTP/1.1\r\nHost: " + host(s) + "\r\nOrigin: http://" + host(s) +
               "\r\nX-Quorvel-Token: " + s.token() + "\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
      },
      200);
}

// For comparison: an answer of headers only (no body, so one write), a call without the token.
void BM_RefusedWithoutToken(benchmark::State& state) {
  calls_on_one_connection(
      state,
      [](const Server& s) {
        const std::string body = R"({"kind":"app","op":"version"})";
        return "POST /bridge/request HTTP/1.1\r\nHost: " + host(s) + "\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
      },
      401);
}

BENCHMARK(BM_GetIndex)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeRequest)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefusedWithoutToken)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
