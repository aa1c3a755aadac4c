#pragma once

// The page's side of the shell, whatever carries it (ui/BRIDGE.md): one JSON request in, one
// JSON reply out, and native messages pushed to the page. The desktop web view carries it over
// a script message handler; quorvel-dev serve over HTTP on loopback. Both hand every request to
// a `PageBridge`, which checks where it comes from and what it may do, answers it exactly once
// and keeps the page's event listeners.
//
//   request   {"kind":"invoke","cmd":...,"args":{...}} | {"kind":"listen","event":...}
//             | {"kind":"unlisten","id":N} | {"kind":"window","op":...} | {"kind":"app","op":...}
//             | {"kind":"updater","op":"check","timeoutMs":N}
//   reply     {"ok":true,"value":...} | {"ok":false,"error":"text"}
//   messages  {"kind":"event","listener":N,"event":...,"payload":...}
//             | {"kind":"channel","channel":N,"message":...}

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"
#include "shell/shell.hpp"

namespace quorvel::shell {

// The reply envelope's text.
[[nodiscard]] std::string reply_text(const Answer& answer);

// What the page sees when its request is refused: the operation is outside the capability
// ("Operação não permitida: window.setTitle"), or it came from another origin.
[[nodiscard]] std::string operation_refused_text(std::string_view kind, std::string_view op);
inline constexpr std::string_view kOriginRefusedText = "Origem não permitida.";
// A request that is not one of the kinds above (or not JSON at all).
inline constexpr std::string_view kMalformedRequestText = "Pedido inválido.";

class PageBridge {
 public:
  // Delivers one native message to the page; called from any thread, in order per thread.
  using Push = std::function<void(const Json& message)>;
  // Takes the reply envelope's text; called exactly once per accepted request, from any thread.
  using Respond = std::function<void(std::string reply)>;

  // `origin` is the app's own ("quorvel://app", "http://127.0.0.1:PORT"): the only one whose
  // pages may call. `window_label` is the window whose page this is.
  PageBridge(std::string origin, std::string window_label, Push push);

  // One request of the page, on the UI thread. A request from another origin is answered
  // with a refusal. A text that is not a request is not answered: the error says why, and the
  // carrier answers it its own way (a failure reply, or HTTP 400).
  [[nodiscard]] Status handle(AppCore& core, std::string_view request_origin, std::string_view text, Respond respond);

  // Native messages: one event message per listener of that event; a channel message.
  // Any thread.
  void emit(std::string_view event, const Json& payload);
  void send_to_channel(Channel channel, const Json& message);

  // The page went away (reloaded or navigated): its listeners go with it.
  void page_changed();

  [[nodiscard]] const std::string& origin() const { return origin_; }
  [[nodiscard]] std::size_t listener_count(std::string_view event) const;

 private:
  std::string origin_;
  std::string window_label_;
  Push push_;
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::string> listeners_;  // id -> event
  std::uint64_t next_listener_ = 1;                 // never reused in the process's life

  // A window, app or updater operation the capability allows; `request` is the page's whole
  // request (the updater reads its options).
  void answer_operation(AppCore& core, const std::string& kind, const std::string& op, const Json& request,
                        const Reply& reply);
};

// The page's channel placeholders ({"$channel": N}) among a command's arguments, in the form
// the command frame reads ("__CHANNEL__:N"). Anything else stays as it is.
[[nodiscard]] Json translate_channels(Json args);

}  // namespace quorvel::shell
