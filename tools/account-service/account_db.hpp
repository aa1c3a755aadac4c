#pragma once

// The account service's database: one SQLite file with the users, their sessions and refresh
// tokens, the pending e-mail codes, and the two tables the clients reach (`profiles`,
// `problem_reports`). Every statement is prepared and every value bound: no text from a
// request ever becomes SQL. Column and table names come only from the fixed table
// descriptions of the service.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvel::account {

// A bound value or a column read back.
using DbValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, const DbValue& value);  // from 1
  Statement& bind_all(const std::vector<DbValue>& values);
  // True while a row is there; throws on an error.
  bool step();
  // Runs to the end; answers the rows changed.
  int run();

  [[nodiscard]] DbValue column(int index) const;
  [[nodiscard]] std::string text(int index) const;  // "" for NULL
  [[nodiscard]] std::optional<std::string> nullable_text(int index) const;
  [[nodiscard]] std::int64_t integer(int index) const;
  [[nodiscard]] int columns() const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  // Opens (creating when missing) the file, with foreign keys on and the schema in place.
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  [[nodiscard]] Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  void exec(std::string_view sql);

  // BEGIN IMMEDIATE ... COMMIT, rolled back when the scope ends without commit().
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    Database& db_;
    bool done_ = false;
  };

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace quorvel::account
