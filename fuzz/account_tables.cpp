// The local account service's table routes, over HTTP on loopback against its real SQLite
// database: one service per process with two confirmed accounts, Ana and Bia, each with a
// profile and Bia with a problem report. Every input is one request to /rest/v1/... with the
// fuzzer's path and query, Prefer and Accept headers and body, sent as Ana, with the public
// client key or with a token of the fuzzer's own. Whatever it is: the service answers (no 500,
// no dropped connection), nothing of Bia's that the request did not itself carry is in the
// answer, and Bia's rows, as Bia reads them, are as they were.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include <httplib.h>

#include "account_service.hpp"
#include "common/json.hpp"
#include "fuzz_input.hpp"

namespace {

using quorvel::Json;
using quorvel::SortedJson;
namespace fs = std::filesystem;

struct Account {
  std::string id;
  std::string token;
};

class Service {
 public:
  Service() {
    std::random_device random;
    marker_ = std::to_string(random()) + std::to_string(random());
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir_ = base / ("quorvel-fuzz-accounts-" + std::to_string(::getpid()) + "-" + marker_);
    quorvel::account::Options options;
    options.data_dir = dir_;
    // Time stands still: tokens stay good and the hourly report limit stays reached.
    options.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'792'000'000)); };
    options.email_interval = std::chrono::seconds(0);
    service_ = std::make_unique<quorvel::account::AccountService>(options);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", service_->port());
    // A connection per request: a request the HTTP layer refuses part-way (a malformed request
    // line with a body left unread) must not leave bytes for the next one to be read from.
    client_->set_keep_alive(false);
    client_->set_tcp_nodelay(true);
    ana_ = sign_up("ana-" + marker_ + "@example.com", "Ana " + marker_);
    bia_ = sign_up("bia-" + marker_ + "@example.com", "Bia " + marker_);
    const auto report = call("POST", "/rest/v1/problem_reports", bia_.token,
                             {{"Content-Type", "application/json"}},
                             quorvel::dump_compact(Json{{"category", "bug"},
                                                        {"message", "Relato da Bia " + marker_},
                                                        {"app_version", "0.9.1"}}));
    if (!report || report->status != 201) std::abort();
    bia_rows_ = bia_rows();
  }
  ~Service() {
    client_.reset();
    service_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  httplib::Result call(const std::string& method, const std::string& path, const std::string& token,
                       httplib::Headers headers = {}, const std::string& body = {}) {
    headers.emplace("apikey", service_->data().public_key);
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    const std::string type = "application/json";
    if (method == "GET") return client_->Get(path, headers);
    if (method == "POST") return client_->Post(path, headers, body, type);
    if (method == "PATCH") return client_->Patch(path, headers, body, type);
    if (method == "PUT") return client_->Put(path, headers, body, type);
    return client_->Delete(path, headers, body, type);
  }

  // Bia's rows as she reads them.
  std::string bia_rows() {
    std::string out;
    for (const char* table : {"/rest/v1/profiles?select=*", "/rest/v1/problem_reports?select=*"}) {
      const auto r = call("GET", table, bia_.token);
      if (!r || r->status != 200) std::abort();
      out += r->body + "\n";
    }
    return out;
  }

  const std::string& marker() const { return marker_; }
  const Account& ana() const { return ana_; }
  const Account& bia() const { return bia_; }
  const std::string& public_key() const { return service_->data().public_key; }
  const std::string& bia_rows_at_start() const { return bia_rows_; }

 private:
  fs::path dir_;
  std::string marker_;
  std::unique_ptr<quorvel::account::AccountService> service_;
  std::unique_ptr<httplib::Client> client_;
  Account ana_;
  Account bia_;
  std::string bia_rows_;

  Account sign_up(const std::string& email, const std::string& name) {
    const Json signup{{"email", email}, {"password", "senha-" + marker_}, {"data", {{"name", name}}}};
    const auto made = call("POST", "/auth/v1/signup", "", {}, quorvel::dump_compact(signup));
    if (!made || made->status != 200) std::abort();
    std::string code;
    std::ifstream outbox(service_->data().outbox);
    for (std::string line; std::getline(outbox, line);) {
      const auto mail = SortedJson::parse(line, nullptr, false);
      if (mail.is_object() && mail.value("to", "") == email) code = mail.value("code", "");
    }
    const Json verify{{"email", email}, {"token", code}, {"type", "email"}};
    const auto session = call("POST", "/auth/v1/verify", "", {}, quorvel::dump_compact(verify));
    if (!session || session->status != 200) std::abort();
    const auto body = SortedJson::parse(session->body);
    return {body["user"]["id"], body["access_token"]};
  }
};

Service& service() {
  static Service s;
  return s;
}

// A request target the HTTP client can send: bytes outside printable ASCII, and "#", escaped.
std::string target_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7f || c == '#') {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// A header value: no line breaks, no NUL.
std::string header_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quorvel::fuzz::require;
  Service& s = service();
  quorvel::fuzz::FuzzInput in(data, size);
  const std::uint8_t choice = in.byte();
  static const char* const kMethods[] = {"GET", "POST", "PATCH", "DELETE", "PUT"};
  const std::string method = kMethods[choice % 5];
  const std::uint8_t who = (choice >> 4) % 4;
  const std::string path = "/rest/v1/" + target_text(in.text());
  const std::string prefer = header_text(in.text());
  const std::string accept = header_text(in.text());
  const std::string fuzzer_token = header_text(in.text());
  const std::string body(in.rest());

  const std::string token = who <= 1 ? s.ana().token : who == 2 ? s.public_key() : fuzzer_token;
  httplib::Headers headers;
  if (!prefer.empty()) headers.emplace("Prefer", prefer);
  if (!accept.empty()) headers.emplace("Accept", accept);
  const auto answer = s.call(method, path, token, headers, body);
  require(static_cast<bool>(answer), "the service answers every request");
  require(answer->status < 500, "no request makes the service fail");
  // The fuzzer learns Bia's texts from the comparisons made here, and the service quotes what
  // a request names (an unknown column, a filter it cannot read): only what the request did not
  // carry, in any of the forms the service decodes, counts as shown.
  const auto body_json = SortedJson::parse(body, nullptr, false);
  const std::string said = path + "\n" + httplib::detail::decode_url(path, false) + "\n" +
                           httplib::detail::decode_url(path, true) + "\n" + prefer + "\n" + accept + "\n" +
                           fuzzer_token + "\n" + body + "\n" +
                           (body_json.is_discarded() ? std::string() : body_json.dump(-1, ' ', false,
                                                                                      SortedJson::error_handler_t::replace));
  for (const std::string& secret : {s.bia().id, "Bia " + s.marker(), "bia-" + s.marker(), "Relato da Bia " + s.marker()}) {
    if (said.find(secret) != std::string::npos) continue;
    require(answer->body.find(secret) == std::string::npos, "nothing of another user's is shown");
  }
  require(s.bia_rows() == s.bia_rows_at_start(), "another user's rows never change");
  return 0;
}
