#pragma once

// What the account service's routes share: the service's state and the small answers every
// route gives the same way.

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "account_db.hpp"
#include "account_service.hpp"
#include "common/json.hpp"

namespace quorvel::account {

struct AccountService::Impl {
  Options options;
  DataFolder data;
  std::unique_ptr<Database> db;
  // One writer at a time; password hashing runs outside it.
  std::mutex db_mutex;
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> ended{false};
  int port = 0;
  std::string origin;
  std::string dummy_password_hash;  // verified against when no account matches, so both take as long
  std::mutex log_mutex;

  [[nodiscard]] std::chrono::system_clock::time_point now() const;
  [[nodiscard]] std::int64_t now_seconds() const;
  // "2026-10-21T12:00:00.000000Z", the form of the auth answers.
  [[nodiscard]] std::string now_text() const;
  void log_line(std::string_view line);
};

using Impl = AccountService::Impl;

// "2026-10-21T12:00:00.000000Z"; with `table_form`, "...+00:00" as the table answers write it.
[[nodiscard]] std::string iso_time(std::chrono::system_clock::time_point when, bool table_form = false);
// The auth answers' form converted to the tables' form.
[[nodiscard]] std::string table_time(std::string_view auth_time);

void send_json(httplib::Response& res, int status, const Json& body);
void send_json(httplib::Response& res, int status, const SortedJson& body);

// The hosted auth service's error answer for API version 2024-01-01: {"code", "message"}, with
// the legacy "error_code" too, for a reader that cannot see the version header.
void auth_error(httplib::Response& res, int status, std::string_view code, std::string_view message);

// The body as JSON; none when it is empty or not JSON.
[[nodiscard]] std::optional<SortedJson> json_body(const httplib::Request& req);

// A text member, or none when it is missing or not a text.
[[nodiscard]] std::optional<std::string> text_member(const SortedJson& body, std::string_view key);

// Who a request speaks for, from its Authorization header.
struct Caller {
  std::string user_id;
  std::string session_id;
  std::string email;
};

enum class TokenProblem {
  none,       // a signed-in caller
  anonymous,  // the public client key, or no Authorization at all
  malformed,  // not a token of this service
  expired,
  session_ended  // signed out, rotated away, or the account was deleted
};

struct Identity {
  std::optional<Caller> caller;  // set only when problem is none
  TokenProblem problem = TokenProblem::anonymous;
  bool user_gone = false;  // session_ended because the account itself is gone
};

// Reads the bearer token; checks that its session still exists (under the database lock).
[[nodiscard]] Identity identify(Impl& self, const httplib::Request& req);

void register_auth_routes(Impl& self);
void register_rest_routes(Impl& self);

// Deletes an account and everything kept for it (profile, reports, sessions, codes).
void delete_account(Impl& self, const std::string& user_id);

}  // namespace quorvel::account
