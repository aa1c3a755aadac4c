/*
 * Turns the deployment configuration's text into a checked DeployConfig and makes from it the
 * settings the shell starts with. build_app_context ties the steps together: it reads the embedded
 * text through read_deploy_config, passes on an error at once, and otherwise fills a context with
 * the policy, the capability and the updater settings. The functions that join origins into longer
 * strings check nothing themselves and rely on check_origin having passed each origin.
 */
#include "app/app_context.hpp"

#include <regex>

#include "common/base64.hpp"
#include "app/app_state.hpp"
#include "lib/crash_log.hpp"

namespace quorvel {
namespace {

// An https origin without a path; for a development build, also plain http on this machine's
// loopback (the loopback release server and account-service stand-in).
Status check_origin(std::string_view key, const std::string& origin) {
  // The whole string has to match, so a trailing slash, an upper-case letter, a space or a
  // semicolon is refused. content_policy joins origins with spaces and semicolons, where such a
  // character would begin another source or directive.
  static const std::regex kOrigin(
      R"(https://[a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]{1,5})?|http://(127\.0\.0\.1|localhost)(:[0-9]{1,5})?)");
  if (!std::regex_match(origin, kOrigin)) {
    return fail("deployment configuration: " + std::string(key) + " must be an https origin without a path: " + origin);
  }
  return {};
}

// The updater's key: Base64 of a minisign public-key file, a comment line and the key line
// (Base64 of "Ed", the 8-byte key id and the 32-byte Ed25519 key).
Status check_update_key(const std::string& key) {
  const auto refuse = [] { return fail("deployment configuration: updaterPublicKey is not a minisign public key"); };
  if (key.size() != 152) return refuse();
  const auto file = base64_decode(key);
  if (!file) return refuse();
  const auto first_break = file->find('\n');
  if (!file->starts_with("untrusted comment: ") || first_break == std::string::npos) return refuse();
  std::string line = file->substr(first_break + 1);
  if (line.ends_with('\n')) line.pop_back();
  const auto raw = base64_decode(line);
  // The parts add up to 2 + 8 + 32 = 42 bytes, so a key line that is cut short or carries more is
  // refused even when it is valid Base64.
  if (!raw || raw->size() != 42 || !raw->starts_with("Ed")) return refuse();
  return {};
}

// The account service's public client key is built into the page, where anyone can read it: a
// secret key (the service's own, or a token of its privileged role) must never stand in its
// place.
bool secret_account_key(const std::string& key) {
  if (key.starts_with("sb_secret_")) return true;
  // A token is three parts joined by dots, with its claims in the middle. In "aa.bbb.cc" first is
  // 2 and second is 6, so payload takes 6 - 2 - 1 = 3 characters from position 3. A key with fewer
  // than two dots is not taken for a token.
  const auto first = key.find('.');
  const auto second = first == std::string::npos ? first : key.find('.', first + 1);
  if (second == std::string::npos) return false;
  std::string payload = key.substr(first + 1, second - first - 1);
  // Tokens use the URL alphabet of Base64 without padding, so both are put back before decoding:
  // 10 characters get two "=" and become 12.
  for (char& c : payload) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (payload.size() % 4 != 0) payload.push_back('=');
  const auto claims = base64_decode(payload);
  if (!claims) return false;
  // With exceptions off, text that is not JSON parses to a discarded value, which is no object, so
  // the role is looked up only in an object.
  const auto json = SortedJson::parse(*claims, nullptr, false);
  return json.is_object() && json.value("role", "") == "service_role";
}

// The account service's WebSocket origin: wss beside https, ws beside loopback http.
std::string websocket_origin(std::string_view origin) {
  // Whatever is not http is cut as https, which holds because check_origin admits just these two
  // schemes. Host and port stay as they are.
  if (origin.starts_with("http://")) return "ws://" + std::string(origin.substr(std::string_view("http://").size()));
  return "wss://" + std::string(origin.substr(std::string_view("https://").size()));
}

}  // namespace

// A JsonInvalid thrown while reading is caught here and becomes a Result error. The values are
// checked only once all of them have been read, and the first defect found is the one reported.
Result<DeployConfig> read_deploy_config(std::string_view text) {
  const auto doc = parse_strict(text);
  if (!doc) return fail("deployment configuration: not a JSON document");
  DeployConfig config;
  try {
    RecordReader reader(*doc);
    reader.required("accountService", [&](const Json& v) {
      RecordReader account(v);
      config.account_origin = account.required("origin", read_string);
      config.account_public_key = account.required("publicKey", read_string);
      config.account_function = account.required("accountFunction", read_string);
      return 0;
    });
    config.release_mirror_origin = reader.required("releaseMirrorOrigin", read_string);
    config.image_origins = reader.required("imageOrigins", [](const Json& v) { return read_list(v, read_string); });
    config.updater_public_key = reader.required("updaterPublicKey", read_string);
  } catch (const JsonInvalid& e) {
    return fail("deployment configuration: " + (e.reason.empty() ? std::string("invalid") : e.reason));
  }
  if (auto ok = check_origin("accountService.origin", config.account_origin); !ok) return tl::unexpected(ok.error());
  if (auto ok = check_origin("releaseMirrorOrigin", config.release_mirror_origin); !ok) return tl::unexpected(ok.error());
  if (config.image_origins.size() != 2) return fail("deployment configuration: imageOrigins must list two origins");
  for (const std::string& origin : config.image_origins) {
    if (auto ok = check_origin("imageOrigins", origin); !ok) return tl::unexpected(ok.error());
  }
  if (config.account_public_key.empty() || config.account_function.empty()) {
    return fail("deployment configuration: accountService needs its publicKey and accountFunction");
  }
  // Unlike check_origin's error, this one leaves the value out of its text: when the context
  // cannot be built, run prints the error to stderr.
  if (secret_account_key(config.account_public_key)) {
    return fail("deployment configuration: accountService.publicKey must be the public client key, never a secret key");
  }
  if (auto ok = check_update_key(config.updater_public_key); !ok) return tl::unexpected(ok.error());
  return config;
}

std::string content_policy(const DeployConfig& deploy, std::string_view ipc_origin) {
  const std::string ipc(ipc_origin);
  std::string images;
  for (const std::string& origin : deploy.image_origins) images += " " + origin;
  const std::string directives[] = {
      "default-src 'self' ipc: " + ipc,
      "connect-src 'self' ipc: " + ipc + " " + deploy.account_origin + " " + websocket_origin(deploy.account_origin),
      "img-src 'self' data:" + images,
      "style-src 'self' 'unsafe-inline'",
      "object-src 'none'",
      "base-uri 'none'",
      "form-action 'none'",
      "frame-src 'none'",
  };
  std::string policy;
  for (const std::string& d : directives) policy += (policy.empty() ? "" : "; ") + d;
  return policy;
}

Json updater_config(const DeployConfig& deploy) {
  Json config = Json::object();
  // A checked origin has no trailing slash and the path begins with one, so plain joining puts a
  // single slash between them.
  config["endpoints"] = Json::array({deploy.account_origin + std::string(kReleaseManifestPath),
                                     deploy.release_mirror_origin + std::string(kReleaseManifestPath)});
  config["pubkey"] = deploy.updater_public_key;
  config["windows"] = Json::object({{"installMode", "passive"}});
  return config;
}

shell::WindowConfig main_window_config() {
  shell::WindowConfig main;
  // interface_capability names the same label, so the two have to change together.
  main.label = "main";
  main.url = "index.html";
  main.title = "Quorvel";
  main.width = 1080;
  main.height = 700;
  main.min_width = 960;
  main.min_height = 640;
  main.max_width = 1360;
  main.max_height = 900;
  main.center = true;
  main.resizable = true;
  main.minimizable = true;
  main.closable = true;
  main.maximizable = false;
  main.visible = false;
  // Without the system's frame there is no title bar to drag and no buttons, so the page depends
  // on the startDragging, minimize and close operations that interface_capability grants.
  main.decorations = false;
  main.focused = true;
  main.shadow = true;
  main.dark_theme = true;
  main.background = shell::Rgba{10, 10, 11, 255};
  return main;
}

shell::Capability interface_capability() {
  return shell::Capability{
      "main",
      {"window:minimize", "window:close", "window:startDragging", "window:isVisible", "event:listen",
       "event:unlisten", "app:version", "app:restart", "updater:check"},
  };
}

Result<shell::AppContext> build_app_context(const shell::EmbeddedAssets& assets) {
  auto deploy = read_deploy_config(embedded_deploy_config());
  if (!deploy) return tl::unexpected(deploy.error());
  shell::AppContext context = bare_app_context();
  context.default_icon = std::string(embedded_window_icon());
  // The lambda keeps its own copy of the configuration, because it can be called after this
  // function has returned and its local deploy is gone.
  context.content_policy = [deploy = *deploy](std::string_view ipc_origin) { return content_policy(deploy, ipc_origin); };
  context.capability = interface_capability();
  context.updater = updater_config(*deploy);
  context.asset = shell::asset_lookup(assets);
  return context;
}

}  // namespace quorvel
