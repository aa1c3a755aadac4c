#pragma once

// HTTP GET for the updater (libcurl): the release manifest and the update's download. Only
// http and https, redirects included; certificates checked against the system's store. The
// errors are causes in pt-BR, ready to follow a sentence's colon.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvel::shell {

struct HttpGetOptions {
  // The whole exchange, connection included; 0: no limit (a transfer that stalls for a minute
  // is still given up).
  std::chrono::milliseconds timeout{0};
  // The largest body accepted; 0: no limit.
  std::uint64_t max_bytes = 0;
  // Each piece of the body as it arrives, with the size the server announced for the whole
  // body (none when it announced none). Called on the calling thread.
  std::function<void(std::string_view chunk, std::optional<std::uint64_t> announced)> on_chunk;
  // Where the body goes instead of the answer (which is then empty): each piece as it arrives,
  // before `on_chunk` hears of it. A failure ends the transfer and is the call's error.
  std::function<Status(std::string_view chunk)> sink;
};

// The body of a 2xx answer. Errors: "O servidor respondeu 404.", or what went wrong on the
// way with curl's code in parentheses ("Não foi possível conectar ao servidor. (7)"). A host
// under the reserved name "invalid" is never looked up: it is answered as not found at once.
[[nodiscard]] Result<std::string> http_get(const std::string& url, const HttpGetOptions& options = {});

}  // namespace quorvel::shell
