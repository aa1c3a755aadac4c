// The page bridge's request reader, with the program's own window and capability on a headless
// shell: any text from the app's own origin is refused as not a request (and nothing runs and
// nothing is answered), or answered exactly once with an envelope ({"ok": true, "value"} or
// {"ok": false, "error": text}); from any other origin, whatever the text, the one answer is
// the origin's refusal and nothing runs. The commands behind it are stand-ins that answer at
// once (or, for "twice", try to answer twice); the command table's own reading is the
// command_args target's.

#include <memory>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/app_state.hpp"
#include "common/json.hpp"
#include "fuzz_input.hpp"
#include "scripted_pc.hpp"
#include "shell/bridge.hpp"
#include "shell/headless/headless.hpp"

namespace {

constexpr std::string_view kOrigin = "quorvel://app";

quorvel::fuzz::ScriptedPc& pc() {
  static quorvel::fuzz::ScriptedPc machine;
  return machine;
}

bool is_envelope(const std::string& reply) {
  const auto doc = quorvel::parse_strict(reply);
  if (!doc || !doc->is_object() || doc->size() != 2) return false;
  const auto ok = doc->find("ok");
  if (ok == doc->end() || !ok->is_boolean()) return false;
  if (ok->get<bool>()) return doc->contains("value");
  const auto error = doc->find("error");
  return error != doc->end() && error->is_string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput in(data, size);
  const bool other_origin = (in.byte() & 1) != 0;
  const std::string origin = other_origin ? std::string(in.text()) : std::string(kOrigin);
  const std::string_view text = in.rest();

  auto backend = std::make_shared<shell::headless::HeadlessBackend>(pc().env());
  std::vector<std::string> ran;
  shell::AppContext context = bare_app_context();
  context.capability = interface_capability();
  auto built = shell::Builder()
                   .invoke_handler([&ran](shell::InvokeCall& call) {
                     ran.push_back(call.command);
                     if (call.command == "twice") {
                       call.reply.resolve("first");
                       call.reply.reject("second");
                     } else if (call.command == "falha") {
                       call.reply.reject(call.args);
                     } else if (call.command == "eco") {
                       call.reply.resolve(call.args);
                     } else {
                       return false;
                     }
                     return true;
                   })
                   .updater([&ran](const shell::AppHandle&, const Json& request, shell::Reply reply) {
                     ran.push_back("updater");
                     reply.resolve(request);
                   })
                   .on_window_event([](const shell::AppHandle&, shell::Window&, shell::WindowEvent& e) {
                     if (e.kind == shell::WindowEventKind::close_requested) e.prevent_close();
                   })
                   .build(backend, std::move(context));
  require(built.has_value(), "the application builds");
  std::vector<Json> pushed;
  shell::PageBridge bridge(std::string(kOrigin), "main", [&pushed](const Json& m) { pushed.push_back(m); });

  std::vector<std::string> replies;
  const Status handled =
      bridge.handle(*backend->core(), origin, text, [&replies](std::string reply) { replies.push_back(std::move(reply)); });
  backend->pump();

  if (origin != kOrigin) {
    require(handled.has_value(), "another origin's request is handled");
    require(replies.size() == 1 && replies[0] == R"({"ok":false,"error":"Origem não permitida."})",
            "another origin gets only the refusal");
    require(ran.empty(), "nothing runs for another origin");
    return 0;
  }
  if (!handled) {
    require(handled.error().text == shell::kMalformedRequestText, "a refused text is not a request");
    require(replies.empty() && ran.empty(), "a text that is not a request is not answered and runs nothing");
    return 0;
  }
  require(replies.size() == 1, "a request is answered exactly once");
  require(is_envelope(replies[0]), "every reply is an envelope");
  require(ran.size() <= 1, "a request runs at most one thing");
  return 0;
}
