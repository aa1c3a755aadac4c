#pragma once

// Releases for the updater's tests: two minisign key pairs made when the test program first
// asks (never kept anywhere), and a release folder served on loopback.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "release_kit.hpp"
#include "support/test_machine.hpp"

namespace quorvel::testing {

// The key the updater is configured with, and another one.
inline const release::UpdateKey& update_key() {
  static const TempDir dir;
  static const release::UpdateKey key = release::make_update_key(dir.path() / "key");
  return key;
}
inline const release::UpdateKey& other_update_key() {
  static const TempDir dir;
  static const release::UpdateKey key = release::make_update_key(dir.path() / "key");
  return key;
}

// The updater's settings as the context carries them.
inline Json updater_settings(const std::vector<std::string>& endpoints,
                             const release::UpdateKey& key = update_key()) {
  Json settings = Json::object();
  settings["endpoints"] = endpoints;
  settings["pubkey"] = key.public_base64;
  settings["windows"] = Json::object({{"installMode", "passive"}});
  return settings;
}

// A manifest address on 127.0.0.1 where nothing listens (any more).
inline std::string dead_endpoint() {
  release::ReleaseServer gone(std::filesystem::temp_directory_path(), {});
  const std::string url = gone.manifest_url();
  gone.stop();
  return url;
}

// A release folder and the server that serves it.
class TestReleaseServer {
 public:
  explicit TestReleaseServer(release::ReleaseServer::Options options = {})
      : server_(std::make_unique<release::ReleaseServer>(dir_.path(), options)) {}

  // Publishes `version` (a stand-in installer unless given) signed with `key`.
  release::PublishedRelease publish(const std::string& version, const release::UpdateKey& key = update_key(),
                                    std::string installer = {}, std::string notes = "",
                                    release::SignatureForm form = release::SignatureForm::prehashed) {
    if (installer.empty()) installer = release::stand_in_installer(version);
    return release::publish_release(dir_.path(), key, version, installer, server_->releases_url(), notes, form);
  }

  [[nodiscard]] std::string manifest_url() const { return server_->manifest_url(); }
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_.path(); }
  [[nodiscard]] release::ReleaseServer& server() const { return *server_; }

 private:
  TempDir dir_;
  std::unique_ptr<release::ReleaseServer> server_;
};

}  // namespace quorvel::testing
