#pragma once

// A local stand-in for the hosted account service, on 127.0.0.1, for development and tests. It
// answers the part of the hosted service's HTTP interface that the official JavaScript client
// really calls (recorded by ui/tests/account/client-contract.test.mjs):
//
//   auth      POST /auth/v1/signup, /token?grant_type=password|refresh_token, /verify, /resend,
//             /recover, /logout?scope=local|global|others; GET and PUT /auth/v1/user
//   tables    GET, PATCH, POST /rest/v1/profiles and /rest/v1/problem_reports (eq filters,
//             select lists, Prefer: return=representation, single-object Accept)
//   functions POST /functions/v1/<account function> {"action": "delete-account"}
//   storage   GET /storage/v1/object/public/releases/<file>: the release manifest and installers
//
// Its data folder holds everything it keeps: the token-signing secret (made at the first start,
// never printed nor written anywhere else), the public client key, the SQLite database, the
// e-mail outbox, the update key pair and release folder, and a deployment file naming this
// service for a development build.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace quorvel::account {

using Clock = std::function<std::chrono::system_clock::time_point()>;

struct Options {
  std::filesystem::path data_dir{};
  int port = 0;  // 0: a free port
  std::string function_name = "account-actions";
  std::chrono::seconds access_token_ttl{3600};
  std::chrono::seconds code_ttl{3600};
  // The least time between two e-mails to one address.
  std::chrono::seconds email_interval{60};
  // Wrong guesses of one e-mail code before it is void.
  int code_attempts = 5;
  // Problem reports one user may send in an hour.
  int reports_per_hour = 5;
  // Publish this version in the release folder (a stand-in installer signed with the data
  // folder's update key) when the folder offers none yet, or always when `republish` is set.
  std::optional<std::string> release_version{};
  bool republish = false;
  // The deployment file whose other values (image origins) the written one keeps.
  std::filesystem::path deploy_template{};
  // The public client key the interface was built with; empty: the data folder's own, made at
  // the first start.
  std::string public_key{};
  Clock clock{};                // the system clock when empty
  std::ostream* log = nullptr;  // sent e-mails and account events, one line each
};

// What the data folder holds, made at the first start.
struct DataFolder {
  std::filesystem::path dir;
  std::filesystem::path database;     // accounts.sqlite3
  std::filesystem::path outbox;       // outbox.jsonl: one JSON object per e-mail sent
  std::filesystem::path releases;     // releases/
  std::filesystem::path update_key;   // update-key/ (minisign pair)
  std::filesystem::path deploy_file;  // quorvel.json, written when the service starts
  std::string public_key;             // the public client key (public-key)
  std::string signing_secret;         // 32 bytes (signing-secret, owner-only)
};

// Creates what is missing (the folder owner-only) and reads the keys; a `public_key` given is
// written as the folder's own. Throws std::runtime_error.
[[nodiscard]] DataFolder open_data_folder(const std::filesystem::path& dir, std::string_view public_key = {});

class AccountService {
 public:
  // Listening once constructed; throws std::runtime_error when the data folder or the port
  // cannot be had.
  explicit AccountService(Options options);
  ~AccountService();
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  [[nodiscard]] int port() const;
  [[nodiscard]] std::string origin() const;  // http://127.0.0.1:PORT
  [[nodiscard]] const DataFolder& data() const;

  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::account
