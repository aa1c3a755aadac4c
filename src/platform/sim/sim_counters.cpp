/*
 * Answers performance counter queries from values declared in the machine file. The constructor
 * turns the file's sections into declared paths, instances and forced failures, none of which
 * change afterwards. A caller opens a query, adds counters to it, collects, then reads one value
 * or an array; the reads return what the last collection stored and do not look at the clock.
 * Queries and counters sit in two maps joined by handles and guarded by one mutex.
 */
#include "platform/sim/sim_counters.hpp"

#include <stdexcept>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "platform/sim/machine_file.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

// Statuses without a case here, such as PDH_INVALID_DATA or PDH_CSTATUS_BAD_COUNTERNAME, keep
// their code and share the general text, so errors must be told apart by code.
OsError pdh_error(std::uint32_t status) {
  switch (status) {
    case pdh::PDH_MORE_DATA: return OsError{status, "Há mais dados para retornar do que cabem no buffer fornecido.\r\n"};
    case pdh::PDH_NO_DATA: return OsError{status, "Não há dados para retornar.\r\n"};
    case pdh::PDH_CSTATUS_NO_OBJECT: return OsError{status, "O objeto especificado não foi encontrado no computador.\r\n"};
    case pdh::PDH_CSTATUS_NO_COUNTER: return OsError{status, "O contador especificado não foi encontrado.\r\n"};
    case pdh::PDH_INVALID_HANDLE: return OsError{status, "O identificador não é um objeto PDH válido.\r\n"};
    default: return OsError{status, "Erro do contador de desempenho.\r\n"};
  }
}

// "*" stands for any run of characters; the rest is compared ignoring ASCII case, as PDH does.
bool glob_match(std::string_view pattern, std::string_view text) {
  // star is the last '*' seen and resume the text position where its run ends. On a mismatch the
  // run grows by one character and matching restarts just after the star. With "*_3D" and
  // "pid_3_3d", the first "_3" fails at the next '_', so resume moves from 3 to 4 and then to 5,
  // where "_3d" fits.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && ascii_lower(pattern[p]) == ascii_lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over once the text is used up means no match: "ab*c" fails on "ab", while "ab*"
  // passes.
  return p == pattern.size();
}

// Leaves the instance out; add_english_counter matches that part by its own rules.
bool same_counter(const SimCounters::Path& a, const SimCounters::Path& b) {
  return equals_ignore_ascii_case(a.object, b.object) && equals_ignore_ascii_case(a.counter, b.counter);
}

// Looks at the instance alone: a '*' in the object or counter name is an ordinary character.
bool has_wildcard(const SimCounters::Path& p) { return p.instance && p.instance->find('*') != std::string::npos; }

// The size PDH asks for: one PDH_FMT_COUNTERVALUE_ITEM_W (24 bytes) and the UTF-16 name with
// its NUL per item.
std::uint32_t array_bytes(const std::vector<PdhItem>& items) {
  // One item named "_Total" needs 24 + 2 * (6 + 1) = 38 bytes.
  std::size_t bytes = 0;
  for (const PdhItem& item : items) bytes += 24 + 2 * (utf8_to_utf16_lossy(item.name).size() + 1);
  return static_cast<std::uint32_t>(bytes);
}

}  // namespace

std::optional<SimCounters::Path> SimCounters::parse_path(std::string_view path) {
  // The shortest path that can pass has one letter for each name: "\A\B", four characters.
  if (path.size() < 4 || path.front() != '\\') return std::nullopt;
  const std::size_t last = path.rfind('\\');
  if (last == 0 || last + 1 >= path.size()) return std::nullopt;
  Path p;
  p.counter = std::string(path.substr(last + 1));
  // For "\Processor(_Total)\% Processor Time" last is 18 and head is "Processor(_Total)". The
  // first '(' is at 9, which leaves "_Total" as the instance (17 - 9 - 2 = 6 characters). Later
  // parentheses stay inside the instance, and "()" gives an empty instance, which is not the same
  // as none.
  std::string_view head = path.substr(1, last - 1);
  if (!head.empty() && head.back() == ')') {
    const std::size_t open = head.find('(');
    if (open == std::string_view::npos || open == 0) return std::nullopt;
    p.object = std::string(head.substr(0, open));
    p.instance = std::string(head.substr(open + 1, head.size() - open - 2));
  } else {
    // Without an instance, a further backslash is refused, so a path that starts with a computer
    // name, like "\\PC\Memory\Available Bytes", does not parse.
    if (head.empty() || head.find('\\') != std::string_view::npos) return std::nullopt;
    p.object = std::string(head);
  }
  return p;
}

SimCounters::SimCounters(Clock& clock, const json& machine) : clock_(clock) {
  for (const auto& [path, desc] : section(machine, "counters").items()) {
    const auto parsed = parse_path(path);
    if (!parsed) throw MachineFileError("counters", "holds a bad counter path: " + path);
    // Wildcard paths are kept here too, so add_english_counter can tell a known counter that has
    // no instances from an unknown one.
    declared_.push_back(*parsed);
    if (has_wildcard(*parsed)) continue;  // declares the counter, no instance of its own
    Instance i;
    i.path = *parsed;
    i.wave = Wave::parse(desc, path, "counters[" + path + "]", -1e15, 1e15);
    if (desc.is_object()) {
      i.rate = field_bool(desc, "rate", false, "counters[" + path + "]");
      if (desc.contains("status")) i.status = machine_number32(desc["status"], "counters[" + path + "].status");
    }
    instances_.push_back(std::move(i));
  }
  for (const auto& [op, code] : section(machine, "counter_failures").items()) {
    // A misspelt call name is refused at load; failure() would never look it up and the wanted
    // failure would silently not happen.
    if (op != "open_query" && op != "add" && op != "collect" && op != "value" && op != "array") {
      throw MachineFileError("counter_failures", "names an unknown call: " + op);
    }
    failures_[op] = machine_number32(code, "counter_failures." + op);
  }
}

// Reads a map that only the constructor fills, which is why open_query can ask before it takes the
// mutex.
std::optional<std::uint32_t> SimCounters::failure(const std::string& op) const {
  const auto it = failures_.find(op);
  if (it == failures_.end()) return std::nullopt;
  return it->second;
}

OsResult<PdhQuery> SimCounters::open_query() {
  if (const auto code = failure("open_query")) return os_fail(pdh_error(*code));
  std::lock_guard lock(mutex_);
  // Queries and counters draw from the same sequence, so a handle of one kind is never found among
  // the other, and closing does not free a number for reuse.
  const PdhQuery q = next_handle_++;
  queries_[q] = Query{};
  return q;
}

OsResult<PdhCounter> SimCounters::add_english_counter(PdhQuery query, std::string_view path) {
  std::lock_guard lock(mutex_);
  if (!queries_.contains(query)) return os_fail(pdh_error(pdh::PDH_INVALID_HANDLE));
  if (const auto code = failure("add")) return os_fail(pdh_error(*code));
  const auto pattern = parse_path(path);
  if (!pattern) return os_fail(pdh_error(pdh::PDH_CSTATUS_BAD_COUNTERNAME));
  // Object and counter are tracked apart because each missing part has its own status. The counter
  // counts as known only under a matching object.
  bool object_known = false;
  bool counter_known = false;
  for (const Path& d : declared_) {
    if (!equals_ignore_ascii_case(d.object, pattern->object)) continue;
    object_known = true;
    if (equals_ignore_ascii_case(d.counter, pattern->counter)) counter_known = true;
  }
  if (!object_known) return os_fail(pdh_error(pdh::PDH_CSTATUS_NO_OBJECT));
  if (!counter_known) return os_fail(pdh_error(pdh::PDH_CSTATUS_NO_COUNTER));
  Counter c;
  c.query = query;
  c.pattern = *pattern;
  for (std::size_t i = 0; i < instances_.size(); ++i) {
    const Path& p = instances_[i].path;
    if (!same_counter(p, *pattern)) continue;
    // A pattern without an instance takes only paths without one; "*" does not match those. A
    // wildcard that matches nothing is still added, and its array read later succeeds with an
    // empty list.
    const bool match = !pattern->instance ? !p.instance
                                          : p.instance && glob_match(*pattern->instance, *p.instance);
    if (match) c.instances.push_back(i);
  }
  // A single instance named outright must exist (PDH checks it when adding).
  if (!has_wildcard(*pattern) && c.instances.empty()) return os_fail(pdh_error(pdh::PDH_CSTATUS_NO_OBJECT));
  const PdhCounter h = next_handle_++;
  counters_[h] = std::move(c);
  queries_[query].counters.push_back(h);
  return h;
}

OsStatus SimCounters::collect_query_data(PdhQuery query) {
  std::lock_guard lock(mutex_);
  const auto q = queries_.find(query);
  if (q == queries_.end()) return os_fail(pdh_error(pdh::PDH_INVALID_HANDLE));
  // Leaves before the count and the time are updated, so a forced failure does not serve as the
  // first collection of a rate.
  if (const auto code = failure("collect")) return os_fail(pdh_error(*code));
  bool any = false;
  const double now = clock_seconds(clock_);
  const double before = q->second.last_seconds;
  const int collections = ++q->second.collections;
  q->second.last_seconds = now;
  for (const PdhCounter handle : q->second.counters) {
    Counter& c = counters_.at(handle);
    any = true;
    c.collected = true;
    c.last.clear();
    for (const std::size_t index : c.instances) {
      const Instance& i = instances_[index];
      PdhItem item;
      item.name = i.path.instance.value_or("");
      item.value.c_status = i.status;
      // A rate needs an earlier collection to measure from; until then this status replaces the
      // one the machine file declares. The count belongs to the query, not to the counter.
      if (i.rate && collections < 2) {
        item.value.c_status = pdh::PDH_CSTATUS_INVALID_DATA;
      } else if (i.rate && now > before) {
        // Mean over the interval: if the integral goes from 500 to 600 between seconds 10 and 12,
        // the value is 100 / 2 = 50. When the clock has not moved forward, the branch below gives
        // the momentary value instead and avoids dividing by zero.
        item.value.value = (i.wave.integral(now) - i.wave.integral(before)) / (now - before);
      } else {
        item.value.value = i.wave.at(now);
      }
      c.last.push_back(std::move(item));
    }
  }
  // A query without counters ends here, with its collection count and time already advanced.
  if (!any) return os_fail(pdh_error(pdh::PDH_NO_DATA));
  return {};
}

OsResult<PdhValue> SimCounters::get_formatted_counter_value(PdhCounter counter) {
  std::lock_guard lock(mutex_);
  const auto c = counters_.find(counter);
  if (c == counters_.end()) return os_fail(pdh_error(pdh::PDH_INVALID_HANDLE));
  if (const auto code = failure("value")) return os_fail(pdh_error(*code));
  // A wildcard may stand for several instances, so it must be read through
  // get_formatted_counter_array.
  if (has_wildcard(c->second.pattern)) return os_fail(pdh_error(pdh::PDH_INVALID_ARGUMENT));
  if (!c->second.collected || c->second.last.empty()) return os_fail(pdh_error(pdh::PDH_INVALID_DATA));
  // Success here covers the call alone; the item's own c_status can still say that the value is
  // not valid, as after a rate's first collection.
  return c->second.last.front().value;
}

OsResult<std::vector<PdhItem>> SimCounters::get_formatted_counter_array(PdhCounter counter,
                                                                        std::uint32_t& buffer_bytes) {
  std::lock_guard lock(mutex_);
  const auto c = counters_.find(counter);
  if (c == counters_.end()) return os_fail(pdh_error(pdh::PDH_INVALID_HANDLE));
  if (const auto code = failure("array")) return os_fail(pdh_error(*code));
  if (!c->second.collected) return os_fail(pdh_error(pdh::PDH_INVALID_DATA));
  const auto& items = c->second.last;
  if (items.empty()) return std::vector<PdhItem>{};
  const std::uint32_t needed = array_bytes(items);
  // A first call with 0 gets PDH_MORE_DATA and the size, and a second call with that size gets the
  // items. A counter's instances and their names are fixed when it is added, so a collection
  // between the two calls does not change the size.
  if (buffer_bytes < needed) {
    buffer_bytes = needed;
    return os_fail(pdh_error(pdh::PDH_MORE_DATA));
  }
  return items;
}

OsStatus SimCounters::close_query(PdhQuery query) {
  std::lock_guard lock(mutex_);
  const auto q = queries_.find(query);
  if (q == queries_.end()) return os_fail(pdh_error(pdh::PDH_INVALID_HANDLE));
  // The counters go first, while the query's list of them still exists. Their handles answer
  // PDH_INVALID_HANDLE from then on.
  for (const PdhCounter handle : q->second.counters) counters_.erase(handle);
  queries_.erase(q);
  return {};
}

std::size_t SimCounters::open_queries() {
  std::lock_guard lock(mutex_);
  return queries_.size();
}

}  // namespace quorvel::platform::sim
