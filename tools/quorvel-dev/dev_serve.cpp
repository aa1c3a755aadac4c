// quorvel-dev serve: the application as the desktop shell runs it (the same embedded interface,
// context, start-up, window handlers and dispatcher, on the tool's PC), with the window
// replaced by the headless shell and the page's bridge carried over HTTP on loopback, for
// browser tests (ui/BRIDGE.md, "The test server carrier").
//
// Only 127.0.0.1 is listened on; a request whose Host header names anything but this server is
// refused (403), so no other name can be pointed at it. A new random token per run guards the
// bridge: a call without it is refused (401) and nothing runs.

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "common/hex.hpp"
#include "common/json.hpp"
#include "dev_command.hpp"
#include "app/app_context.hpp"
#include "app/app_run.hpp"
#include "app/register_commands.hpp"
#include "lib/crash_log.hpp"
#include "app/ui_assets.hpp"
#include "shell/assets.hpp"
#include "shell/bridge.hpp"
#include "shell/headless/headless.hpp"

// Last: on Windows the library brings in Winsock's and Windows' headers, whose macros would
// rewrite the seam's constants of the same names.
#include "bridge_server.hpp"

namespace quorvel::dev {
namespace {

const DevCommand kSelf{"serve", "serve [--port PORT]", nullptr};
constexpr std::size_t kKeptMessages = 256;
constexpr auto kPollPatience = std::chrono::seconds(20);
constexpr std::string_view kTokenHeader = "X-Quorvel-Token";

std::string new_token() {
  std::random_device random;
  std::string bytes;
  for (int i = 0; i < 6; ++i) {
    const std::uint32_t word = random();
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((word >> (8 * b)) & 0xFF));
  }
  return hex_encode(bytes);
}

bool same_token(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  return difference == 0;
}

// The native messages for the page, numbered from 1, the last 256 kept, handed out by long poll.
class MessageQueue {
 public:
  void push(const Json& message) {
    {
      std::lock_guard lock(mutex_);
      Json numbered = Json::object();
      numbered["seq"] = ++seq_;
      for (const auto& member : message.items()) numbered[member.key()] = member.value();
      kept_.push_back(std::move(numbered));
      if (kept_.size() > kKeptMessages) kept_.pop_front();
    }
    wake_.notify_all();
  }

  // Every kept message after `after`, waiting a while for one when there is none.
  Json after(std::uint64_t after) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, kPollPatience, [&] { return stopping_ || seq_ > after; });
    Json list = Json::array();
    for (const Json& m : kept_) {
      if (m.at("seq").get<std::uint64_t>() > after) list.push_back(m);
    }
    return Json::object({{"messages", list}});
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Json> kept_;
  std::uint64_t seq_ = 0;
  bool stopping_ = false;
};

void no_store(httplib::Response& res) { res.set_header("Cache-Control", "no-store"); }

}  // namespace

int run_serve(DevContext& context, Args args) {
  int port = 0;
  if (args.size() == 2 && args[0] == "--port") {
    try {
      port = std::stoi(args[1]);
    } catch (const std::exception&) {
      return usage_error(kSelf);
    }
  } else if (!args.empty()) {
    return usage_error(kSelf);
  }

  platform::Machine& machine = context.machine();
  install_crash_hook();
  set_crash_log_machine(&machine);

  auto app_context = build_app_context(embedded_ui_assets());
  if (!app_context) {
    std::fprintf(stderr, "quorvel-dev serve: %s\n", app_context.error().text.c_str());
    return 1;
  }
  const auto content_policy = app_context->content_policy;
  const auto asset = app_context->asset;

  httplib::Server server;
  const int bound = bind_bridge_server(server, port);
  if (bound < 0) {
    std::fprintf(stderr, "quorvel-dev serve: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  const std::string host = "127.0.0.1:" + std::to_string(bound);
  const std::string origin = "http://" + host;
  const std::string token = new_token();
  const std::string policy = content_policy(origin);

  auto messages = std::make_shared<MessageQueue>();
  auto bridge = std::make_shared<shell::PageBridge>(origin, "main", [messages](const Json& m) { messages->push(m); });
  auto backend = std::make_shared<shell::headless::HeadlessBackend>(machine.env());
  backend->attach_bridge(bridge);

  server.set_payload_max_length(1 << 20);
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Host") != host) {
      res.status = 403;
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const auto authorized = [&](const httplib::Request& req, httplib::Response& res) {
    if (same_token(req.get_header_value(std::string(kTokenHeader).c_str()), token)) return true;
    res.status = 401;
    return false;
  };
  server.Post("/bridge/request", [&](const httplib::Request& req, httplib::Response& res) {
    if (!authorized(req, res)) return;
    const std::string caller = req.has_header("Origin") ? req.get_header_value("Origin") : origin;
    auto reply = std::make_shared<std::promise<std::optional<std::string>>>();
    auto answer = reply->get_future();
    const Status queued = backend->run_on_ui_thread([&, caller, reply, body = req.body] {
      const Status handled = bridge->handle(*backend->core(), caller, body, [reply](std::string envelope) {
        reply->set_value(std::move(envelope));
      });
      if (!handled) reply->set_value(std::nullopt);
    });
    // Only the request's handling keeps the promise: a request the application drops unanswered
    // (the update being installed as it ends) breaks it, and this answer ends instead of waiting.
    reply.reset();
    if (!queued) {
      res.status = 503;
      return;
    }
    std::optional<std::string> envelope;
    try {
      envelope = answer.get();
    } catch (const std::future_error&) {
      res.status = 503;  // the application ended before it could answer
      return;
    }
    no_store(res);
    if (!envelope) {
      res.status = 400;
      return;
    }
    res.set_content(*envelope, "application/json");
  });
  server.Post("/bridge/messages", [&](const httplib::Request& req, httplib::Response& res) {
    if (!authorized(req, res)) return;
    const auto after = read_strict(req.body, [](const Json& v) {
      std::uint64_t n = 0;
      RecordReader reader(v);
      reader.optional("after", n, read_u64);
      return n;
    });
    if (!after) {
      res.status = 400;
      return;
    }
    no_store(res);
    res.set_content(dump_compact(messages->after(*after)), "application/json");
  });
  const auto not_post = [](const httplib::Request&, httplib::Response& res) { res.status = 405; };
  server.Get("/bridge/.*", not_post);
  server.Put("/bridge/.*", not_post);
  server.Delete("/bridge/.*", not_post);
  server.Patch("/bridge/.*", not_post);
  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.path == "/" ? "/index.html" : req.path;
    res.set_header("Content-Security-Policy", policy);
    no_store(res);
    const auto body = asset ? asset(path) : std::nullopt;
    if (!body) {
      res.status = 404;
      return;
    }
    res.set_content(*body, std::string(shell::content_type(path)));
  });
  std::thread http([&] { server.listen_after_bind(); });

  std::printf("Quorvel (quorvel-dev serve) em %s/?quorvel-bridge-token=%s\n", origin.c_str(), token.c_str());
  std::fflush(stdout);

  CommandTable table;
  register_all_commands(table);
  CommandDispatcher dispatcher(std::move(table));
  const int code =
      quorvel::run(machine, {"quorvel"}, backend, dispatcher, [&] { return std::move(app_context); });

  messages->stop();
  server.stop();
  http.join();
  return code;
}

}  // namespace quorvel::dev
