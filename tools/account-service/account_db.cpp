#include "account_db.hpp"

#include <stdexcept>

#include "service_os.hpp"

namespace quorvel::account {
namespace {

// Times are UTC texts ("2026-10-21T12:00:00.000000+00:00"), as the clients read them; the
// service's own bookkeeping (expiry, rate limits) uses whole seconds since 1970.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  user_metadata TEXT NOT NULL DEFAULT '{}',
  email_confirmed_at TEXT,
  confirmation_sent_at TEXT,
  recovery_sent_at TEXT,
  last_sign_in_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  refreshed_at TEXT
);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  revoked INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS email_codes (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('signup', 'recovery')),
  code_hash TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  failed_attempts INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, kind)
);
CREATE TABLE IF NOT EXISTS profiles (
  id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS problem_reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  created_epoch INTEGER NOT NULL,
  category TEXT NOT NULL,
  message TEXT NOT NULL,
  app_version TEXT NOT NULL,
  system TEXT,
  logs TEXT
);
CREATE INDEX IF NOT EXISTS problem_reports_by_user ON problem_reports(user_id, created_epoch);
CREATE INDEX IF NOT EXISTS sessions_by_user ON sessions(user_id);
CREATE INDEX IF NOT EXISTS refresh_tokens_by_session ON refresh_tokens(session_id);
PRAGMA user_version = 1;
)sql";

// The message belongs to the connection's latest failure, so call this before any other SQLite
// call on `db`.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // Only the first statement in `sql` is compiled, since no tail pointer is passed. A failed
  // prepare leaves stmt_ null, so throwing from the constructor leaks nothing.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    fail(db_, "SQL could not be prepared");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, const DbValue& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(value)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else {
    const std::string& s = std::get<std::string>(value);
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary value may be gone before step().
    // The explicit size keeps embedded NULs.
    rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) fail(db_, "a value could not be bound");
  return *this;
}

Statement& Statement::bind_all(const std::vector<DbValue>& values) {
  // Vector positions count from 0 and SQL parameters from 1: values[0] fills the first "?".
  for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "SQL failed");
}

int Statement::run() {
  while (step()) {
  }
  // Rows removed by a foreign key's cascade are not counted: deleting one user with three sessions
  // answers 1. After a SELECT the number is still that of an earlier change.
  return sqlite3_changes(db_);
}

DbValue Statement::column(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_NULL:
      return nullptr;
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
    default:
      // Floating-point and blob columns also come back as text, since DbValue has no alternative
      // for them.
      return text(index);
  }
}

std::string Statement::text(int index) const {
  // The text is fetched before its byte count because this call may convert the value, and the
  // count must be that of the converted form.
  const auto* bytes = sqlite3_column_text(stmt_, index);
  if (bytes == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::optional<std::string> Statement::nullable_text(int index) const {
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
  return text(index);
}

std::int64_t Statement::integer(int index) const { return sqlite3_column_int64(stmt_, index); }

int Statement::columns() const { return sqlite3_column_count(stmt_); }

Database::Database(const std::filesystem::path& file) {
  if (sqlite3_open_v2(os::path_text(file).c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle. Its message is copied before the close that
    // invalidates it, and the close happens here because the destructor does not run after a
    // throwing constructor.
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + os::path_text(file) + ": " + why);
  }
  sqlite3_busy_timeout(db_, 5000);
  // Foreign keys are a setting of the connection, not of the file, so each opening turns them on;
  // without that the schema's ON DELETE CASCADE would do nothing.
  exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
  exec(kSchema);
}

Database::~Database() { sqlite3_close(db_); }

void Database::exec(std::string_view sql) {
  const std::string text(sql);
  char* error = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string why = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("SQL failed: " + why);
  }
}

// IMMEDIATE takes the write lock at once, so no other writer can change what the transaction reads
// before it writes.
Database::Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Database::Transaction::~Transaction() {
  if (!done_) {
    try {
      // A destructor must not throw, and ROLLBACK fails when SQLite has already rolled back by
      // itself.
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void Database::Transaction::commit() {
  db_.exec("COMMIT");
  // Set only after COMMIT succeeds, so a failed commit is still rolled back by the destructor.
  done_ = true;
}

}  // namespace quorvel::account
