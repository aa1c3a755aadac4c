/*
 * Turns a page's request text into work for AppCore and pushes events and channel messages back to
 * the page. A request passes the origin check, then parsing; an invoke goes on to the core, while
 * other kinds must first be allowed by the window's capability. Listening is handled here in a
 * table of ids that requests, emit and page_changed share under a mutex, which is released before
 * anything is answered or pushed. Answers leave through a Reply as one JSON envelope, but a
 * malformed request is reported only as a failed Status.
 */
#include "shell/bridge.hpp"

#include <array>
#include <optional>
#include <vector>

namespace quorvel::shell {
namespace {

constexpr std::array<std::string_view, 6> kKinds = {"invoke", "listen", "unlisten", "window", "app", "updater"};

// The fields a request may carry; unknown ones are skipped, a field given twice is invalid.
struct Request {
  std::string kind;
  std::optional<std::string> cmd;
  std::optional<Json> args;
  std::optional<std::string> event;
  std::optional<std::uint64_t> id;
  std::optional<std::string> op;
  // Kept for the updater, whose hook gets the full request, including members this struct has no
  // field for.
  Json whole;
};

std::optional<Request> read_request(std::string_view text) {
  auto doc = parse_strict(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  try {
    Request r;
    RecordReader reader(*doc);
    r.kind = reader.required("kind", read_string);
    reader.optional("cmd", r.cmd, read_string);
    reader.optional("args", r.args, [](const Json& v) {
      if (!v.is_object()) json_invalid_type(v, "a map");
      return v;
    });
    reader.optional("event", r.event, read_string);
    reader.optional("id", r.id, read_u64);
    reader.optional("op", r.op, read_string);
    bool known = false;
    for (const std::string_view k : kKinds) known = known || r.kind == k;
    if (!known) return std::nullopt;
    // PageBridge::handle dereferences these optionals without testing them again, so each kind
    // must be refused here when its own field is missing.
    if (r.kind == "invoke" && !r.cmd) return std::nullopt;
    if (r.kind == "listen" && !r.event) return std::nullopt;
    if (r.kind == "unlisten" && !r.id) return std::nullopt;
    if ((r.kind == "window" || r.kind == "app" || r.kind == "updater") && !r.op) return std::nullopt;
    // The reader works on *doc, so the document is moved only after the last field is read.
    r.whole = std::move(*doc);
    return r;
  } catch (const JsonInvalid&) {
    return std::nullopt;
  }
}

// Matches an object whose single member is "$channel" with a number from 1 to 2147483647. Anything
// else, such as 0 or an object with a second member, stays an ordinary argument.
std::optional<std::uint32_t> channel_placeholder(const Json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  const auto it = value.find("$channel");
  if (it == value.end() || !it->is_number_unsigned()) return std::nullopt;
  const auto id = it->get<std::uint64_t>();
  if (id == 0 || id >= (1ULL << 31)) return std::nullopt;
  return static_cast<std::uint32_t>(id);
}

}  // namespace

std::string reply_text(const Answer& answer) {
  Json envelope = Json::object();
  envelope["ok"] = answer.resolved;
  if (answer.resolved) {
    envelope["value"] = answer.value;
  } else {
    // The page gets an error as text in every case: a rejection with the object {"code":5} arrives
    // as a string holding that JSON.
    envelope["error"] = answer.value.is_string() ? answer.value : Json(dump_compact(answer.value));
  }
  return dump_compact(envelope);
}

std::string operation_refused_text(std::string_view kind, std::string_view op) {
  std::string what(kind);
  what.append(".").append(op);
  return fail_with_cause("Operação não permitida", what).value().text;
}

// Only direct members are looked at; a placeholder nested deeper stays as it is.
// {"out":{"$channel":7}} becomes the prefix followed by "7", the form read_channel accepts.
Json translate_channels(Json args) {
  if (!args.is_object()) return args;
  for (auto& member : args.items()) {
    if (const auto id = channel_placeholder(member.value())) {
      member.value() = std::string(kChannelPrefix) + std::to_string(*id);
    }
  }
  return args;
}

PageBridge::PageBridge(std::string origin, std::string window_label, Push push)
    : origin_(std::move(origin)), window_label_(std::move(window_label)), push_(std::move(push)) {}

Status PageBridge::handle(AppCore& core, std::string_view request_origin, std::string_view text, Respond respond) {
  const Reply reply([respond = std::move(respond)](shell::Answer answer) { respond(reply_text(answer)); });
  // Another origin learns nothing, not even whether its request was well formed.
  if (request_origin != origin_) {
    reply.reject(std::string(kOriginRefusedText));
    return {};
  }
  auto request = read_request(text);
  if (!request) return fail(std::string(kMalformedRequestText));

  if (request->kind == "invoke") {
    // Absent args become an empty object, so the handler gets an object either way.
    core.deliver_call(*request->cmd, translate_channels(request->args.value_or(Json::object())), reply);
    return {};
  }
  // These two kinds carry no op of their own, so the kind stands in for it: "listen" is checked as
  // "event:listen", while a window request to minimize is checked as "window:minimize".
  const std::string op = request->kind == "listen" || request->kind == "unlisten" ? request->kind : *request->op;
  const std::string capability_kind = request->kind == "listen" || request->kind == "unlisten" ? "event" : request->kind;
  if (!core.context().capability.allows(window_label_, capability_kind + ":" + op)) {
    reply.reject(operation_refused_text(capability_kind, op));
    return {};
  }
  if (request->kind == "listen") {
    std::uint64_t id = 0;
    {
      std::lock_guard lock(mutex_);
      id = next_listener_++;
      listeners_.emplace(id, *request->event);
    }
    reply.resolve(id);
    return {};
  }
  if (request->kind == "unlisten") {
    {
      std::lock_guard lock(mutex_);
      // An id that is not in the table erases nothing and is still answered as done.
      listeners_.erase(*request->id);
    }
    reply.resolve(nullptr);
    return {};
  }
  answer_operation(core, request->kind, op, request->whole, reply);
  return {};
}

void PageBridge::answer_operation(AppCore& core, const std::string& kind, const std::string& op, const Json& request,
                                  const Reply& reply) {
  if (kind == "app") {
    if (op == "version") {
      reply.resolve(core.context().version);
    } else if (op == "restart") {
      // Answered before the restart is requested, since the page may be gone afterwards.
      reply.resolve(nullptr);
      core.handle().restart();
    } else {
      reply.reject(operation_refused_text(kind, op));
    }
    return;
  }
  if (kind == "updater") {
    core.deliver_updater_request(request, reply);
    return;
  }
  // Looked up for each operation, as the window may have closed since the last one.
  const auto window = core.backend().window(window_label_);
  if (!window) {
    reply.reject("A janela não existe mais.");
    return;
  }
  Status done;
  if (op == "isVisible") {
    // Seen: shown, not minimized and not wholly covered (as "app-visibility" says it later).
    const auto visible = window->is_visible();
    const auto minimized = window->is_minimized();
    const auto covered = window->is_covered();
    // A state that cannot be read takes a default: unknown visibility counts as hidden, unknown
    // minimized or covered as not so.
    reply.resolve(visible.value_or(false) && !minimized.value_or(false) && !covered.value_or(false));
    return;
  }
  if (op == "minimize") {
    done = window->minimize();
  } else if (op == "close") {
    done = window->close();
  } else if (op == "startDragging") {
    done = window->start_dragging();
  } else {
    reply.reject(operation_refused_text(kind, op));
    return;
  }
  if (done) {
    reply.resolve(nullptr);
  } else {
    reply.reject(done.error().text);
  }
}

void PageBridge::emit(std::string_view event, const Json& payload) {
  // The matching ids are copied under the lock and pushed after it, so push_ may lead back into
  // this object without a deadlock. A listener removed in between can still get this event.
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, name] : listeners_) {
      if (name == event) ids.push_back(id);
    }
  }
  for (const std::uint64_t id : ids) {
    Json message = Json::object();
    message["kind"] = "event";
    message["listener"] = id;
    message["event"] = std::string(event);
    message["payload"] = payload;
    push_(message);
  }
}

// No table of channels is kept here; the id in the message is all the page has to find the
// receiver.
void PageBridge::send_to_channel(Channel channel, const Json& message) {
  Json m = Json::object();
  m["kind"] = "channel";
  m["channel"] = channel.id;
  m["message"] = message;
  push_(m);
}

// The listeners belonged to the former page. next_listener_ is not reset, so a late unlisten with
// an old id cannot remove a listener of the new page.
void PageBridge::page_changed() {
  std::lock_guard lock(mutex_);
  listeners_.clear();
}

std::size_t PageBridge::listener_count(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [id, name] : listeners_) n += name == event ? 1 : 0;
  return n;
}

}  // namespace quorvel::shell
