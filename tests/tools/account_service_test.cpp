// The local account service over HTTP, on a clock the test moves: row rules, token expiry and
// refresh rotation, e-mail codes and the outbox, the report rule, account deletion, and where
// its secrets live. The client library's own requests are checked in
// ui/tests/account/client-contract.test.mjs.

#include "account_service.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "account_crypto.hpp"
#include "account_db.hpp"
#include "common/json.hpp"
#include "release_kit.hpp"
#include "support/test_machine.hpp"

namespace quorvel::account {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Opened in binary so bytes come back unchanged, which the secret and key comparisons need. A file
// that cannot be opened reads as an empty text, with no error raised here.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What came back from one call. A status of 0 means no HTTP answer arrived at all; the body is
// null for an empty response and a discarded JSON value for one that is not JSON.
struct Answer {
  int status = 0;
  SortedJson body;
  httplib::Headers headers;
};

// A service on a clock that only the test moves, and the calls a client makes.
class Service {
 public:
  // The clock must be in the options before the service is built, and the client comes last
  // because it needs the service's port. The clock reads this object's own now_, so the object has
  // to stay where it was made. A given dir replaces the temporary one, which lets two services run
  // in turn on the same data.
  explicit Service(Options extra = {}, fs::path dir = {}) : options_(std::move(extra)) {
    options_.data_dir = dir.empty() ? dir_.path() / "data" : dir;
    options_.clock = [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(now_.load())); };
    service_ = std::make_unique<AccountService>(options_);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", service_->port());
  }

  // Expiry, mail intervals and hourly limits are all tested by moving this clock, so no test
  // sleeps. Time stands still between calls unless a test advances it.
  void advance(std::chrono::seconds by) { now_ += by.count(); }
  const DataFolder& data() const { return service_->data(); }
  AccountService& service() { return *service_; }

  // Sends one request and waits for its answer. GET and DELETE ignore the body, and a method that
  // is none of the five named ones goes out as OPTIONS.
  Answer call(const std::string& method, const std::string& path, const std::optional<Json>& body = std::nullopt,
              const std::string& token = "", httplib::Headers headers = {}) {
    // The headers are a multimap, so adding a second apikey would send both; one given by the
    // caller is kept instead.
    if (!headers.contains("apikey")) headers.emplace("apikey", data().public_key);
    // An empty token sends the public key as the bearer, which is how the tests make a call
    // without a session.
    headers.emplace("Authorization", "Bearer " + (token.empty() ? data().public_key : token));
    const std::string text = body ? dump_compact(*body) : "";
    httplib::Result r = method == "GET"      ? client_->Get(path, headers)
                        : method == "POST"   ? client_->Post(path, headers, text, "application/json")
                        : method == "PATCH"  ? client_->Patch(path, headers, text, "application/json")
                        : method == "PUT"    ? client_->Put(path, headers, text, "application/json")
                        : method == "DELETE" ? client_->Delete(path, headers)
                                             : client_->Options(path, headers);
    // Only a failed connection counts as a failure here. Statuses such as 401 or 404 are ordinary
    // answers that the tests check themselves.
    EXPECT_TRUE(r) << method << " " << path;
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.headers = r->headers;
    // The last argument turns parse exceptions off, so a body that is not JSON fails in the test's
    // own comparison and does not throw from this helper.
    a.body = r->body.empty() ? SortedJson() : SortedJson::parse(r->body, nullptr, false);
    return a;
  }

  // Every e-mail of the outbox, oldest first.
  std::vector<SortedJson> mails() {
    // Each line of the outbox is one JSON object. An outbox that does not exist yet gives an empty
    // list, while a malformed line throws.
    std::vector<SortedJson> out;
    std::istringstream lines(read_file(data().outbox));
    for (std::string line; std::getline(lines, line);) out.push_back(SortedJson::parse(line));
    return out;
  }
  // Later matches overwrite earlier ones, so after a resend the newest code wins; with no match
  // the result is empty. The address is compared exactly, so pass it in lower case, as the outbox
  // holds it.
  std::string last_code(const std::string& email, const std::string& kind = "signup") {
    std::string code;
    for (const SortedJson& m : mails()) {
      if (m["to"] == email && m["kind"] == kind) code = m["code"];
    }
    return code;
  }

  struct Session {
    std::string user_id;
    std::string access_token;
    std::string refresh_token;
  };

  // A confirmed, signed-in account.
  Session sign_up(const std::string& email, const std::string& name = "Teste",
                  const std::string& password = "senha1234") {
    // Signing up only sends a code by e-mail. The session comes from the verify call, which has to
    // follow because it reads that code from the outbox.
    const Answer made =
        call("POST", "/auth/v1/signup", Json{{"email", email}, {"password", password}, {"data", {{"name", name}}}});
    EXPECT_EQ(made.status, 200) << made.body.dump();
    const Answer s =
        call("POST", "/auth/v1/verify", Json{{"email", email}, {"token", last_code(email)}, {"type", "email"}});
    EXPECT_EQ(s.status, 200) << s.body.dump();
    return session_of(s);
  }
  // The verify and refresh answers share this shape, so both go through here. It needs an answer
  // that carries the user and both tokens, not a refusal.
  static Session session_of(const Answer& a) {
    return {a.body["user"]["id"], a.body["access_token"], a.body["refresh_token"]};
  }

  // Rows of a table in the database itself, whoever owns them.
  int count(const std::string& sql_table, const std::string& user_column, const std::string& user_id) {
    // A second connection straight to the database file goes past the row rules, so a row that the
    // API merely hides would still be counted.
    Database db(data().database);
    // Table and column names cannot be bound as SQL parameters, so they are joined into the text
    // and must be literals from the tests; the user's id is bound.
    auto q = db.prepare("SELECT count(*) FROM " + sql_table + " WHERE " + user_column + " = ?");
    q.bind(1, user_id);
    // count(*) gives one row even when nothing matches, so a single step is enough and column 0
    // holds the number.
    q.step();
    return static_cast<int>(q.integer(0));
  }

 private:
  // Members are destroyed in reverse order: first the client, then the service, then the clock
  // value it reads, and the folder last, once nothing uses its files.
  testing::TempDir dir_;
  Options options_;
  // Atomic because the service reads it while answering, on another thread than the test that
  // advances it.
  std::atomic<std::int64_t> now_{1'792'000'000};  // October 2026
  std::unique_ptr<AccountService> service_;
  std::unique_ptr<httplib::Client> client_;
};

// The defaults make a report that the service accepts, so a test changes one field and knows that
// field caused the refusal. There is no user_id: the service fills it in from the token.
Json report(std::string message = "O jogo fecha sozinho ao abrir.", std::string category = "bug") {
  return Json{
      {"category", category}, {"message", message}, {"app_version", "0.9.1"}, {"system", nullptr}, {"logs", nullptr}};
}

TEST(AccountService, ATokenSeesAndChangesOnlyItsOwnRows) {
  Service s;
  const auto ana = s.sign_up("ana@example.com", "Ana");
  const auto bia = s.sign_up("bia@example.com", "Bia");
  // Bia's report gives the unfiltered read below something to hide; without it, an empty list
  // would prove nothing.
  ASSERT_EQ(s.call("POST", "/rest/v1/problem_reports", report(), bia.access_token).status, 201);

  // Reading: another user's row, by id or unfiltered, is not there.
  Answer other = s.call("GET", "/rest/v1/profiles?select=*&id=eq." + bia.user_id, std::nullopt, ana.access_token);
  // A hidden row answers 200 with an empty list, the same as a row that does not exist, so the
  // status does not tell Ana that Bia's id is real.
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(other.body, SortedJson::array());
  Answer all = s.call("GET", "/rest/v1/profiles?select=id,name", std::nullopt, ana.access_token);
  EXPECT_EQ(all.body, SortedJson::parse(R"([{"id":")" + ana.user_id + R"(","name":"Ana"}])"));
  EXPECT_EQ(s.call("GET", "/rest/v1/problem_reports", std::nullopt, ana.access_token).body, SortedJson::array());
  EXPECT_EQ(s.call("GET", "/rest/v1/profiles", std::nullopt).body, SortedJson::array())
      << "the public key alone sees nothing";

  // Changing: another user's row is untouched, and only the name of one's own may change.
  EXPECT_EQ(
      s.call("PATCH", "/rest/v1/profiles?id=eq." + bia.user_id, Json{{"name", "Roubado"}}, ana.access_token).status,
      204);
  // With this Prefer header the change answers 200 and the changed rows; without it, as in the
  // call above, it answers 204 and no body.
  Answer mine = s.call("PATCH", "/rest/v1/profiles?id=eq." + ana.user_id, Json{{"name", "Ana Clara"}}, ana.access_token,
                       {{"Prefer", "return=representation"}});
  EXPECT_EQ(mine.status, 200);
  EXPECT_EQ(mine.body[0]["name"], "Ana Clara");
  // The 204 above does not say whether a row changed, so Bia's own token reads the name back.
  EXPECT_EQ(s.call("GET", "/rest/v1/profiles?select=name", std::nullopt, bia.access_token).body[0]["name"], "Bia");

  // One request that must be refused, with the status and error code expected. An empty token
  // stands for a call without a session.
  struct Refusal {
    const char* name;
    std::string method, path;
    std::optional<Json> body;
    std::string token;
    int status;
    std::string code;
  };
  // The same code, 42501, comes with 403 when there is a session and 401 when there is none. The
  // other rows are malformed requests, each with its own code, sent with a valid token so that the
  // session cannot be the cause.
  const std::vector<Refusal> refusals{
      {"another column of one's profile", "PATCH", "/rest/v1/profiles?id=eq." + ana.user_id,
       Json{{"email", "x@example.com"}}, ana.access_token, 403, "42501"},
      {"a profile made by hand", "POST", "/rest/v1/profiles", Json{{"id", ana.user_id}, {"name", "x"}},
       ana.access_token, 403, "42501"},
      {"a report in another's name", "POST", "/rest/v1/problem_reports",
       [&] {
         // Starts from a report that would pass, so the foreign user_id is the only thing wrong
         // with it.
         Json r = report();
         r["user_id"] = bia.user_id;
         return r;
       }(),
       ana.access_token, 403, "42501"},
      {"a report without a session", "POST", "/rest/v1/problem_reports", report(), "", 401, "42501"},
      {"a change without a session", "PATCH", "/rest/v1/profiles", Json{{"name", "x"}}, "", 401, "42501"},
      {"deleting one's own profile", "DELETE", "/rest/v1/profiles?id=eq." + ana.user_id, std::nullopt, ana.access_token,
       403, "42501"},
      {"deleting a report", "DELETE", "/rest/v1/problem_reports", std::nullopt, bia.access_token, 403, "42501"},
      {"a column that does not exist", "POST", "/rest/v1/problem_reports",
       [&] {
         Json r = report();
         r["sender"] = "x";
         return r;
       }(),
       ana.access_token, 400, "PGRST204"},
      {"a filter on a column that does not exist", "GET", "/rest/v1/profiles?nome=eq.x", std::nullopt, ana.access_token,
       400, "42703"},
      {"a table that does not exist", "GET", "/rest/v1/users", std::nullopt, ana.access_token, 404, "PGRST205"},
      {"a filter other than eq", "GET", "/rest/v1/profiles?id=neq." + ana.user_id, std::nullopt, ana.access_token, 400,
       "PGRST100"},
      {"a required column left out", "POST", "/rest/v1/problem_reports",
       Json{{"category", "bug"}, {"message", "Sem versão aqui."}}, ana.access_token, 400, "23502"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const Answer a = s.call(r.method, r.path, r.body, r.token);
    EXPECT_EQ(a.status, r.status) << a.body.dump();
    EXPECT_EQ(a.body.value("code", ""), r.code) << a.body.dump();
  }
  // The refusals must also have left no trace: Bia still has the one report from the start, Ana
  // has none, and her profile survived the DELETE.
  EXPECT_EQ(s.count("problem_reports", "user_id", bia.user_id), 1);
  EXPECT_EQ(s.count("problem_reports", "user_id", ana.user_id), 0);
  EXPECT_EQ(s.count("profiles", "id", ana.user_id), 1);
}

TEST(AccountService, SingleObjectAnswersNeedExactlyOneRow) {
  Service s;
  const auto ana = s.sign_up("ana@example.com", "Ana");
  // This Accept type asks for a bare object in place of a list.
  const httplib::Headers single{{"Accept", "application/vnd.pgrst.object+json"}};
  Answer one =
      s.call("GET", "/rest/v1/profiles?select=name&id=eq." + ana.user_id, std::nullopt, ana.access_token, single);
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(one.body, SortedJson::parse(R"({"name":"Ana"})"));
  // No row matches this id. In list form that would be 200 with an empty list, but a single object
  // cannot express it, so the answer is 406.
  Answer none = s.call("GET", "/rest/v1/profiles?id=eq.nobody", std::nullopt, ana.access_token, single);
  EXPECT_EQ(none.status, 406);
  EXPECT_EQ(none.body["code"], "PGRST116");
}

TEST(AccountService, AccessTokensExpireAndRefreshTokensRotate) {
  Service s(Options{.access_token_ttl = 600s});
  const auto ana = s.sign_up("ana@example.com");
  const std::string profile = "/rest/v1/profiles?select=id&id=eq." + ana.user_id;
  EXPECT_EQ(s.call("GET", profile, std::nullopt, ana.access_token).body.size(), 1u);

  // One second past the 600-second life.
  s.advance(601s);
  // The same expired token is refused differently by each part of the API: 401 with PGRST303 for
  // rows, 403 with bad_jwt for the account, and a plain 401 for functions.
  Answer rest = s.call("GET", profile, std::nullopt, ana.access_token);
  EXPECT_EQ(rest.status, 401);
  EXPECT_EQ(rest.body["code"], "PGRST303");
  Answer auth = s.call("GET", "/auth/v1/user", std::nullopt, ana.access_token);
  EXPECT_EQ(auth.status, 403);
  EXPECT_EQ(auth.body["code"], "bad_jwt");
  EXPECT_EQ(
      s.call("POST", "/functions/v1/account-actions", Json{{"action", "delete-account"}}, ana.access_token).status,
      401);

  // The refresh token outlives the access token, and is good once.
  Answer next = s.call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", ana.refresh_token}});
  ASSERT_EQ(next.status, 200) << next.body.dump();
  EXPECT_EQ(next.body["expires_in"], 600);
  const auto renewed = Service::session_of(next);
  EXPECT_NE(renewed.refresh_token, ana.refresh_token);
  EXPECT_EQ(s.call("GET", profile, std::nullopt, renewed.access_token).status, 200);
  // A second rotation makes Ana's first refresh token two generations old, so its reuse below is
  // tested against a session that has moved on.
  Answer newer =
      s.call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", renewed.refresh_token}});
  ASSERT_EQ(newer.status, 200);

  // The first one again: someone holds a copy, and the whole session ends.
  Answer reused = s.call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", ana.refresh_token}});
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(reused.body["code"], "refresh_token_already_used");
  // The newest tokens were never misused, yet they stop working too. The refresh token is now "not
  // found" rather than "already used", because the session itself is gone.
  const auto latest = Service::session_of(newer);
  EXPECT_EQ(s.call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", latest.refresh_token}})
                .body["code"],
            "refresh_token_not_found");
  // The clock has not moved since this access token was issued, so it is well within its 600
  // seconds; the refusal comes from the ended session, not from expiry.
  EXPECT_EQ(s.call("GET", profile, std::nullopt, latest.access_token).status, 401);
  EXPECT_EQ(s.call("GET", "/auth/v1/user", std::nullopt, latest.access_token).body["code"], "session_not_found");
  EXPECT_EQ(s.count("sessions", "user_id", ana.user_id), 0);
}

TEST(AccountService, TokensOfAnotherSignerOrAlgorithmAreRefused) {
  Service s;
  const auto ana = s.sign_up("ana@example.com");
  // Takes the text between the first and the last dot. In "aa.bbb.c" the dots are at 2 and 6, so
  // it starts at 3 and takes 6 - 2 - 1 = 3 characters: "bbb".
  const auto payload = ana.access_token.substr(ana.access_token.find('.') + 1,
                                               ana.access_token.rfind('.') - ana.access_token.find('.') - 1);
  const Json claims = Json::parse(*base64url_decode(payload));
  // Signed with the service's own secret, so only the header can be what is refused.
  const auto with_header = [&](std::string_view header) {
    // The signature covers the encoded header and payload joined by a dot, so each new header
    // needs its own signature to be a fair test.
    const std::string signing_input = base64url_encode(header) + "." + payload;
    return signing_input + "." + base64url_encode(hmac_sha256(s.data().signing_secret, signing_input));
  };
  // The payload is the genuine one in all but the last row, so claims and expiry cannot explain a
  // refusal. The headers of the wrong JSON type must be answered with 401 like any other bad
  // token, not break the request.
  const std::vector<std::pair<const char*, std::string>> forged{
      {"signed with another secret", sign_jwt(claims, random_bytes(32))},
      {"no signature at all", base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." + payload + "."},
      {"an algorithm that is not a text", with_header(R"({"alg":256,"typ":"JWT"})")},
      {"an algorithm in a list", with_header(R"({"alg":["HS256"],"typ":"JWT"})")},
      {"a header that is not an object", with_header(R"(["HS256"])")},
      {"not a token", "abc.def"},
  };
  for (const auto& [name, token] : forged) {
    SCOPED_TRACE(name);
    EXPECT_EQ(s.call("GET", "/rest/v1/profiles", std::nullopt, token).status, 401);
    EXPECT_EQ(s.call("GET", "/auth/v1/user", std::nullopt, token).body["code"], "bad_jwt");
  }
  // The same signing with the service's own header is a good token.
  EXPECT_EQ(s.call("GET", "/rest/v1/profiles", std::nullopt, with_header(R"({"alg":"HS256","typ":"JWT"})")).status, 200);
}

TEST(AccountCrypto, ATokenWithAnyCharacterChangedIsRefused) {
  // No service is started in this test, so the crypto set-up is called here, before the first
  // signing.
  init_crypto();
  const std::string secret(32, '\x5a');
  // A token whose signature holds a "_" before its last character, which libsodium's own
  // decoder would also read from any byte above 0x7F.
  std::string token;
  std::size_t underscore = std::string::npos;
  // Each round changes the subject and with it the signature, until one has the wanted underscore.
  // The search starts after the last dot, so an underscore in the header or payload does not
  // count.
  for (int n = 0; underscore == std::string::npos; ++n) {
    token = sign_jwt(Json{{"sub", "u" + std::to_string(n)}, {"exp", 2'000'000'000}}, secret);
    const std::size_t signature = token.rfind('.') + 1;
    const std::size_t at = token.find('_', signature);
    if (at != std::string::npos && at + 1 < token.size()) underscore = at;
  }
  // The unchanged token passes at this time, which is before its expiry of 2,000,000,000, so each
  // refusal below is due to the replaced character alone.
  ASSERT_TRUE(verify_jwt(token, secret, 1'792'000'000).claims);
  // In the standard base64 alphabet "/" has the value 63, the same as "_" here. A decoder that
  // took both would get the same signature bytes and accept a changed token.
  for (const char replacement : {'\x80', '\xc8', '\xff', '=', '/', '+'}) {
    // Going through unsigned char shows the high bytes as 128, 200 and 255 where char is signed,
    // not as negative numbers.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(replacement)));
    std::string changed = token;
    changed[underscore] = replacement;
    EXPECT_FALSE(verify_jwt(changed, secret, 1'792'000'000).claims);
  }
  // The decoder is strict by itself: no bytes above 0x7F, no padding, no characters of the
  // standard alphabet and no spaces.
  for (const std::string text : {"AAA\x80", "AAA\xff", "AA==", "AA+/", "AA A"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base64url_decode(text));
  }
  // "AAA_" is the values 0, 0, 0 and 63, or 24 bits that make the bytes 00 00 3f. The length of 3
  // is given because a C string would end at the first zero byte.
  EXPECT_EQ(base64url_decode("AAA_"), std::string("\0\0\x3f", 3));
}

TEST(AccountService, EveryApiCallNeedsThePublicKey) {
  Service s;
  // An empty key means the header is left out altogether, not sent empty.
  const std::vector<std::pair<const char*, std::string>> cases{{"no key", ""}, {"another key", "sb_publishable_x"}};
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    // A plain client is used because Service::call adds the right key by itself.
    httplib::Client c("127.0.0.1", s.service().port());
    httplib::Headers h;
    if (!key.empty()) h.emplace("apikey", key);
    for (const char* path : {"/rest/v1/profiles", "/auth/v1/user"}) {
      const auto r = c.Get(path, h);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 401);
    }
  }
}

// The table the interface's sign-up and reset screens check their rule against: one rule on
// both sides, so a password the screen lets through is never refused after the code is used.
TEST(AccountService, ThePasswordRuleIsTheInterfaces) {
  Service s;
  const SortedJson cases = SortedJson::parse(read_file(QUORVEL_TESTDATA_DIR "/account/password-rule.json"));
  // An empty table would let the loop pass without checking a single password.
  ASSERT_TRUE(cases.is_array() && !cases.empty());
  int n = 0;
  for (const SortedJson& row : cases) {
    SCOPED_TRACE(row["case"].get<std::string>());
    // A new address for each row keeps an earlier sign-up or the wait between e-mails from
    // affecting the next one.
    const std::string email = "senha" + std::to_string(++n) + "@example.com";
    const Answer made = s.call("POST", "/auth/v1/signup", Json{{"email", email}, {"password", row["password"]}});
    if (row["taken"].get<bool>()) {
      EXPECT_EQ(made.status, 200) << made.body.dump();
    } else {
      EXPECT_EQ(made.status, 422) << made.body.dump();
      EXPECT_EQ(made.body["code"], "weak_password");
    }
  }
}

TEST(AccountService, EmailCodesExpireAllowFewGuessesAndWaitBetweenMails) {
  Service s(Options{.code_ttl = 900s, .email_interval = 60s, .code_attempts = 3});
  // The capital letters are deliberate: the calls that follow use the lower-case address and must
  // reach the same account.
  const Json signup{{"email", "Ana@Example.com"}, {"password", "senha1234"}};
  ASSERT_EQ(s.call("POST", "/auth/v1/signup", signup).status, 200);
  const auto verify = [&](const std::string& code) {
    return s.call("POST", "/auth/v1/verify", Json{{"email", "ana@example.com"}, {"token", code}, {"type", "email"}});
  };

  // The outbox: one line per e-mail, with the code, the lower-case address and the end of its life.
  auto mails = s.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["to"], "ana@example.com");
  EXPECT_EQ(mails[0]["kind"], "signup");
  // The clock starts at 17:46:40 UTC on that day, and the code lives 900 seconds, or 15 minutes,
  // which gives 18:01:40.
  EXPECT_EQ(mails[0]["expires_at"], "2026-10-14T18:01:40.000000Z");
  EXPECT_NE(mails[0]["text"].get<std::string>().find(mails[0]["code"].get<std::string>()), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(s.data().outbox.c_str(), &st), 0);
  // The mask drops the file type bits. The outbox holds working codes, so only its owner may read
  // it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Another e-mail only after the interval.
  Answer soon = s.call("POST", "/auth/v1/resend", Json{{"email", "ana@example.com"}, {"type", "signup"}});
  EXPECT_EQ(soon.status, 429);
  EXPECT_EQ(soon.body["code"], "over_email_send_rate_limit");
  // No time has passed since the first e-mail, so the message names the whole interval.
  EXPECT_EQ(soon.body["message"], "For security purposes, you can only request this after 60 seconds.");
  // Exactly 60 seconds is already enough; the limit is not "more than 60".
  s.advance(60s);
  ASSERT_EQ(s.call("POST", "/auth/v1/resend", Json{{"email", "ana@example.com"}, {"type", "signup"}}).status, 200);
  const std::string code = s.last_code("ana@example.com");
  EXPECT_EQ(s.mails().size(), 2u);

  // Three wrong guesses void the code: the right one no longer works.
  const std::string wrong = code == "000000" ? "000001" : "000000";
  // A wrong guess gets the same code as an expired one, so the answer does not say which it was.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(verify(wrong).body["code"], "otp_expired");
  EXPECT_EQ(verify(code).status, 403);

  // A code past its life is refused too.
  s.advance(60s);
  ASSERT_EQ(s.call("POST", "/auth/v1/resend", Json{{"email", "ana@example.com"}, {"type", "signup"}}).status, 200);
  // Counted from the resend just above: 901 is one second past the code's 900. It also covers the
  // 60-second wait, so the next resend needs no advance of its own.
  s.advance(901s);
  EXPECT_EQ(verify(s.last_code("ana@example.com")).body["code"], "otp_expired");

  // And a fresh one confirms the account.
  ASSERT_EQ(s.call("POST", "/auth/v1/resend", Json{{"email", "ana@example.com"}, {"type", "signup"}}).status, 200);
  // The guesses that voided the earlier code do not carry over to a new one.
  EXPECT_EQ(verify(s.last_code("ana@example.com")).status, 200);
  EXPECT_EQ(s.call("POST", "/auth/v1/token?grant_type=password",
                   Json{{"email", "ana@example.com"}, {"password", "senha1234"}})
                .status,
            200);
}

TEST(AccountService, ReportsTheRuleRefusesCarryP0001AndAMessageForTheUser) {
  Service s(Options{.reports_per_hour = 3});
  const auto ana = s.sign_up("ana@example.com");
  struct Case {
    const char* name;
    Json row;
    std::string message;
  };
  // The logs are one character over their limit, while the message and category stay valid.
  Json long_logs = report();
  long_logs["logs"] = std::string(20001, 'x');
  // "  abcd  " is 8 characters long but only 4 without the outer spaces, and 4001 is one over the
  // limit. Each row therefore breaks one rule, and the message must match word for word, since it
  // is meant for the user.
  const std::vector<Case> refused{
      {"an unknown category", report("O jogo fecha sozinho.", "reclamacao"),
       "Escolha o tipo do relato: erro no app, jogo, sugestão ou outro."},
      {"four characters between spaces", report("  abcd  "), "Escreva pelo menos 5 caracteres sobre o problema."},
      {"a message over 4000 characters", report(std::string(4001, 'a')),
       "O relato passou do tamanho permitido. Encurte o texto e tente de novo."},
      {"logs over 20000 characters", long_logs,
       "O relato passou do tamanho permitido. Encurte o texto e tente de novo."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const Answer a = s.call("POST", "/rest/v1/problem_reports", c.row, ana.access_token);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body["code"], "P0001");
    EXPECT_EQ(a.body["message"], c.message);
  }
  // 4000 characters, counted as characters (two bytes each here), are accepted.
  std::string accents;
  // That makes 8000 bytes, so a limit counted in bytes would refuse it.
  for (int i = 0; i < 4000; ++i) accents += "é";
  Answer stored = s.call("POST", "/rest/v1/problem_reports", report(accents), ana.access_token,
                         {{"Prefer", "return=representation"}});
  ASSERT_EQ(stored.status, 201) << stored.body.dump();
  // The report was sent without a user_id, so this value came from the token.
  EXPECT_EQ(stored.body[0]["user_id"], ana.user_id);
  EXPECT_EQ(stored.body[0]["message"], accents);

  // Three an hour.
  EXPECT_EQ(s.call("POST", "/rest/v1/problem_reports", report(), ana.access_token).status, 201);
  EXPECT_EQ(s.call("POST", "/rest/v1/problem_reports", report(), ana.access_token).status, 201);
  // The accented report and the two after it make three. The four refused ones above did not count
  // towards the limit, or it would have been reached sooner.
  Answer fourth = s.call("POST", "/rest/v1/problem_reports", report(), ana.access_token);
  EXPECT_EQ(fourth.body["code"], "P0001");
  EXPECT_EQ(fourth.body["message"], "Você já enviou 3 relatos na última hora. Espere um pouco e tente de novo.");
  s.advance(3601s);
  // The access token may not outlast the jump of over an hour, so the session is refreshed before
  // the next report.
  Answer later = s.call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", ana.refresh_token}});
  EXPECT_EQ(s.call("POST", "/rest/v1/problem_reports", report(), later.body["access_token"]).status, 201);
  // One accented report, two more, and one after the hour make 4; neither the refused reports nor
  // the one over the limit were stored.
  EXPECT_EQ(s.count("problem_reports", "user_id", ana.user_id), 4);
}

TEST(AccountService, DeletingAnAccountRemovesItsRowsAndNoOneElses) {
  Service s;
  const auto ana = s.sign_up("ana@example.com");
  const auto bia = s.sign_up("bia@example.com");
  // Both users get a report, so the end can show that Ana's is gone and Bia's is not.
  for (const auto& who : {ana, bia}) {
    ASSERT_EQ(s.call("POST", "/rest/v1/problem_reports", report(), who.access_token).status, 201);
  }
  ASSERT_EQ(s.call("POST", "/auth/v1/recover", Json{{"email", "ana@example.com"}}).status, 200);  // a pending code

  const std::vector<std::pair<const char*, Json>> bad{{"no action", Json::object()},
                                                      {"another action", Json{{"action", "export"}}}};
  for (const auto& [name, body] : bad) {
    SCOPED_TRACE(name);
    Answer a = s.call("POST", "/functions/v1/account-actions", body, ana.access_token);
    EXPECT_EQ(a.status, 400);
    EXPECT_TRUE(a.body["error"].is_string());
  }
  EXPECT_EQ(s.call("POST", "/functions/v1/account-actions", Json{{"action", "delete-account"}}).body["error"],
            "Sua sessão expirou. Entre de novo.");
  EXPECT_EQ(s.call("POST", "/functions/v1/other-function", Json{{"action", "delete-account"}}, ana.access_token).status,
            404);

  Answer done = s.call("POST", "/functions/v1/account-actions", Json{{"action", "delete-account"}}, ana.access_token);
  EXPECT_EQ(done.status, 200);
  EXPECT_EQ(done.body, SortedJson::parse(R"({"ok":true})"));
  // Users and profiles are keyed by the user's own id; the other tables point to it through
  // user_id. The pending recovery code is what gives email_codes a row to lose.
  for (const auto& [table, column] : std::vector<std::pair<std::string, std::string>>{{"users", "id"},
                                                                                      {"profiles", "id"},
                                                                                      {"problem_reports", "user_id"},
                                                                                      {"sessions", "user_id"},
                                                                                      {"email_codes", "user_id"}}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(s.count(table, column, ana.user_id), 0);
  }
  EXPECT_EQ(s.count("problem_reports", "user_id", bia.user_id), 1);
  EXPECT_EQ(s.count("profiles", "id", bia.user_id), 1);
  // The token's signature still holds and it has not expired, but its user is gone. That differs
  // from an ended session, which answers session_not_found.
  EXPECT_EQ(s.call("GET", "/auth/v1/user", std::nullopt, ana.access_token).body["code"], "user_not_found");
  EXPECT_EQ(s.call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", ana.refresh_token}})
                .body["code"],
            "refresh_token_not_found");
}

TEST(AccountService, TheSigningSecretIsMadeAtTheFirstStartAndStaysInTheDataFolder) {
  testing::TempDir dir;
  Service::Session session;
  std::string secret;
  {
    // The folder belongs to the test, not to the Service, so it outlasts this block. The first
    // service is gone when the block ends, before another opens the same data.
    Service first({}, dir.path() / "data");
    session = first.sign_up("ana@example.com");
    secret = read_file(dir.path() / "data" / "signing-secret");
    EXPECT_EQ(first.data().signing_secret.size(), 32u);
    // "sb_publishable_" is 15 characters and 31 more follow, 46 in all.
    EXPECT_EQ(first.data().public_key.size(), 46u);
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "data" / "signing-secret").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir.path() / "data").c_str(), &st), 0);
  // The folder is closed to other users as well, not only the files in it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir.path() / "data" / "accounts.sqlite3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "password hashes are the owner's only";

  // Restarted on the same folder: the same secret, so the tokens it signed still hold.
  Service again({}, dir.path() / "data");
  EXPECT_EQ(read_file(dir.path() / "data" / "signing-secret"), secret);
  // The session row must have survived the restart along with the secret, as a token whose session
  // is gone is refused.
  EXPECT_EQ(again.call("GET", "/auth/v1/user", std::nullopt, session.access_token).status, 200);

  // Another folder: another secret, under which those tokens are nothing.
  Service other;
  EXPECT_NE(other.data().signing_secret, again.data().signing_secret);
  EXPECT_NE(other.data().public_key, again.data().public_key);
  EXPECT_EQ(other.call("GET", "/rest/v1/profiles", std::nullopt, session.access_token).status, 401);
}

// A build that names a service on this PC (the Windows build) gives the service its interface's
// public client key: the folder's own key gives way to it, and the calls of that interface pass.
TEST(AccountService, ThePublicKeyABuildGivesIsTheOneItAnswers) {
  testing::TempDir dir;
  const std::string built = "sb_publishable_" + std::string(31, 'k');
  {
    // The first start, without a given key, makes the folder one of its own, so the second start
    // has something to replace.
    Service made_alone({}, dir.path() / "data");
    EXPECT_NE(made_alone.data().public_key, built);
  }
  Options with_key;
  with_key.public_key = built;
  Service s(with_key, dir.path() / "data");
  EXPECT_EQ(s.data().public_key, built);
  // The new key is also written to the folder, followed by a line end, and not just held in
  // memory.
  EXPECT_EQ(read_file(dir.path() / "data" / "public-key"), built + "\n");
  // Service::call sends whatever key the service reports, so signing up here shows that calls with
  // the build's key pass.
  const Service::Session ana = s.sign_up("ana@example.com");
  EXPECT_EQ(s.call("GET", "/auth/v1/user", std::nullopt, ana.access_token).status, 200);

  Options bad;
  // 10 characters and 36 more make 46, the length of a proper public key, so the length alone
  // cannot be why it is refused.
  bad.public_key = "sb_secret_" + std::string(36, 'k');
  try {
    // The constructor itself must throw; reaching the next line means the key was accepted.
    Service refused(bad, dir.path() / "third");
    ADD_FAILURE() << "a secret key was taken for the public one";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the build's public client key is not one");
  }
}

TEST(AccountService, APortAnotherServiceListensOnIsRefused) {
  Service first;
  testing::TempDir dir;
  Options second;
  // A folder of its own leaves the port as the only thing the two services share.
  second.data_dir = dir.path() / "data";
  second.port = first.service().port();
  // The braces matter: AccountService(second) as a statement would declare a new variable named
  // second.
  EXPECT_THROW(AccountService{second}, std::runtime_error);
  // The first one goes on answering on its port.
  EXPECT_FALSE(first.sign_up("ana@example.com").access_token.empty());
}

TEST(AccountService, TheDeploymentFileNamesTheServiceAndHoldsNoSecret) {
  testing::TempDir dir;
  Service s(Options{.release_version = "0.9.2", .deploy_template = QUORVEL_SOURCE_DIR "/deploy/quorvel.json"},
            dir.path() / "data");
  const std::string text = read_file(s.data().deploy_file);
  const SortedJson deploy = SortedJson::parse(text);
  EXPECT_EQ(deploy["accountService"]["origin"], s.service().origin());
  EXPECT_EQ(deploy["accountService"]["publicKey"], s.data().public_key);
  EXPECT_EQ(deploy["accountService"]["accountFunction"], "account-actions");
  EXPECT_EQ(deploy["releaseMirrorOrigin"], s.service().origin());
  EXPECT_EQ(deploy["updaterPublicKey"], release::open_update_key(s.data().update_key).public_base64);
  // The signing secret is looked for both as raw bytes and as hex, since either form in the file
  // would give it away.
  for (const std::string& secret :
       {s.data().signing_secret, to_hex(s.data().signing_secret), read_file(s.data().update_key / "update.key")}) {
    EXPECT_EQ(text.find(secret), std::string::npos);
  }

  // The release manifest, public: no key needed.
  httplib::Client c("127.0.0.1", s.service().port());
  // This client sends no apikey: an installed program has to be able to read the manifest without
  // one.
  const auto manifest = c.Get("/storage/v1/object/public/releases/latest.json");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->status, 200);
  EXPECT_EQ(SortedJson::parse(manifest->body)["version"], "0.9.2");
  // The manifest gives a full address, while the client takes only a path, so the origin is cut
  // from the front.
  const auto installer =
      c.Get(SortedJson::parse(manifest->body)["platforms"]["windows-x86_64"]["url"].get<std::string>().substr(
          s.service().origin().size()));
  ASSERT_TRUE(installer);
  EXPECT_EQ(installer->body, release::stand_in_installer("0.9.2"));
  // The signing secret lies in the same data folder, so a path that climbs out of the releases
  // must find nothing.
  EXPECT_EQ(c.Get("/storage/v1/object/public/releases/../signing-secret")->status, 404);
  EXPECT_EQ(c.Get("/storage/v1/object/public/other/latest.json")->status, 404);
}

}  // namespace
}  // namespace quorvel::account
