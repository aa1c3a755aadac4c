#pragma once

// The application context: what the program is, and how its window, its page and its updater
// are set up, fixed when the program is built. The deployment's own values (the account
// service, the two image CDNs, the release mirror and the update key) come from the
// deployment configuration (deploy/quorvel.json unless the build names another), which the
// interface's build reads too, so the page, its content policy and the updater always name the
// same services.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "shell/assets.hpp"
#include "shell/shell.hpp"

namespace quorvel {

struct DeployConfig {
  std::string account_origin;  // "https://host[:port]", no path
  std::string account_public_key;
  std::string account_function;
  std::string release_mirror_origin;
  std::vector<std::string> image_origins;  // the two store image CDNs
  std::string updater_public_key;          // Base64 of a minisign public-key file, 152 characters
};

// Reads the deployment configuration. Errors name the defect (a build defect, shown to the
// developer: "deployment configuration: imageOrigins must list two origins").
[[nodiscard]] Result<DeployConfig> read_deploy_config(std::string_view text);

// The deployment configuration this program was built with (its file's text).
[[nodiscard]] std::string_view embedded_deploy_config();

// The web view's content policy: eight directives joined by "; ". `ipc_origin` is the origin
// that carries the bridge (the test server's own; the app's own origin in the desktop).
[[nodiscard]] std::string content_policy(const DeployConfig& deploy, std::string_view ipc_origin);

inline constexpr std::string_view kReleaseManifestPath = "/storage/v1/object/public/releases/latest.json";

// The updater's settings: {"endpoints": [account origin + manifest path, mirror + manifest
// path], "pubkey": ..., "windows": {"installMode": "passive"}}.
[[nodiscard]] Json updater_config(const DeployConfig& deploy);

// The main window "main": 1080 x 700, between 960 x 640 and 1360 x 900, centred, hidden at
// creation, frameless, not maximizable, dark, on the interface's background colour.
[[nodiscard]] shell::WindowConfig main_window_config();

// The shell operations the interface uses, and nothing else: its window's minimize, close,
// dragging and visibility; listening to events; the version and the restart; the update check.
[[nodiscard]] shell::Capability interface_capability();

// The application's window icon (also the tray's): the 128-pixel PNG of icons/.
[[nodiscard]] std::string_view embedded_window_icon();

// The whole context with the given interface files. Fails only on a defect of the built-in
// data (the deployment configuration does not read), which stops the start.
[[nodiscard]] Result<shell::AppContext> build_app_context(const shell::EmbeddedAssets& assets);

}  // namespace quorvel
