#include "account_service.hpp"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "account_crypto.hpp"
#include "release_kit.hpp"
#include "service_core.hpp"
#include "service_os.hpp"

namespace quorvel::account {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPublicKeyPrefix = "sb_publishable_";
// The prefix takes 15 characters, which leaves 31 random ones; open_data_folder derives that count
// from these two constants.
constexpr std::size_t kPublicKeyLength = 46;
constexpr std::string_view kApiVersion = "2024-01-01";

std::string read_text(const fs::path& path) {
  // Binary mode keeps line ends as they are, so write_if_changed compares the exact bytes.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + os::path_text(path));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the file only when its content changes, so a build that depends on it is not redone
// for nothing.
void write_if_changed(const fs::path& path, const std::string& text) {
  // With an error code, a path that cannot be examined counts as absent and is written. A file
  // that exists but cannot be read is replaced too, through the empty catch below.
  std::error_code ec;
  if (fs::exists(path, ec)) {
    try {
      if (read_text(path) == text) return;
    } catch (const std::runtime_error&) {
    }
  }
  // The new text is written beside the target and then renamed over it, so a failed write leaves
  // the old file whole.
  fs::path temp = path;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing brings a late write error, such as a full disk, to light before the old file is
    // replaced.
    if (!out.flush()) throw std::runtime_error("cannot write " + os::path_text(temp));
  }
  // The block above has closed the stream by now; Windows would refuse to rename a file that is
  // still open.
  fs::rename(temp, path);
}

// Only the end is trimmed: "abc\r\n" gives "abc", while a leading space stays and makes a key or
// secret file fail its check.
std::string trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

bool good_public_key(std::string_view key) {
  return key.size() == kPublicKeyLength && key.starts_with(kPublicKeyPrefix) &&
         std::all_of(key.begin(), key.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool allowed_origin(const std::string& origin) {
  // The desktop shell's page, and pages on this machine's loopback (the test servers, a
  // development server), whatever their port.
  static const std::regex kLoopback(R"(http://(127\.0\.0\.1|localhost)(:[0-9]{1,5})?)");
  // regex_match must cover the whole origin, so a longer host name that merely begins with
  // "localhost" is refused, and so is https.
  return origin == "quorvel://app" || std::regex_match(origin, kLoopback);
}

void plain_error(httplib::Response& res, int status, std::string_view message, std::string_view hint = {}) {
  Json body;
  body["message"] = message;
  if (!hint.empty()) body["hint"] = hint;
  send_json(res, status, body);
}

void function_error(httplib::Response& res, int status, std::string_view message) {
  send_json(res, status, Json{{"error", message}});
}

// The account-actions function: {"action": "delete-account"} deletes the caller's account.
void account_actions(Impl& self, const httplib::Request& req, httplib::Response& res) {
  // matches[1] is the name captured by the route's pattern in the constructor.
  if (std::string(req.matches[1]) != self.options.function_name) {
    return send_json(res, 404, Json{{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
  }
  const Identity who = identify(self, req);
  // identify fills in the caller only together with TokenProblem::none, so who.caller may be
  // dereferenced after this test.
  if (who.problem != TokenProblem::none) return function_error(res, 401, "Sua sessão expirou. Entre de novo.");
  const auto body = json_body(req);
  // A body that is no JSON, one that is no object, and an "action" that is missing or not a text
  // all end in the same 400, before anything is deleted.
  const auto action = body && body->is_object() ? text_member(*body, "action") : std::nullopt;
  if (!action) return function_error(res, 400, "Pedido inválido.");
  if (*action != "delete-account") return function_error(res, 400, "Ação desconhecida.");
  delete_account(self, who.caller->user_id);
  // The e-mail was read by identify, so it can still be logged after its row is gone.
  self.log_line("account deleted: " + who.caller->email);
  send_json(res, 200, Json{{"ok", true}});
}

void storage(Impl& self, const httplib::Request& req, httplib::Response& res) {
  if (!release::serve_release_file(self.data.releases, req.path, res) || res.status == 404) {
    send_json(res, 404, Json{{"statusCode", "404"}, {"error", "not_found"}, {"message", "Object not found"}});
  }
}

// CORS, the public client key and the auth API's version header, before any route.
httplib::Server::HandlerResponse before_routes(Impl& self, const httplib::Request& req, httplib::Response& res) {
  using HR = httplib::Server::HandlerResponse;
  const std::string origin = req.get_header_value("Origin");
  // Programs other than browsers usually send no Origin; they skip this check but still need the
  // public key below.
  if (!origin.empty()) {
    if (!allowed_origin(origin)) {
      plain_error(res, 403, "Origin not allowed");
      return HR::Handled;
    }
    res.set_header("Access-Control-Allow-Origin", origin);
    // The answer names the asking origin instead of "*", so a cache must not hand one origin's
    // copy to another.
    res.set_header("Vary", "Origin");
    res.set_header("Access-Control-Expose-Headers", "X-Supabase-Api-Version, Content-Range, X-Relay-Error");
  }
  // A preflight is answered before the key check because browsers send it without the `apikey`
  // header; asking for the key would block every cross-origin call.
  if (req.method == "OPTIONS") {
    res.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    const std::string asked = req.get_header_value("Access-Control-Request-Headers");
    res.set_header("Access-Control-Allow-Headers",
                   asked.empty() ? "authorization, apikey, content-type, x-client-info, x-supabase-api-version, "
                                   "content-profile, accept-profile, prefer, x-region"
                                 : asked);
    res.set_header("Access-Control-Max-Age", "600");
    res.status = 204;
    return HR::Handled;
  }
  const std::string_view path = req.path;
  // Set before the key check, so that refusals on the auth paths carry the version as well.
  if (path.starts_with("/auth/v1/")) res.set_header("X-Supabase-Api-Version", std::string(kApiVersion));
  // The storage path is not in this list: release files are served without a key.
  if (path.starts_with("/auth/v1/") || path.starts_with("/rest/v1/") || path.starts_with("/functions/v1/")) {
    const std::string key = req.get_header_value("apikey");
    if (key.empty()) {
      plain_error(res, 401, "No API key found in request", "No `apikey` request header or url param was found.");
      return HR::Handled;
    }
    if (!same_secret(key, self.data.public_key)) {
      plain_error(res, 401, "Invalid API key", "Double check your Supabase `anon` or `service_role` API key.");
      return HR::Handled;
    }
  }
  // Unhandled lets httplib go on to the matching route; Handled, as above, ends the request here.
  return HR::Unhandled;
}

void write_deploy_file(Impl& self) {
  if (self.options.deploy_template.empty()) return;
  const release::UpdateKey key = release::open_update_key(self.data.update_key);
  // The template is the starting point: only the members assigned below are replaced, and the rest
  // of it passes into the deploy file unchanged.
  auto deploy = Json::parse(read_text(self.options.deploy_template));
  deploy["about"] =
      "Development deployment written by quorvel-account-service: the account service (its public "
      "client key) and the release mirror are the local service at " +
      self.origin + ", whose data folder is " + os::path_text(self.data.dir) +
      "; the update key is the one in its update-key folder. Never use it for a release.";
  deploy["accountService"]["origin"] = self.origin;
  deploy["accountService"]["publicKey"] = self.data.public_key;
  deploy["accountService"]["accountFunction"] = self.options.function_name;
  deploy["releaseMirrorOrigin"] = self.origin;
  deploy["updaterPublicKey"] = key.public_base64;
  write_if_changed(self.data.deploy_file, deploy.dump(2) + "\n");
}

void publish_development_release(Impl& self) {
  if (!self.options.release_version) return;
  std::error_code ec;
  // An existing manifest is kept across restarts unless `republish` is set. If the folder cannot
  // be examined, the release is published.
  if (!self.options.republish && fs::exists(self.data.releases / std::string(release::kManifestName), ec)) return;
  const std::string& version = *self.options.release_version;
  (void)release::publish_release(self.data.releases, release::open_update_key(self.data.update_key), version,
                                 release::stand_in_installer(version),
                                 self.origin + std::string(release::kReleasesPath),
                                 "Versão de desenvolvimento servida pelo serviço de contas local.");
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------------------

std::chrono::system_clock::time_point Impl::now() const {
  // A clock given in the options replaces the system's, and through now_seconds and now_text it
  // also governs token expiry and time texts.
  return options.clock ? options.clock() : std::chrono::system_clock::now();
}

std::int64_t Impl::now_seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
}

std::string Impl::now_text() const { return iso_time(now()); }

void Impl::log_line(std::string_view line) {
  if (options.log == nullptr) return;
  // Requests are handled on several threads; the lock keeps their lines from mixing.
  std::lock_guard lock(log_mutex);
  *options.log << "quorvel-account-service: " << line << std::endl;
}

std::string iso_time(std::chrono::system_clock::time_point when, bool table_form) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(when.time_since_epoch());
  // Rounds down, not towards zero, so the time of day is never negative: one microsecond before
  // 1970 falls on the previous day at 23:59:59.999999.
  const auto day = floor<days>(micros);
  const year_month_day date{sys_days(day)};
  const hh_mm_ss<microseconds> time{micros - day};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<long long>(time.subseconds().count()));
  return std::string(text) + (table_form ? "+00:00" : "Z");
}

std::string table_time(std::string_view auth_time) {
  std::string out(auth_time);
  // Turns iso_time's "Z" form into its table form. A text that does not end in "Z" comes back
  // unchanged, so converting twice does no harm.
  if (out.ends_with('Z')) out.replace(out.size() - 1, 1, "+00:00");
  return out;
}

void send_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(dump_compact(body), "application/json; charset=utf-8");
}

void send_json(httplib::Response& res, int status, const SortedJson& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void auth_error(httplib::Response& res, int status, std::string_view code, std::string_view message) {
  Json body;
  body["code"] = code;
  // The code goes out under both names, so a client may read either.
  body["error_code"] = code;
  body["message"] = message;
  send_json(res, status, body);
}

// Text that parse_strict rejects and a document that read_any throws on both become "no body", so
// callers need a single test.
std::optional<SortedJson> json_body(const httplib::Request& req) {
  auto doc = parse_strict(req.body);
  if (!doc) return std::nullopt;
  try {
    return read_any(*doc);
  } catch (const JsonInvalid&) {
    return std::nullopt;
  }
}

std::optional<std::string> text_member(const SortedJson& body, std::string_view key) {
  const auto it = body.find(std::string(key));
  // find on a value that is no object also answers end(), so any JSON value may be passed in.
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Checks from cheap to costly: the header's form, the public key, the signature and expiry, the
// claims, and last the database. A caller is set only when all of them pass.
Identity identify(Impl& self, const httplib::Request& req) {
  Identity who;
  const std::string header = req.get_header_value("Authorization");
  if (header.empty()) return who;
  // "Bearer " has seven characters, and only these two spellings of it are accepted.
  if (header.size() < 7 || (header.compare(0, 7, "Bearer ") != 0 && header.compare(0, 7, "bearer ") != 0)) {
    who.problem = TokenProblem::malformed;
    return who;
  }
  const std::string token = header.substr(7);
  // A client that is not signed in may send the public key as its bearer token; that gives the
  // same result as sending no header at all.
  if (same_secret(token, self.data.public_key)) return who;
  const JwtCheck check = verify_jwt(token, self.data.signing_secret, self.now_seconds());
  if (!check.claims) {
    // A bad signature is reported as malformed; only expiry stays distinct.
    who.problem = check.problem == JwtProblem::expired ? TokenProblem::expired : TokenProblem::malformed;
    return who;
  }
  const SortedJson& claims = *check.claims;
  const auto sub = text_member(claims, "sub");
  const auto session = text_member(claims, "session_id");
  // A missing role is an empty optional, which never equals the text, so it is refused like a
  // wrong one.
  if (!sub || !session || text_member(claims, "role") != "authenticated") {
    who.problem = TokenProblem::malformed;
    return who;
  }
  // Declared before the statements, so it is released after they are finalised and covers all
  // their use of the connection.
  std::lock_guard lock(self.db_mutex);
  // A valid signature is not enough: the session's row must still exist and belong to the same
  // user. Deleting the session therefore ends its access tokens before their "exp".
  auto q = self.db->prepare(
      "SELECT u.email FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.id = ? AND s.user_id = ?");
  q.bind_all({*session, *sub});
  if (!q.step()) {
    who.problem = TokenProblem::session_ended;
    auto user = self.db->prepare("SELECT 1 FROM users WHERE id = ?");
    user.bind(1, *sub);
    // Tells a deleted account from one that still exists but whose session has ended.
    who.user_gone = !user.step();
    return who;
  }
  who.caller = Caller{*sub, *session, q.text(0)};
  who.problem = TokenProblem::none;
  return who;
}

void delete_account(Impl& self, const std::string& user_id) {
  std::lock_guard lock(self.db_mutex);
  // The profile, the reports, the sessions with their refresh tokens and the pending codes go
  // with the account (foreign keys, ON DELETE CASCADE).
  self.db->prepare("DELETE FROM users WHERE id = ?").bind(1, user_id).run();
}

// ---- The data folder ---------------------------------------------------------------------

DataFolder open_data_folder(const fs::path& dir, std::string_view public_key) {
  // Comes first because the secret and the key below may be drawn from libsodium's random source.
  init_crypto();
  DataFolder data;
  // Made absolute so that the paths derived from it survive a change of the working directory.
  data.dir = fs::absolute(dir);
  // A folder made here is its owner's only; one that exists keeps its permissions (it may be
  // shared, such as /tmp), and the files that matter are owner-only themselves.
  os::make_private_folder(data.dir);
  data.database = data.dir / "accounts.sqlite3";
  data.outbox = data.dir / "outbox.jsonl";
  data.releases = data.dir / "releases";
  data.update_key = data.dir / "update-key";
  data.deploy_file = data.dir / "quorvel.json";
  fs::create_directories(data.releases);
  // Password hashes and e-mail addresses: owner-only, like the journal files SQLite makes beside
  // the database with its mode.
  (void)os::create_private_file(data.database, "");

  // The secret that signs every access token: made here at the first start, and from then on
  // read from this file only.
  const fs::path secret_file = data.dir / "signing-secret";
  (void)os::create_private_file(secret_file, to_hex(random_bytes(32)) + "\n");
  const std::string secret_hex = trimmed(read_text(secret_file));
  data.signing_secret.resize(32);
  std::size_t length = 0;
  // 32 bytes are 64 hex digits. A damaged file stops the start and is not replaced, since a new
  // secret would make every token signed so far invalid.
  if (secret_hex.size() != 64 ||
      sodium_hex2bin(reinterpret_cast<unsigned char*>(data.signing_secret.data()), data.signing_secret.size(),
                     secret_hex.data(), secret_hex.size(), nullptr, &length, nullptr) != 0 ||
      length != 32) {
    throw std::runtime_error(os::path_text(secret_file) + " is not a signing secret (64 hexadecimal digits)");
  }

  // The public client key: public by design (the interface's bundle carries it).
  // A build's own key takes the file's place: the interface built with it calls with no other.
  const fs::path key_file = data.dir / "public-key";
  if (!public_key.empty()) {
    if (!good_public_key(public_key)) throw std::runtime_error("the build's public client key is not one");
    if (!fs::exists(key_file) || trimmed(read_text(key_file)) != public_key) {
      write_if_changed(key_file, std::string(public_key) + "\n");
    }
  } else if (!fs::exists(key_file)) {
    // Drawn only when there is neither a build key nor a file, so later starts keep the same key
    // and existing clients go on working.
    const std::string key = std::string(kPublicKeyPrefix) + random_alnum(kPublicKeyLength - kPublicKeyPrefix.size());
    write_if_changed(key_file, key + "\n");
  }
  data.public_key = trimmed(read_text(key_file));
  // The file is read back and checked wherever the key came from, so one damaged by hand stops the
  // start.
  if (!good_public_key(data.public_key)) {
    throw std::runtime_error(os::path_text(key_file) + " is not a public client key");
  }
  return data;
}

// ---- The service -------------------------------------------------------------------------

AccountService::AccountService(Options options) : impl_(std::make_unique<Impl>()) {
  // The handlers and the thread keep this reference. Impl lives on the heap, so its address stays
  // the same for the service's whole life.
  Impl& self = *impl_;
  self.options = std::move(options);
  self.data = open_data_folder(self.options.data_dir, self.options.public_key);
  // Opened only after open_data_folder, which creates the file owner-only; SQLite creating it
  // would use its own default mode.
  self.db = std::make_unique<Database>(self.data.database);
  // A hash of 16 random bytes that are not kept, made with the same limits as a real password's.
  self.dummy_password_hash = hash_password(random_bytes(16));

  self.server.set_tcp_nodelay(true);
  // A taken port is refused, never shared with the program that holds it.
  self.server.set_socket_options(os::exclusive_port);
  self.server.set_keep_alive_max_count(1000);
  // 1 << 20 is 1,048,576 bytes; httplib answers a larger body with 413.
  self.server.set_payload_max_length(1 << 20);
  self.server.set_pre_routing_handler(
      [&self](const httplib::Request& req, httplib::Response& res) { return before_routes(self, req, res); });
  self.server.set_exception_handler([&self](const httplib::Request& req, httplib::Response& res, std::exception_ptr e) {
    std::string what = "unknown";
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
    // The cause goes to the log only; the client gets a fixed text.
    self.log_line("internal error on " + req.method + " " + req.path + ": " + what);
    plain_error(res, 500, "Internal error");
  });
  self.server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // httplib also calls this for errors that a handler has answered itself; the test for an empty
    // body keeps those answers, such as storage's 404.
    if (res.body.empty() && res.status == 404) plain_error(res, 404, "no Route matched with those values");
  });
  register_auth_routes(self);
  register_rest_routes(self);
  self.server.Post("/functions/v1/([A-Za-z0-9_-]+)",
                   [&self](const httplib::Request& req, httplib::Response& res) { account_actions(self, req, res); });
  self.server.Get("/storage/v1/.*",
                  [&self](const httplib::Request& req, httplib::Response& res) { storage(self, req, res); });

  // Port 0 lets the system choose a free port, and bind_to_any_port answers the one chosen or a
  // negative number.
  if (self.options.port == 0) {
    self.port = self.server.bind_to_any_port("127.0.0.1");
  } else if (self.server.bind_to_port("127.0.0.1", self.options.port)) {
    self.port = self.options.port;
  } else {
    self.port = -1;
  }
  if (self.port <= 0) {
    throw std::runtime_error("the account service cannot listen on 127.0.0.1:" + std::to_string(self.options.port));
  }
  self.origin = "http://127.0.0.1:" + std::to_string(self.port);
  // Done between binding and listening: the port is already held, and the deploy file and release
  // are in place before the first request is served.
  write_deploy_file(self);
  publish_development_release(self);

  self.thread = std::thread([&self] {
    self.server.listen_after_bind();
    // Set even when listening fails at once, so the wait below ends in that case too.
    self.ended = true;
  });
  // Running before it is handed out, so a stop can never come before the loop it must end.
  while (!self.server.is_running() && !self.ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The thread uses Impl, so it is joined before Impl is destroyed; destroying a thread that is
// still joinable would end the program.
AccountService::~AccountService() { stop(); }

int AccountService::port() const { return impl_->port; }
std::string AccountService::origin() const { return impl_->origin; }
const DataFolder& AccountService::data() const { return impl_->data; }

void AccountService::stop() {
  // Stopping makes listen_after_bind return; joining first would wait forever. The joinable test
  // lets the destructor follow an explicit stop().
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace quorvel::account
