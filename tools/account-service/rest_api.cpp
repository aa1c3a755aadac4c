// The table routes: the part of the hosted service's table interface the client calls on
// `profiles` and `problem_reports`, under row rules that let a token see and change only its own
// rows. Errors carry the table service's shape, {code, details, hint, message}.

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <span>

#include "service_core.hpp"

namespace quorvel::account {
namespace {

// Decides how read_rows() writes a stored value and what column_value() accepts. On the way in
// only json is set apart: the other types must arrive as a JSON string. The one integer column, a
// report's id, can't be given by a client.
enum class ColumnType { text, integer, json };

// One column a client may name. A column of the database that is not listed, such as
// created_epoch, is treated as nonexistent in select lists, filters and bodies.
struct Column {
  std::string_view name;
  ColumnType type;
  bool nullable;
  bool insertable;  // a client may give it in an insert
  bool updatable;   // a client may change it
};

// The insert and update flags close a whole table to that operation before any column is looked
// at; the flags in Column then decide key by key.
struct Table {
  std::string_view name;
  std::string_view owner;  // the column holding the owning user's id
  std::span<const Column> columns;
  bool insert;
  bool update;

  // Returns null for an unknown name. Request names must pass through here before they are put
  // into SQL text, which keeps that text to names from these tables. The pointers stay valid
  // because the column arrays are static constants.
  [[nodiscard]] const Column* column(std::string_view key) const {
    for (const Column& c : columns) {
      if (c.name == key) return &c;
    }
    return nullptr;
  }
};

// One row per user, made with the account; its owner may change the name only.
constexpr std::array kProfileColumns{
    Column{"id", ColumnType::text, false, false, false},
    Column{"name", ColumnType::text, false, false, true},
    Column{"email", ColumnType::text, false, false, false},
    Column{"created_at", ColumnType::text, false, false, false},
    Column{"updated_at", ColumnType::text, false, false, false},
};

// Written by their senders, who may read their own back but change nothing.
constexpr std::array kReportColumns{
    Column{"id", ColumnType::integer, false, false, false},
    Column{"user_id", ColumnType::text, false, true, false},
    Column{"created_at", ColumnType::text, false, false, false},
    Column{"category", ColumnType::text, false, true, false},
    Column{"message", ColumnType::text, false, true, false},
    Column{"app_version", ColumnType::text, false, true, false},
    Column{"system", ColumnType::json, true, true, false},
    Column{"logs", ColumnType::text, true, true, false},
};

// The tables these routes answer for; find_table() gives 404 for other names. An owner must be one
// of the table's columns, since it goes into each WHERE clause and, for inserts, into the row.
constexpr std::array kTables{
    Table{"profiles", "id", kProfileColumns, false, true},
    Table{"problem_reports", "user_id", kReportColumns, true, false},
};

constexpr std::array<std::string_view, 4> kReportCategories{"bug", "jogo", "sugestao", "outro"};
// The limits for message, version and logs count code points, not bytes, so accented letters count
// once.
constexpr std::size_t kReportMessageMax = 4000;
constexpr std::size_t kReportVersionMax = 40;
constexpr std::size_t kReportLogsMax = 20000;
constexpr std::size_t kReportMessageMin = 5;

// Without details the key is still sent, as JSON null, so the body has the same four keys for each
// error.
void table_error(httplib::Response& res, int status, std::string_view code, std::string_view message,
                 std::optional<std::string> details = std::nullopt) {
  Json body;
  body["code"] = code;
  body["details"] = details ? Json(*details) : Json(nullptr);
  body["hint"] = nullptr;
  body["message"] = message;
  send_json(res, status, body);
}

// The callers pick the status: 401 when there is no signed-in user, 403 when there is one who may
// not do this.
void permission_denied(httplib::Response& res, int status, const Table& table) {
  table_error(res, status, "42501", "permission denied for table " + std::string(table.name));
}

void row_rule_violation(httplib::Response& res, int status, const Table& table) {
  table_error(res, status, "42501",
              "new row violates row-level security policy for table \"" + std::string(table.name) + "\"");
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "ação" takes 6 bytes, two of
// them continuations, and counts as 4. The text is not checked for being valid UTF-8.
std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The result is a view into the argument's storage, so the text passed in must outlive it. The
// casts are needed because std::isspace is undefined for negative char values, which UTF-8 bytes
// can be.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// ---- The request's query -------------------------------------------------------------------

struct Query {
  // Kept in the order requested, since read_rows() matches result columns to this list by
  // position.
  std::vector<const Column*> select;                         // the columns answered
  std::vector<std::pair<const Column*, std::string>> equal;  // col=eq.value
  bool single = false;                                       // one object, not an array
  bool representation = false;                               // Prefer: return=representation
};

// Reads select, filters and headers; answers the request and none on a defect.
std::optional<Query> read_query(const Table& table, const httplib::Request& req, httplib::Response& res) {
  Query q;
  const std::string accept = req.get_header_value("Accept");
  // A search within the header, so the media type is found with a suffix such as "+json" or among
  // several types.
  q.single = accept.find("application/vnd.pgrst.object") != std::string::npos;
  const std::string prefer = req.get_header_value("Prefer");
  q.representation = prefer.find("return=representation") != std::string::npos;
  const auto unknown_column = [&](std::string_view name) {
    table_error(res, 400, "42703", "column " + std::string(table.name) + "." + std::string(name) + " does not exist");
  };
  // Parameters other than select and columns are taken as filters on the column they name. A
  // column filtered twice yields two conditions, and both must hold.
  for (const auto& [key, value] : req.params) {
    if (key == "select") {
      std::string list;
      for (const char c : value) {
        if (!std::isspace(static_cast<unsigned char>(c))) list.push_back(c);
      }
      std::size_t start = 0;
      // The <= lets a trailing comma be noticed. For "id," the second round starts at 3, the
      // length of the list, reads an empty name and refuses it as an unknown column. For "id,name"
      // the rounds start at 0 and 3, and the second ends the loop because no comma is left.
      while (start <= list.size()) {
        const auto comma = list.find(',', start);
        const std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
        if (name == "*") {
          for (const Column& c : table.columns) q.select.push_back(&c);
        } else if (const Column* c = table.column(name)) {
          q.select.push_back(c);
        } else {
          unknown_column(name);
          return std::nullopt;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (key == "columns") {
      // An insert's column list: every key of the body is checked anyway.
    } else {
      const Column* c = table.column(key);
      if (c == nullptr) {
        unknown_column(key);
        return std::nullopt;
      }
      // Other operators are refused rather than ignored; dropping a filter would widen the set of
      // rows that a PATCH changes.
      if (!value.starts_with("eq.")) {
        table_error(res, 400, "PGRST100", "\"failed to parse filter (" + value + ")\"",
                    "only eq filters are answered by this service");
        return std::nullopt;
      }
      // Drops the three characters of "eq.", so "eq.42" is kept as the text 42. It is bound as a
      // parameter later and never becomes part of the SQL.
      q.equal.emplace_back(c, value.substr(3));
    }
  }
  // No select parameter means all listed columns, in table order, just as "*" does.
  if (!req.has_param("select")) {
    for (const Column& c : table.columns) q.select.push_back(&c);
  }
  return q;
}

// The rows the caller may see that pass the filters: "<where>" and its values.
std::pair<std::string, std::vector<DbValue>> visible_rows(const Table& table, const Query& q,
                                                          const std::optional<Caller>& caller) {
  // The owner condition comes first and can't be left out, so filters can only narrow the caller's
  // own rows. For an anonymous caller NULL is bound, and in SQL "= NULL" is never true, so no row
  // matches.
  std::string where = std::string(table.owner) + " = ?";
  std::vector<DbValue> values{caller ? DbValue(caller->user_id) : DbValue(nullptr)};
  // Each filter adds one mark and one value in step. A profiles request with email=eq.x gives "id
  // = ? AND email = ?" with the values user id and x.
  for (const auto& [column, value] : q.equal) {
    where += " AND " + std::string(column->name) + " = ?";
    values.emplace_back(value);
  }
  return {where, values};
}

// Runs the SELECT for reads and for the answers after writes. The caller must hold db_mutex, and
// where goes into the SQL as it stands, so it may hold only known column names and ? marks, with
// values in the order of those marks.
Json read_rows(Impl& self, const Table& table, const Query& q, const std::string& where,
               const std::vector<DbValue>& values) {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < q.select.size(); ++i) sql += (i ? ", " : "") + std::string(q.select[i]->name);
  // A fixed order, so that repeated reads list the same rows alike.
  sql += " FROM " + std::string(table.name) + " WHERE " + where + " ORDER BY rowid";
  auto stmt = self.db->prepare(sql);
  stmt.bind_all(values);
  Json rows = Json::array();
  while (stmt.step()) {
    // Keys in the table's column order, as the table service writes them.
    Json row = Json::object();
    for (std::size_t i = 0; i < q.select.size(); ++i) {
      const Column& c = *q.select[i];
      const DbValue v = stmt.column(static_cast<int>(i));
      if (std::holds_alternative<std::nullptr_t>(v)) {
        row[std::string(c.name)] = nullptr;
      } else if (c.type == ColumnType::integer) {
        row[std::string(c.name)] = stmt.integer(static_cast<int>(i));
      } else if (c.type == ColumnType::json) {
        // column_value() stored this as dumped JSON text. Parsing it again puts the value itself
        // in the answer instead of a quoted string; the last argument turns parse exceptions off.
        row[std::string(c.name)] = Json::parse(stmt.text(static_cast<int>(i)), nullptr, false);
      } else {
        row[std::string(c.name)] = stmt.text(static_cast<int>(i));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows as the Accept header asks: an array, or the one row (406 unless exactly one).
void answer_rows(httplib::Response& res, int status, const Query& q, const Json& rows) {
  if (!q.single) {
    res.status = status;
    res.set_content(dump_compact(rows), "application/json; charset=utf-8");
    return;
  }
  // Both no row and several rows are errors for a client that asked for a single object; the
  // details tell it which case it met.
  if (rows.size() != 1) {
    return table_error(res, 406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                       "The result contains " + std::to_string(rows.size()) + " rows");
  }
  res.status = status;
  res.set_content(dump_compact(rows[0]), "application/vnd.pgrst.object+json; charset=utf-8");
}

// The caller, or the error answered for a token that is not good (none of either for the
// public client key: the anonymous caller sees no row).
bool read_caller(Impl& self, const httplib::Request& req, httplib::Response& res, std::optional<Caller>& caller) {
  // True means the request may go on, false that an error has been answered and the route must
  // return. True with caller still empty is the anonymous case, which each route has to handle:
  // reads find nothing, writes answer 401.
  const Identity who = identify(self, req);
  switch (who.problem) {
    case TokenProblem::none:
      caller = who.caller;
      return true;
    case TokenProblem::anonymous:
      return true;
    case TokenProblem::malformed:
      table_error(res, 401, "PGRST301", "JWT could not be verified");
      return false;
    case TokenProblem::expired:
      table_error(res, 401, "PGRST303", "JWT expired");
      return false;
    case TokenProblem::session_ended:
      table_error(res, 401, "PGRST303", "JWT session has ended");
      return false;
  }
  return false;
}

// A value for a column from a body; answers the request and none when it does not fit.
std::optional<DbValue> column_value(const Table& table, const Column& c, const SortedJson& v, httplib::Response& res) {
  // Null is settled before the type, so a JSON null for a nullable json column is stored as SQL
  // NULL and not as the text "null".
  if (v.is_null()) {
    if (!c.nullable) {
      table_error(res, 400, "23502",
                  "null value in column \"" + std::string(c.name) + "\" of relation \"" + std::string(table.name) +
                      "\" violates not-null constraint");
      return std::nullopt;
    }
    return DbValue(nullptr);
  }
  // Any JSON shape is accepted here and kept as its text.
  if (c.type == ColumnType::json) return DbValue(v.dump());
  // Nothing is converted: a number such as 5 given for a text column is refused, not stored as
  // "5".
  if (!v.is_string()) {
    table_error(res, 400, "22P02",
                "invalid input syntax for column \"" + std::string(c.name) + "\": a text is required");
    return std::nullopt;
  }
  return DbValue(v.get<std::string>());
}

const Table* find_table(const httplib::Request& req, httplib::Response& res) {
  // The first capture group of the path pattern set in register_rest_routes().
  const std::string name = req.matches[1];
  for (const Table& t : kTables) {
    if (t.name == name) return &t;
  }
  table_error(res, 404, "PGRST205", "Could not find the table 'public." + name + "' in the schema cache");
  return nullptr;
}

// ---- Problem reports: the rule that refuses a report --------------------------------------

std::string text_of(const DbValue& v) { return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : ""; }

// The message for the sender when a report may not be stored.
std::optional<std::string> report_refusal(Impl& self, const std::string& user_id,
                                          const std::map<std::string, DbValue, std::less<>>& row, int already) {
  // at() throws for a missing key. It can be used here because insert_rows() first puts every
  // insertable column into the row, with null where the client gave nothing.
  const std::string category = text_of(row.at("category"));
  if (std::find(kReportCategories.begin(), kReportCategories.end(), category) == kReportCategories.end()) {
    return "Escolha o tipo do relato: erro no app, jogo, sugestão ou outro.";
  }
  const std::string message = text_of(row.at("message"));
  // The minimum is measured without surrounding white space, so "  oi  " counts 2 and is refused.
  // The maximum below is measured on the text as sent, since that is what gets stored.
  if (code_points(trim(message)) < kReportMessageMin) return "Escreva pelo menos 5 caracteres sobre o problema.";
  // Null logs read as empty text through text_of() and so pass the limit.
  if (code_points(message) > kReportMessageMax || code_points(text_of(row.at("app_version"))) > kReportVersionMax ||
      code_points(text_of(row.at("logs"))) > kReportLogsMax) {
    return "O relato passou do tamanho permitido. Encurte o texto e tente de novo.";
  }
  auto q = self.db->prepare("SELECT count(*) FROM problem_reports WHERE user_id = ? AND created_epoch > ?");
  // The window is open at its old end: a report stored at second 1000 still counts at 4599 (1000 >
  // 999) and no longer at 4600.
  q.bind_all({user_id, self.now_seconds() - 3600});
  q.step();
  if (q.integer(0) + already >= self.options.reports_per_hour) {
    return "Você já enviou " + std::to_string(self.options.reports_per_hour) +
           " relatos na última hora. Espere um pouco e tente de novo.";
  }
  return std::nullopt;
}

// ---- Routes ---------------------------------------------------------------------------------

void select_rows(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const Table* table = find_table(req, res);
  if (!table) return;
  std::optional<Caller> caller;
  if (!read_caller(self, req, res, caller)) return;
  const auto q = read_query(*table, req, res);
  if (!q) return;
  const auto [where, values] = visible_rows(*table, *q, caller);
  // Held until the rows are read and answered. Token and query are dealt with before it, so a
  // refused request does not wait for this lock here.
  std::lock_guard lock(self.db_mutex);
  answer_rows(res, 200, *q, read_rows(self, *table, *q, where, values));
}

void insert_rows(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const Table* table = find_table(req, res);
  if (!table) return;
  std::optional<Caller> caller;
  if (!read_caller(self, req, res, caller)) return;
  // Tested before the table's insert flag, so an anonymous insert gets 401 for either table.
  if (!caller) return row_rule_violation(res, 401, *table);
  if (!table->insert) return permission_denied(res, 403, *table);
  // Read before the body although only the answer uses it: a bad select list must be refused
  // before anything is written.
  const auto q = read_query(*table, req, res);
  if (!q) return;
  auto body = json_body(req);
  if (!body || !(body->is_object() || body->is_array())) {
    return table_error(res, 400, "PGRST102", "Empty or invalid json");
  }
  // A single object becomes an array of one, so the loop below handles both forms.
  if (body->is_object()) body = SortedJson::array({*body});

  // Every row checked whole before anything is written.
  std::vector<std::map<std::string, DbValue, std::less<>>> rows;
  for (const SortedJson& given : *body) {
    if (!given.is_object()) return table_error(res, 400, "PGRST102", "All object keys must match");
    std::map<std::string, DbValue, std::less<>> row;
    for (const Column& c : table->columns) {
      // Starting from null makes a column the client left out look the same as a missing value to
      // the checks below.
      if (c.insertable) row[std::string(c.name)] = nullptr;
    }
    // The sender may leave the owner out. If it is given, it must equal the token's user, or the
    // row is refused below.
    row[std::string(table->owner)] = caller->user_id;
    for (const auto& [key, value] : given.items()) {
      const Column* c = table->column(key);
      if (c == nullptr) {
        return table_error(
            res, 400, "PGRST204",
            "Could not find the '" + key + "' column of '" + std::string(table->name) + "' in the schema cache");
      }
      if (!c->insertable) return permission_denied(res, 403, *table);
      const auto v = column_value(*table, *c, value, res);
      if (!v) return;
      if (c->name == table->owner && text_of(*v) != caller->user_id) return row_rule_violation(res, 403, *table);
      row[key] = *v;
    }
    // column_value() has already refused explicit nulls, so this catches columns left out of the
    // body: a report without app_version still holds null here and gets 400.
    for (const Column& c : table->columns) {
      if (c.insertable && !c.nullable && std::holds_alternative<std::nullptr_t>(row[std::string(c.name)])) {
        return table_error(res, 400, "23502",
                           "null value in column \"" + std::string(c.name) + "\" of relation \"" +
                               std::string(table->name) + "\" violates not-null constraint");
      }
    }
    rows.push_back(std::move(row));
  }

  // Taken before the transaction and so released after it ends. It also spans the hourly count and
  // the insert, so another request that takes this lock can't store a report between the two.
  std::lock_guard lock(self.db_mutex);
  // One transaction for the whole request: a refusal at a later row returns before commit() is
  // reached.
  Database::Transaction tx(*self.db);
  std::vector<std::int64_t> ids;
  for (const auto& row : rows) {
    if (table->name == "problem_reports") {
      if (const auto refusal = report_refusal(self, caller->user_id, row, static_cast<int>(ids.size()))) {
        return table_error(res, 400, "P0001", *refusal);
      }
    }
    // The time is stored twice: as text for clients, and as seconds for the hourly count in
    // report_refusal(). Neither can come from the body.
    std::string columns = "created_at, created_epoch";
    std::string marks = "?, ?";
    std::vector<DbValue> values{iso_time(self.now(), true), self.now_seconds()};
    // Names, marks and values must grow together, as the values are bound by position after the
    // two times. The names can be joined into the SQL because each was found in the table's
    // columns.
    for (const auto& [name, value] : row) {
      columns += ", " + name;
      marks += ", ?";
      values.push_back(value);
    }
    self.db->prepare("INSERT INTO " + std::string(table->name) + " (" + columns + ") VALUES (" + marks + ")")
        .bind_all(values)
        .run();
    // Gives the rowid of the insert just made on this connection, so it must run before another
    // insert; the lock sees to that.
    auto last = self.db->prepare("SELECT last_insert_rowid()");
    last.step();
    ids.push_back(last.integer(0));
  }
  Json written;
  if (q->representation) {
    // Picks out exactly the rows just written. An empty array in the body leaves the list empty,
    // "IN ()", which SQLite accepts and which matches nothing.
    std::string where = std::string(table->owner) + " = ? AND rowid IN (";
    std::vector<DbValue> values{caller->user_id};
    for (std::size_t i = 0; i < ids.size(); ++i) {
      where += i ? ", ?" : "?";
      values.emplace_back(ids[i]);
    }
    written = read_rows(self, *table, *q, where + ")", values);
  }
  tx.commit();
  self.log_line("problem report stored (" + std::to_string(ids.size()) + ")");
  if (q->representation) return answer_rows(res, 201, *q, written);
  res.status = 201;
}

void update_rows(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const Table* table = find_table(req, res);
  if (!table) return;
  std::optional<Caller> caller;
  if (!read_caller(self, req, res, caller)) return;
  // An anonymous caller gets 401 before the table's update flag is looked at.
  if (!caller) return permission_denied(res, 401, *table);
  if (!table->update) return permission_denied(res, 403, *table);
  const auto q = read_query(*table, req, res);
  if (!q) return;
  const auto body = json_body(req);
  if (!body || !body->is_object()) return table_error(res, 400, "PGRST102", "Empty or invalid json");
  std::string set;
  std::vector<DbValue> values;
  // Builds "name = ?" pieces and their values in the same order. An empty object is allowed: it
  // changes nothing, but the matching rows can still be returned.
  for (const auto& [key, value] : body->items()) {
    const Column* c = table->column(key);
    if (c == nullptr) {
      return table_error(
          res, 400, "PGRST204",
          "Could not find the '" + key + "' column of '" + std::string(table->name) + "' in the schema cache");
    }
    if (!c->updatable) return permission_denied(res, 403, *table);
    const auto v = column_value(*table, *c, value, res);
    if (!v) return;
    set += std::string(set.empty() ? "" : ", ") + key + " = ?";
    values.push_back(*v);
  }
  const auto [where, filter_values] = visible_rows(*table, *q, caller);

  std::lock_guard lock(self.db_mutex);
  Database::Transaction tx(*self.db);
  // The rows changed, so they can be answered after the change.
  std::vector<DbValue> rowids;
  {
    // Needed because the change can make a row stop matching its own filter: with name=eq.Ana and
    // a body that sets the name to Bia, the same WHERE would find nothing afterwards. The inner
    // block ends this statement before the update runs.
    auto s = self.db->prepare("SELECT rowid FROM " + std::string(table->name) + " WHERE " + where);
    s.bind_all(filter_values);
    while (s.step()) rowids.emplace_back(s.integer(0));
  }
  if (!set.empty() && !rowids.empty()) {
    // The time has to follow the new values and precede the rowids, matching the marks: for one
    // changed name the list is name, time, rowid.
    values.emplace_back(iso_time(self.now(), true));
    std::string sql = "UPDATE " + std::string(table->name) + " SET " + set + ", updated_at = ? WHERE rowid IN (";
    for (std::size_t i = 0; i < rowids.size(); ++i) sql += i ? ", ?" : "?";
    values.insert(values.end(), rowids.begin(), rowids.end());
    self.db->prepare(sql + ")").bind_all(values).run();
  }
  Json changed;
  // Read inside the transaction and under the same lock, so the answer shows the rows as this
  // request left them.
  if (q->representation) {
    std::string in = std::string(table->owner) + " = ? AND rowid IN (";
    std::vector<DbValue> in_values{caller->user_id};
    for (std::size_t i = 0; i < rowids.size(); ++i) in += i ? ", ?" : "?";
    in_values.insert(in_values.end(), rowids.begin(), rowids.end());
    changed = read_rows(self, *table, *q, in + ")", in_values);
  }
  tx.commit();
  if (q->representation) return answer_rows(res, 200, *q, changed);
  res.status = 204;
}

// The table and token are still checked first, so an unknown table gives 404 and a bad token its
// own 401 before the general refusal.
void delete_rows(Impl& self, const httplib::Request& req, httplib::Response& res) {
  const Table* table = find_table(req, res);
  if (!table) return;
  std::optional<Caller> caller;
  if (!read_caller(self, req, res, caller)) return;
  // Rows go only with their account (the account-actions function).
  permission_denied(res, caller ? 403 : 401, *table);
}

}  // namespace

void register_rest_routes(Impl& self) {
  // Wraps a handler in the two-argument form the server calls. The handler pointer is copied,
  // since the parameter is gone once route returns; self is held by reference and must live as
  // long as the server may call these routes.
  const auto route = [&self](void (*handler)(Impl&, const httplib::Request&, httplib::Response&)) {
    return [&self, handler](const httplib::Request& req, httplib::Response& res) { handler(self, req, res); };
  };
  // The group limits names to letters, digits and underscores, so a path with other characters in
  // that place never reaches these handlers.
  const std::string path = "/rest/v1/([A-Za-z0-9_]+)";
  self.server.Get(path, route(select_rows));
  self.server.Post(path, route(insert_rows));
  self.server.Patch(path, route(update_rows));
  self.server.Delete(path, route(delete_rows));
}

}  // namespace quorvel::account
