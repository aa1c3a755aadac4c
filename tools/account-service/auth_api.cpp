// The auth routes: sign-up with an e-mail code, password and refresh-token grants, code
// verification and resending, password recovery, the signed-in user, sign-out. Answers and
// error codes follow the hosted service's (API version 2024-01-01), which the official client
// turns into its errors; the client's users see the codes' own texts, not these messages.


#include <algorithm>
#include <cctype>
#include <ctime>

#include "account_crypto.hpp"
#include "common/utf.hpp"
#include "service_core.hpp"
#include "service_os.hpp"

namespace quorvel::account {
namespace {

// Answers the sign-up, sign-in, code, password and sign-out requests, with users, sessions,
// refresh tokens and e-mail codes kept in SQLite. A handler checks its input first, answers and
// returns at the first failed check, then does its database work under `db_mutex`. Sign-up and
// recovery store a hashed code through `send_code`; `verify` takes that code back and opens a
// session. Password sign-in, code verification and refresh all end in `issue_session`, which
// expects the lock to be held already. Password hashing and matching run outside the lock, so code
// that locks a second time must allow for the account having gone in between.
constexpr std::size_t kMinPasswordLength = 8;
// Counted in bytes, unlike the minimum, which counts characters. `check_password` tests it first,
// so an oversized password is never scanned or hashed.
constexpr std::size_t kMaxPasswordBytes = 1024;
// Measured on the serialized JSON. The metadata is copied into each access token as a claim, so
// this limit also bounds how large a token can grow.
constexpr std::size_t kMaxMetadataBytes = 16 * 1024;

// ---- Inputs ------------------------------------------------------------------------------

std::string normalize_email(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A plain address: a local part of printable ASCII without quoting, and a domain of labels of
// letters, digits and hyphens with a top-level label of at least two letters.
bool valid_email(std::string_view email) {
  // The limits are in bytes. An address that is too long is refused before any scanning.
  if (email.size() > 254) return false;
  const auto at = email.find('@');
  // `at` is also the length of the local part, so `at == 0` refuses an empty one and `at > 64` one
  // of 65 characters or more. The second search refuses an address with two @ signs.
  if (at == std::string_view::npos || at == 0 || at > 64 || email.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  for (const char c : email.substr(0, at)) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || std::string_view("\"(),:;<>[\\]").find(c) != std::string_view::npos) return false;
  }
  const std::string_view domain = email.substr(at + 1);
  std::size_t start = 0;
  std::string_view last;
  int labels = 0;
  // The `<=` gives a trailing dot one more round: for the domain "ab.cd." `start` becomes 6, equal
  // to the size, and the empty label found there is refused. With `<` the loop would end after
  // "cd" and accept the address. An empty domain is refused the same way in the first round.
  while (start <= domain.size()) {
    const auto dot = domain.find('.', start);
    // Without a further dot the count is npos, which takes the rest of the domain as the last
    // label.
    const std::string_view label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    last = label;
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels >= 2 && last.size() >= 2 &&
         std::all_of(last.begin(), last.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// Counts the bytes that do not continue a UTF-8 sequence (those not of the form 10xxxxxx). "ç" is
// the bytes C3 A7: C3 counts and A7 does not, giving one. The text is not checked for being valid
// UTF-8.
std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Answers false (having answered the request) when the password may not be used.
bool check_password(httplib::Response& res, const std::string& password) {
  if (password.size() > kMaxPasswordBytes) {
    auth_error(res, 422, "validation_failed", "Password is too long");
    return false;
  }
  // Both rules are tested so that `reasons` lists all that failed, while `message` keeps the first
  // text. "abc" gives the reasons length and characters with the length message; "12345678" gives
  // characters alone with the message about characters.
  Json reasons = Json::array();
  std::string message;
  if (code_points(password) < kMinPasswordLength) {
    reasons.push_back("length");
    message = "Password should be at least 8 characters.";
  }
  // The hosted service asks for the characters its message lists, ASCII ones only: "ç" or a
  // digit of another script is none of them, here and on the interface's screens.
  const bool letter =
      std::any_of(password.begin(), password.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  const bool digit = std::any_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!letter || !digit) {
    reasons.push_back("characters");
    if (message.empty()) {
      message =
          "Password should contain at least one character of each: "
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ, 0123456789.";
    }
  }
  if (reasons.empty()) return true;
  Json body;
  body["code"] = "weak_password";
  body["error_code"] = "weak_password";
  body["message"] = message;
  body["weak_password"] = Json{{"reasons", reasons}};
  send_json(res, 422, body);
  return false;
}

// Answers the error (having answered the request) for a caller that is not signed in.
std::optional<Caller> require_caller(Impl& self, const httplib::Request& req, httplib::Response& res) {
  // An empty result means the response is already written, so the caller must return without
  // touching it. A token that cannot be read or has expired answers 403, a missing one 401, and an
  // ended session 404 or 403 depending on whether the user still exists.
  Identity who = identify(self, req);
  switch (who.problem) {
    case TokenProblem::none:
      return who.caller;
    case TokenProblem::anonymous:
      auth_error(res, 401, "no_authorization", "This endpoint requires a valid Bearer token");
      break;
    case TokenProblem::malformed:
      auth_error(res, 403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is malformed");
      break;
    case TokenProblem::expired:
      auth_error(res, 403, "bad_jwt",
                 "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired");
      break;
    case TokenProblem::session_ended:
      if (who.user_gone) {
        auth_error(res, 404, "user_not_found", "User from sub claim in JWT does not exist");
      } else {
        auth_error(res, 403, "session_not_found", "Session from session_id claim in JWT does not exist");
      }
      break;
  }
  return std::nullopt;
}

// ---- Users ---------------------------------------------------------------------------------

struct User {
  // One row of `users`. An empty optional time means the event has not happened; without
  // `email_confirmed_at` the password grant refuses the account. `password_hash` is for comparing
  // and is left out of `user_json`.
  std::string id;
  std::string email;
  std::string password_hash;
  SortedJson metadata = SortedJson::object();
  std::optional<std::string> email_confirmed_at;
  std::optional<std::string> confirmation_sent_at;
  std::optional<std::string> recovery_sent_at;
  std::optional<std::string> last_sign_in_at;
  std::string created_at;
  std::string updated_at;
};

// `read_user` reads these columns by position, so a change in their order or number must be made
// there too. The text ends in a space because the callers append their WHERE clause directly.
constexpr std::string_view kUserColumns =
    "SELECT id, email, password_hash, user_metadata, email_confirmed_at, confirmation_sent_at, recovery_sent_at, "
    "last_sign_in_at, created_at, updated_at FROM users ";

std::optional<User> read_user(Statement& q) {
  if (!q.step()) return std::nullopt;
  User u;
  u.id = q.text(0);
  u.email = q.text(1);
  u.password_hash = q.text(2);
  // With exceptions switched off, text that cannot be parsed gives a discarded value instead of a
  // throw. That is not an object, so the next line turns it into an empty one and the user can
  // still be read.
  u.metadata = SortedJson::parse(q.text(3), nullptr, false);
  if (!u.metadata.is_object()) u.metadata = SortedJson::object();
  u.email_confirmed_at = q.nullable_text(4);
  u.confirmation_sent_at = q.nullable_text(5);
  u.recovery_sent_at = q.nullable_text(6);
  u.last_sign_in_at = q.nullable_text(7);
  u.created_at = q.text(8);
  u.updated_at = q.text(9);
  return u;
}

std::optional<User> user_by_email(Impl& self, const std::string& email) {
  auto q = self.db->prepare(std::string(kUserColumns) + "WHERE email = ?");
  q.bind(1, email);
  return read_user(q);
}

std::optional<User> user_by_id(Impl& self, const std::string& id) {
  auto q = self.db->prepare(std::string(kUserColumns) + "WHERE id = ?");
  q.bind(1, id);
  return read_user(q);
}

Json user_json(const User& u) {
  // The account has a single e-mail identity, built from the user row and not stored on its own,
  // which is why its ids all repeat the user's id.
  Json identity_data;
  identity_data["email"] = u.email;
  identity_data["email_verified"] = u.email_confirmed_at.has_value();
  identity_data["phone_verified"] = false;
  identity_data["sub"] = u.id;
  Json identity;
  identity["identity_id"] = u.id;
  identity["id"] = u.id;
  identity["user_id"] = u.id;
  identity["identity_data"] = identity_data;
  identity["provider"] = "email";
  if (u.last_sign_in_at) identity["last_sign_in_at"] = *u.last_sign_in_at;
  identity["created_at"] = u.created_at;
  identity["updated_at"] = u.updated_at;
  identity["email"] = u.email;

  Json j;
  j["id"] = u.id;
  j["aud"] = "authenticated";
  j["role"] = "authenticated";
  j["email"] = u.email;
  // Times that are not set are left out instead of being sent as null. `confirmed_at` below
  // repeats this value, so the two appear together or not at all.
  if (u.email_confirmed_at) j["email_confirmed_at"] = *u.email_confirmed_at;
  j["phone"] = "";
  if (u.confirmation_sent_at) j["confirmation_sent_at"] = *u.confirmation_sent_at;
  if (u.email_confirmed_at) j["confirmed_at"] = *u.email_confirmed_at;
  if (u.recovery_sent_at) j["recovery_sent_at"] = *u.recovery_sent_at;
  if (u.last_sign_in_at) j["last_sign_in_at"] = *u.last_sign_in_at;
  j["app_metadata"] = Json{{"provider", "email"}, {"providers", Json::array({"email"})}};
  j["user_metadata"] = Json(u.metadata);
  j["identities"] = Json::array({identity});
  j["created_at"] = u.created_at;
  j["updated_at"] = u.updated_at;
  j["is_anonymous"] = false;
  return j;
}

// ---- Sessions ------------------------------------------------------------------------------

// A new access token and refresh token for `session_id` (a new session when empty), answered as
// the hosted service's session. Under the database lock.
Json issue_session(Impl& self, const User& user, std::string session_id, std::string_view method) {
  const std::string now_text = self.now_text();
  const std::int64_t now = self.now_seconds();
  // Sign-in and code verification pass an empty id and get a new session row. A refresh passes its
  // own id, so the session goes on under the same id and only its `refreshed_at` moves.
  if (session_id.empty()) {
    session_id = random_uuid();
    self.db->prepare("INSERT INTO sessions (id, user_id, created_at) VALUES (?, ?, ?)")
        .bind_all({session_id, user.id, now_text})
        .run();
  } else {
    self.db->prepare("UPDATE sessions SET refreshed_at = ? WHERE id = ?").bind_all({now_text, session_id}).run();
  }
  // The 24 random bytes become 32 base64url characters. The table keeps just their keyed hash, so
  // the token itself exists only in this answer and cannot be read back from the database later.
  const std::string refresh_token = base64url_encode(random_bytes(24));
  self.db->prepare("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)")
      .bind_all({keyed_hash(self.data.signing_secret, refresh_token), session_id, now_text})
      .run();

  const std::int64_t ttl = self.options.access_token_ttl.count();
  Json claims;
  claims["aud"] = "authenticated";
  // Expiry is fixed at issue time: with the default of 3600 seconds, a token issued at 1000
  // carries `exp` 4600. `expires_at` in the answer below uses the same `now`, so the client and
  // the token agree.
  claims["exp"] = now + ttl;
  claims["iat"] = now;
  claims["iss"] = self.origin + "/auth/v1";
  claims["sub"] = user.id;
  claims["email"] = user.email;
  claims["phone"] = "";
  claims["app_metadata"] = Json{{"provider", "email"}, {"providers", Json::array({"email"})}};
  // These are a snapshot of the user as passed in. A later change of metadata shows up in the
  // claims at the next refresh, not in tokens already handed out.
  claims["user_metadata"] = Json(user.metadata);
  claims["role"] = "authenticated";
  claims["aal"] = "aal1";
  claims["amr"] = Json::array({Json{{"method", method}, {"timestamp", now}}});
  claims["session_id"] = session_id;
  claims["is_anonymous"] = false;

  Json session;
  session["access_token"] = sign_jwt(claims, self.data.signing_secret);
  session["token_type"] = "bearer";
  session["expires_in"] = ttl;
  session["expires_at"] = now + ttl;
  session["refresh_token"] = refresh_token;
  session["user"] = user_json(user);
  return session;
}

// ---- E-mail codes --------------------------------------------------------------------------

enum class CodeKind { signup, recovery };

// The name is stored in `email_codes.kind` and is part of the hashed text, so changing one of
// these words makes the codes pending under the old word impossible to redeem.
std::string_view kind_name(CodeKind kind) { return kind == CodeKind::signup ? "signup" : "recovery"; }

std::string code_hash(Impl& self, CodeKind kind, const std::string& user_id, std::string_view code) {
  // Kind and user id are hashed together with the code, so the same digits give different hashes
  // for a sign-up and a recovery, and for two users. The key is the signing secret: replacing it
  // voids the pending codes along with the refresh tokens and access tokens.
  return keyed_hash(self.data.signing_secret, std::string(kind_name(kind)) + ":" + user_id + ":" + std::string(code));
}

void append_outbox(Impl& self, const Json& mail) {
  const std::string line = dump_compact(mail) + "\n";
  os::append_private_file(self.data.outbox, line);
}

std::string clock_text(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds when{std::chrono::seconds(seconds)};
  // Taking off the start of the UTC day leaves the time since midnight: 1700000000 gives 22:13:20
  // and prints as "22:13". The seconds are dropped, not rounded.
  const hh_mm_ss<std::chrono::seconds> time{when - floor<days>(when)};
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()));
  return text;
}

// Seconds to wait before another e-mail of this kind may go to the user; 0 when one may.
std::int64_t email_wait(Impl& self, const User& user, CodeKind kind) {
  // Sign-up and recovery e-mails wait separately, since the row is chosen by kind. No row means no
  // code is pending, so there is nothing to wait for.
  auto q = self.db->prepare("SELECT sent_at FROM email_codes WHERE user_id = ? AND kind = ?");
  q.bind_all({user.id, std::string(kind_name(kind))});
  if (!q.step()) return 0;
  // With the default interval of 60 and a code sent at 1000, a request at 1045 waits 15 seconds;
  // at 1070 the difference is -10 and the result is 0.
  const std::int64_t next = q.integer(0) + self.options.email_interval.count();
  return std::max<std::int64_t>(0, next - self.now_seconds());
}

// Sends a new code (replacing the one pending), or answers 429 when the last one is too recent.
// Under the database lock. Answers false when it answered the request.
bool send_code(Impl& self, httplib::Response& res, const User& user, CodeKind kind) {
  // The wait comes before anything is written, so a refused request leaves the pending code and
  // its count of wrong guesses as they were.
  if (const std::int64_t wait = email_wait(self, user, kind); wait > 0) {
    auth_error(res, 429, "over_email_send_rate_limit",
               "For security purposes, you can only request this after " + std::to_string(wait) + " seconds.");
    return false;
  }
  const std::string code = random_code();
  const std::int64_t now = self.now_seconds();
  const std::int64_t expires = now + self.options.code_ttl.count();
  // A user has at most one pending code of each kind: a new one overwrites the row, which ends the
  // older code and starts the count of wrong guesses again at 0. The conflict clause relies on
  // `(user_id, kind)` being unique in the table.
  self.db
      ->prepare(
          "INSERT INTO email_codes (user_id, kind, code_hash, sent_at, expires_at, failed_attempts) "
          "VALUES (?, ?, ?, ?, ?, 0) ON CONFLICT (user_id, kind) DO UPDATE SET code_hash = excluded.code_hash, "
          "sent_at = excluded.sent_at, expires_at = excluded.expires_at, failed_attempts = 0")
      .bind_all({user.id, std::string(kind_name(kind)), code_hash(self, kind, user.id, code), now, expires})
      .run();
  // The column name is one of two fixed words and holds no request text, which is what allows it
  // to be joined into the SQL. The `user` passed in keeps its old value, so callers read the row
  // again before they answer.
  const std::string column = kind == CodeKind::signup ? "confirmation_sent_at" : "recovery_sent_at";
  self.db->prepare("UPDATE users SET " + column + " = ? WHERE id = ?").bind_all({self.now_text(), user.id}).run();

  // Whole minutes, rounded down: 3600 seconds reads as 60 in the e-mail, and 90 seconds would read
  // as 1.
  const std::int64_t minutes = self.options.code_ttl.count() / 60;
  const bool signup = kind == CodeKind::signup;
  Json mail;
  mail["sent_at"] = self.now_text();
  mail["to"] = user.email;
  mail["kind"] = kind_name(kind);
  mail["subject"] = signup ? "Seu código de confirmação do Quorvel" : "Seu código para criar uma nova senha no Quorvel";
  mail["code"] = code;
  mail["expires_at"] = iso_time(std::chrono::system_clock::time_point(std::chrono::seconds(expires)));
  mail["text"] = std::string(signup ? "Olá! Para confirmar seu e-mail no Quorvel, digite o código "
                                    : "Olá! Para criar uma nova senha no Quorvel, digite o código ") +
                 code + ". Ele vale por " + std::to_string(minutes) +
                 " minutos. Se não foi você quem pediu, ignore este e-mail.";
  append_outbox(self, mail);
  self.log_line("e-mail to " + user.email + ": code " + code + " (" +
                (signup ? "sign-up confirmation" : "password recovery") + ", valid until " + clock_text(expires) +
                " UTC)");
  return true;
}

// Whether `code` is the pending one; a wrong guess counts, and the last allowed one voids it.
// A right or expired code is used up. Under the database lock.
bool take_code(Impl& self, const User& user, CodeKind kind, const std::string& code) {
  // A false result may still have changed the table, by a counted guess or a deleted row. A caller
  // that runs this in a transaction must commit on failure too, or guesses would never add up.
  auto q =
      self.db->prepare("SELECT code_hash, expires_at, failed_attempts FROM email_codes WHERE user_id = ? AND kind = ?");
  q.bind_all({user.id, std::string(kind_name(kind))});
  if (!q.step()) return false;
  const std::string stored = q.text(0);
  const std::int64_t expires = q.integer(1);
  const std::int64_t failed = q.integer(2);
  const auto remove = [&] {
    self.db->prepare("DELETE FROM email_codes WHERE user_id = ? AND kind = ?")
        .bind_all({user.id, std::string(kind_name(kind))})
        .run();
  };
  // The expiry second itself is already too late: a code sent at 1000 with a life of 3600 works up
  // to 4599 and is removed when tried at 4600.
  if (expires <= self.now_seconds()) {
    remove();
    return false;
  }
  if (!same_secret(stored, code_hash(self, kind, user.id, code))) {
    // With the default of 5, the first four wrong guesses raise the count to 4. The fifth finds
    // `failed` at 4, and 4 + 1 reaches the limit, so the row goes and even the right code fails
    // afterwards.
    if (failed + 1 >= self.options.code_attempts) {
      remove();
    } else {
      self.db->prepare("UPDATE email_codes SET failed_attempts = failed_attempts + 1 WHERE user_id = ? AND kind = ?")
          .bind_all({user.id, std::string(kind_name(kind))})
          .run();
    }
    return false;
  }
  // Removed before success is reported, so a code opens one session at most.
  remove();
  return true;
}

// ---- Routes --------------------------------------------------------------------------------

std::optional<SortedJson> object_body(const httplib::Request& req, httplib::Response& res) {
  // Unreadable JSON and valid JSON of another shape, such as a list, get the same 400. Handlers
  // can then look up members without checking the type again.
  auto body = json_body(req);
  if (!body || !body->is_object()) {
    auth_error(res, 400, "bad_json", "Could not parse request body as JSON");
    return std::nullopt;
  }
  return body;
}

// The e-mail of a body, checked; answers the request when it is missing or invalid.
std::optional<std::string> body_email(const SortedJson& body, httplib::Response& res, std::string_view missing) {
  const auto given = text_member(body, "email");
  if (!given || normalize_email(*given).empty()) {
    auth_error(res, 422, "validation_failed", missing);
    return std::nullopt;
  }
  // Callers get the normalized form, the one stored in `users`, and not the text as it was typed.
  std::string email = normalize_email(*given);
  if (!valid_email(email)) {
    auth_error(res, 400, "email_address_invalid", "Email address \"" + email + "\" is invalid");
    return std::nullopt;
  }
  return email;
}

void signup(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const auto body = object_body(req, res);
  if (!body) return;
  const auto email = body_email(*body, res, "To signup, please provide your email");
  if (!email) return;
  const auto password = text_member(*body, "password");
  if (!password || password->empty())
    return auth_error(res, 422, "validation_failed", "Signup requires a valid password");
  if (!check_password(res, *password)) return;
  SortedJson metadata = SortedJson::object();
  if (body->contains("data") && !(*body)["data"].is_null()) {
    metadata = (*body)["data"];
    if (!metadata.is_object()) return auth_error(res, 400, "validation_failed", "data must be an object");
    if (metadata.dump().size() > kMaxMetadataBytes)
      return auth_error(res, 422, "validation_failed", "data is too large");
  }
  // Hashed before the lock is taken, so that other requests need not wait for it. The hash goes
  // unused when the address turns out to be registered.
  const std::string hash = hash_password(*password);

  std::lock_guard lock(self.db_mutex);
  if (auto existing = user_by_email(self, *email)) {
    if (existing->email_confirmed_at) return auth_error(res, 422, "user_already_exists", "User already registered");
    // Unconfirmed: a new code, and nothing of the account changed, since whoever asks has not
    // shown that the address is theirs.
    if (!send_code(self, res, *existing, CodeKind::signup)) return;
    // Read again because `send_code` has just set `confirmation_sent_at`, which `existing` does
    // not have.
    return send_json(res, 200, user_json(*user_by_id(self, existing->id)));
  }
  // The user, the profile and the code belong together. Leaving before the commit keeps none of
  // them, so no account is left without its profile or its first code.
  Database::Transaction tx(*self.db);
  const std::string id = random_uuid();
  const std::string now = self.now_text();
  self.db
      ->prepare(
          "INSERT INTO users (id, email, password_hash, user_metadata, created_at, updated_at) VALUES (?, ?, ?, ?, ?, "
          "?)")
      .bind_all({id, *email, hash, metadata.dump(), now, now})
      .run();
  // The profile row every account has, named from the sign-up's metadata.
  std::string name;
  // A name that is missing or not a text leaves the profile's name empty and does not fail the
  // sign-up.
  if (metadata.contains("name") && metadata["name"].is_string()) name = metadata["name"].get<std::string>();
  self.db->prepare("INSERT INTO profiles (id, name, email, created_at, updated_at) VALUES (?, ?, ?, ?, ?)")
      .bind_all({id, name, *email, table_time(now), table_time(now)})
      .run();
  const User user = *user_by_id(self, id);
  if (!send_code(self, res, user, CodeKind::signup)) return;
  tx.commit();
  self.log_line("account created: " + *email + " (waiting for its code)");
  send_json(res, 200, user_json(*user_by_id(self, id)));
}

void password_grant(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const auto body = object_body(req, res);
  if (!body) return;
  const auto given = text_member(*body, "email");
  const auto password = text_member(*body, "password");
  // The address is not checked for its form here: one that could never be registered finds no user
  // and gets the same answer as a wrong password.
  if (!given || normalize_email(*given).empty())
    return auth_error(res, 400, "validation_failed", "missing email or phone");
  const std::string email = normalize_email(*given);
  std::optional<User> user;
  {
    std::lock_guard lock(self.db_mutex);
    user = user_by_email(self, email);
  }
  // The same work whether or not the account exists.
  const bool matches = password_matches(user ? user->password_hash : self.dummy_password_hash, password.value_or(""));
  if (!user || !password || !matches) return auth_error(res, 400, "invalid_credentials", "Invalid login credentials");
  // Tested after the password, so that only someone who knows it learns that the account is
  // waiting for confirmation.
  if (!user->email_confirmed_at) return auth_error(res, 400, "email_not_confirmed", "Email not confirmed");
  std::lock_guard lock(self.db_mutex);
  Database::Transaction tx(*self.db);
  // The lock was free while the password was checked, so the account may have been deleted since.
  // The number of changed rows tells: 0 means it is gone, and no session may be made for it.
  if (self.db->prepare("UPDATE users SET last_sign_in_at = ? WHERE id = ?")
          .bind_all({self.now_text(), user->id})
          .run() == 0) {
    return auth_error(res, 400, "invalid_credentials", "Invalid login credentials");  // deleted meanwhile
  }
  Json session = issue_session(self, *user_by_id(self, user->id), "", "password");
  tx.commit();
  send_json(res, 200, session);
}

void refresh_grant(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const auto body = object_body(req, res);
  if (!body) return;
  const auto token = text_member(*body, "refresh_token");
  if (!token || token->empty()) return auth_error(res, 400, "validation_failed", "refresh_token required");
  std::lock_guard lock(self.db_mutex);
  Database::Transaction tx(*self.db);
  // The join finds a token only while its session row exists. Deleting that row, as `logout` does,
  // is therefore enough to make the session's refresh tokens unknown here.
  auto q = self.db->prepare(
      "SELECT r.session_id, r.revoked, s.user_id FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id "
      "WHERE r.token_hash = ?");
  const std::string hash = keyed_hash(self.data.signing_secret, *token);
  q.bind(1, hash);
  if (!q.step())
    return auth_error(res, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  const std::string session_id = q.text(0);
  const bool revoked = q.integer(1) != 0;
  const std::string user_id = q.text(2);
  if (revoked) {
    // A token used twice was copied: the whole session (every token it ever had) ends.
    self.db->prepare("DELETE FROM sessions WHERE id = ?").bind(1, session_id).run();
    // Committed although the answer is an error, because otherwise the session would survive.
    // Example: token A is exchanged for B, then A comes again; the session is deleted, and B is
    // not found at its next use.
    tx.commit();
    self.log_line("refresh token used twice: session ended");
    return auth_error(res, 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
  }
  // A refresh token works once. Marking it used and storing its successor share one transaction,
  // so a failure in between does not leave the client with a spent token and no new one. The row
  // is kept, not deleted, so that a second use can be recognised.
  self.db->prepare("UPDATE refresh_tokens SET revoked = 1 WHERE token_hash = ?").bind(1, hash).run();
  Json session = issue_session(self, *user_by_id(self, user_id), session_id, "password");
  tx.commit();
  send_json(res, 200, session);
}

void token(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const std::string grant = req.get_param_value("grant_type");
  if (grant == "password") return password_grant(self, req, res);
  if (grant == "refresh_token") return refresh_grant(self, req, res);
  auth_error(res, 400, "validation_failed", "unsupported_grant_type");
}

void verify(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const auto body = object_body(req, res);
  if (!body) return;
  const auto type = text_member(*body, "type");
  const auto code = text_member(*body, "token");
  if (!type || type->empty()) return auth_error(res, 400, "validation_failed", "Verify requires a verification type");
  CodeKind kind = CodeKind::signup;
  if (*type == "recovery") {
    // "email" and "signup" both mean the sign-up code; "recovery" has a code of its own.
    kind = CodeKind::recovery;
  } else if (*type != "email" && *type != "signup") {
    return auth_error(res, 400, "validation_failed", "Unsupported verification type");
  }
  if (!code || code->empty())
    return auth_error(res, 400, "validation_failed", "Verify requires a token or a token hash");
  const auto email = body_email(*body, res, "Only an email address or phone number should be provided on verify");
  if (!email) return;

  std::lock_guard lock(self.db_mutex);
  Database::Transaction tx(*self.db);
  const auto user = user_by_email(self, *email);
  // An unknown address skips `take_code` and gets the same answer as a wrong or expired code.
  const bool good = user && take_code(self, *user, kind, *code);
  if (!good) {
    tx.commit();  // the counted guess, or the code used up
    return auth_error(res, 403, "otp_expired", "Token has expired or is invalid");
  }
  const std::string now = self.now_text();
  // A recovery code proves the address as well as a sign-up code does.
  self.db
      ->prepare(
          "UPDATE users SET email_confirmed_at = COALESCE(email_confirmed_at, ?), last_sign_in_at = ?, "
          "updated_at = ? WHERE id = ?")
      .bind_all({now, now, now, user->id})
      .run();
  // A code always opens a new session. The user is read again so that the answer carries the
  // confirmation and sign-in times just written.
  Json session = issue_session(self, *user_by_id(self, user->id), "", "otp");
  tx.commit();
  // `user` was read before the update, so it still shows whether the address was unconfirmed. The
  // line is logged for a first confirmation and not for later codes.
  if (kind == CodeKind::signup && !user->email_confirmed_at) self.log_line("account confirmed: " + user->email);
  send_json(res, 200, session);
}

void resend(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const auto body = object_body(req, res);
  if (!body) return;
  const auto type = text_member(*body, "type");
  if (!type || *type != "signup") return auth_error(res, 400, "validation_failed", "Unsupported type");
  const auto email = body_email(*body, res, "An email address is required");
  if (!email) return;
  std::lock_guard lock(self.db_mutex);
  // Unknown and already confirmed addresses get the same answer as the others, so the answer
  // tells nobody which addresses have accounts.
  if (const auto user = user_by_email(self, *email); user && !user->email_confirmed_at) {
    if (!send_code(self, res, *user, CodeKind::signup)) return;
  }
  send_json(res, 200, Json::object());
}

void recover(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const auto body = object_body(req, res);
  if (!body) return;
  const auto email = body_email(*body, res, "Password recovery requires an email");
  if (!email) return;
  std::lock_guard lock(self.db_mutex);
  // Unconfirmed accounts get a recovery code as well; `verify` then confirms the address with it.
  if (const auto user = user_by_email(self, *email)) {
    if (!send_code(self, res, *user, CodeKind::recovery)) return;
  }
  send_json(res, 200, Json::object());
}

void get_user(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const auto caller = require_caller(self, req, res);
  if (!caller) return;
  std::lock_guard lock(self.db_mutex);
  // The account may be deleted between the token check and this lock, so the row can be missing
  // even for an accepted caller.
  const auto user = user_by_id(self, caller->user_id);
  if (!user) return auth_error(res, 404, "user_not_found", "User from sub claim in JWT does not exist");
  send_json(res, 200, user_json(*user));
}

void update_user(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const auto caller = require_caller(self, req, res);
  if (!caller) return;
  const auto body = object_body(req, res);
  if (!body) return;
  std::optional<User> user;
  {
    std::lock_guard lock(self.db_mutex);
    // A copy taken under a short lock. The password work below runs without the lock, and the
    // update further down checks that the row still exists.
    user = user_by_id(self, caller->user_id);
  }
  if (!user) return auth_error(res, 404, "user_not_found", "User from sub claim in JWT does not exist");

  // Clients may send the address they already have, in any case or with spaces around it; only a
  // different one is refused.
  if (const auto email = text_member(*body, "email"); email && normalize_email(*email) != user->email) {
    return auth_error(res, 422, "validation_failed", "Changing the e-mail address is not supported");
  }
  std::optional<std::string> new_hash;
  // A missing or null password leaves the current one alone, while any other value that is not a
  // text is an error.
  if (body->contains("password") && !(*body)["password"].is_null()) {
    const auto password = text_member(*body, "password");
    if (!password) return auth_error(res, 400, "validation_failed", "password must be a text");
    if (!check_password(res, *password)) return;
    if (password_matches(user->password_hash, *password)) {
      return auth_error(res, 422, "same_password", "New password should be different from the old password.");
    }
    new_hash = hash_password(*password);
  }
  SortedJson metadata = user->metadata;
  if (body->contains("data") && !(*body)["data"].is_null()) {
    const SortedJson& data = (*body)["data"];
    if (!data.is_object()) return auth_error(res, 400, "validation_failed", "data must be an object");
    // Merged one level deep: a null removes its key and other values replace theirs. {"name":
    // "Ana", "lang": "pt"} updated with {"lang": null, "theme": "dark"} becomes {"name": "Ana",
    // "theme": "dark"}. A nested object is replaced whole.
    for (const auto& [key, value] : data.items()) {
      if (value.is_null()) {
        metadata.erase(key);
      } else {
        metadata[key] = value;
      }
    }
    // The merged result is measured, not the piece sent, so many small updates cannot grow past
    // the limit.
    if (metadata.dump().size() > kMaxMetadataBytes)
      return auth_error(res, 422, "validation_failed", "data is too large");
  }

  std::lock_guard lock(self.db_mutex);
  Database::Transaction tx(*self.db);
  const std::string now = self.now_text();
  // Runs even when no metadata was sent, since it also sets `updated_at` and shows by its row
  // count whether the account still exists.
  if (self.db->prepare("UPDATE users SET user_metadata = ?, updated_at = ? WHERE id = ?")
          .bind_all({metadata.dump(), now, caller->user_id})
          .run() == 0) {
    return auth_error(res, 404, "user_not_found", "User from sub claim in JWT does not exist");
  }
  if (new_hash) {
    self.db->prepare("UPDATE users SET password_hash = ? WHERE id = ?").bind_all({*new_hash, caller->user_id}).run();
    // A new password ends every other session of the account.
    self.db->prepare("DELETE FROM sessions WHERE user_id = ? AND id <> ?")
        .bind_all({caller->user_id, caller->session_id})
        .run();
  }
  const User updated = *user_by_id(self, caller->user_id);
  tx.commit();
  send_json(res, 200, user_json(updated));
}

void logout(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const auto caller = require_caller(self, req, res);
  if (!caller) return;
  // Without a scope, all of the user's sessions end, the caller's included. An empty or unknown
  // scope is an error and deletes nothing.
  const std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "global";
  std::lock_guard lock(self.db_mutex);
  if (scope == "local") {
    self.db->prepare("DELETE FROM sessions WHERE id = ?").bind(1, caller->session_id).run();
  } else if (scope == "global") {
    self.db->prepare("DELETE FROM sessions WHERE user_id = ?").bind(1, caller->user_id).run();
  } else if (scope == "others") {
    // The caller's own session stays, so the client that asked remains signed in.
    self.db->prepare("DELETE FROM sessions WHERE user_id = ? AND id <> ?")
        .bind_all({caller->user_id, caller->session_id})
        .run();
  } else {
    return auth_error(res, 400, "validation_failed", "Unsupported logout scope");
  }
  res.status = 204;
}

}  // namespace

void register_auth_routes(Impl& self) {
  const auto route = [&self](void (*handler)(Impl&, const httplib::Request&, httplib::Response&)) {
    // `handler` is copied because it is a parameter that ends when `route` returns, while the
    // server keeps the lambda. `self` is held by reference, so the `Impl` must live as long as the
    // server may still call these handlers.
    return [&self, handler](const httplib::Request& req, httplib::Response& res) { handler(self, req, res); };
  };
  self.server.Post("/auth/v1/signup", route(signup));
  self.server.Post("/auth/v1/token", route(token));
  self.server.Post("/auth/v1/verify", route(verify));
  self.server.Post("/auth/v1/resend", route(resend));
  self.server.Post("/auth/v1/recover", route(recover));
  self.server.Get("/auth/v1/user", route(get_user));
  self.server.Put("/auth/v1/user", route(update_user));
  self.server.Post("/auth/v1/logout", route(logout));
}

}  // namespace quorvel::account
