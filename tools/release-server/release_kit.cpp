/*
 * Makes signing keys, publishes signed installers and serves them over loopback HTTP.
 * publish_release writes the installer, has sign_file run minisign on it, and writes the manifest
 * last. The release folder is the only link between publishing and serving: serve_release_file
 * reads it for each request, so a new release shows up without a restart. ReleaseServer binds its
 * port in the constructor, runs the HTTP loop on a thread of its own and shares its Impl with the
 * request handlers, so stop() must join that thread before the Impl goes away.
 */
#include "release_kit.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "common/base64.hpp"
#include "minisign_run.hpp"

namespace quorvel::release {
namespace fs = std::filesystem;
namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may fail to reach the disk only now; left to the destructor, that error would
  // go unnoticed.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Fills in the paths only; public_base64 stays empty until the caller has read the public file.
UpdateKey key_in(const fs::path& dir) {
  UpdateKey key;
  key.public_file = dir / "update.pub";
  key.secret_file = dir / "update.key";
  return key;
}

// The version becomes part of a file name, an address and the trusted comment, so separators and
// spaces are refused: "1.2.0-rc.1+5" passes, "1.0/x" and the empty text do not.
bool plain_version(std::string_view version) {
  if (version.empty()) return false;
  for (const char c : version) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                    c == '-' || c == '+';
    if (!ok) return false;
  }
  return true;
}

std::string utc_now() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  // Splits the time into whole days and the rest of the day: 93784 s after the epoch is day 1 and
  // 7384 s, printed as 02:03:04.
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// A file name of the folder, never a path out of it.
bool plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // The backslash separates folders on Windows, and a zero byte would cut the name short in C
    // file calls.
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

}  // namespace

UpdateKey make_update_key(const fs::path& dir) {
  fs::create_directories(dir);
  UpdateKey key = key_in(dir);
  // -f lets minisign replace an existing pair, and -W leaves the secret key without a password,
  // which could not be typed on the empty input.
  run_minisign({"-G", "-f", "-W", "-p", key.public_file.string(), "-s", key.secret_file.string()});
  key.public_base64 = base64_encode(read_file(key.public_file));
  return key;
}

UpdateKey open_update_key(const fs::path& dir) {
  UpdateKey key = key_in(dir);
  // Half a pair counts as none: if one file is missing, the other is replaced too.
  if (!fs::exists(key.public_file) || !fs::exists(key.secret_file)) return make_update_key(dir);
  key.public_base64 = base64_encode(read_file(key.public_file));
  return key;
}

std::string sign_file(const UpdateKey& key, const fs::path& file, std::string_view trusted_comment, SignatureForm form) {
  const fs::path signature = file.string() + ".minisig";
  std::vector<std::string> args{"-S", "-s", key.secret_file.string(), "-m", file.string(), "-x", signature.string(),
                                "-t", std::string(trusted_comment)};
  // Inserted right after "-S", before the options that carry values.
  if (form == SignatureForm::legacy) args.insert(args.begin() + 1, "-l");
  run_minisign(args);
  return base64_encode(read_file(signature));
}

std::string release_manifest(const ReleaseEntry& entry) {
  nlohmann::ordered_json manifest;
  manifest["version"] = entry.version;
  manifest["notes"] = entry.notes;
  manifest["pub_date"] = entry.pub_date;
  nlohmann::ordered_json platform = {{"signature", entry.signature}, {"url", entry.url}};
  if (entry.size) platform["size"] = *entry.size;
  manifest["platforms"][std::string(kPlatform)] = platform;
  return manifest.dump(2) + "\n";
}

PublishedRelease publish_release(const fs::path& dir, const UpdateKey& key, std::string_view version,
                                 std::string_view installer, std::string_view releases_url, std::string_view notes,
                                 SignatureForm form) {
  // Checked before anything is created, so a refused version leaves the folder untouched.
  if (!plain_version(version)) throw std::runtime_error("not a version: " + std::string(version));
  fs::create_directories(dir);
  PublishedRelease release;
  const std::string name = "quorvel-" + std::string(version) + "-setup.exe";
  release.installer = dir / name;
  release.manifest = dir / std::string(kManifestName);
  write_file(release.installer, installer);
  release.entry.version = version;
  release.entry.notes = notes;
  release.entry.pub_date = utc_now();
  release.entry.url = std::string(releases_url) + name;
  release.entry.size = installer.size();
  // minisign reads the installer from disk, so it must be written by now. If signing fails, the
  // exception leaves the earlier latest.json as it was.
  release.entry.signature = sign_file(key, release.installer, "quorvel " + std::string(version), form);
  write_file(release.manifest, release_manifest(release.entry));
  return release;
}

std::string stand_in_installer(std::string_view version) {
  return "MZ\nQuorvel " + std::string(version) + " - instalador de teste (não é um programa de verdade)\n";
}

bool serve_release_file(const fs::path& dir, std::string_view path, httplib::Response& res, const ServeOptions& options) {
  if (!path.starts_with(kReleasesPath)) return false;
  const std::string_view name = path.substr(kReleasesPath.size());
  std::error_code ec;
  const fs::path file = dir / std::string(name);
  // The name is judged before the disk is asked. With `ec`, a file system error counts as "no such
  // file" and gives 404 instead of an exception.
  if (!plain_name(name) || !fs::is_regular_file(file, ec)) {
    res.status = 404;
    return true;
  }
  // The content providers below run after this function has returned, so they share ownership of
  // the body. A file changed meanwhile does not alter an answer under way.
  auto body = std::make_shared<std::string>(read_file(file));
  const std::string type = file.extension() == ".json" ? "application/json" : "application/octet-stream";
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  // With pieces of 0 bytes the offset would never advance.
  const std::size_t chunk = std::max<std::size_t>(options.chunk_size, 1);
  if (options.announce_size) {
    // Called again with a growing offset until the announced length is written: 10000 bytes in
    // pieces of 4096 go out as 4096, 4096 and 1808.
    res.set_content_provider(body->size(), type, [body, chunk](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      return sink.write(body->data() + offset, std::min(chunk, body->size() - offset));
    });
  } else {
    res.set_chunked_content_provider(type, [body, chunk](std::size_t offset, httplib::DataSink& sink) {
      // No length was announced, so done() is what ends the body; for an empty file that is the
      // first call.
      if (offset >= body->size()) {
        sink.done();
        return true;
      }
      return sink.write(body->data() + offset, std::min(chunk, body->size() - offset));
    });
  }
  return true;
}

// ---- ReleaseServer ---------------------------------------------------------------------

struct ReleaseServer::Impl {
  fs::path dir;
  Options options;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Atomic because the server's threads count while the owner reads.
  std::atomic<int> requests{0};
  std::atomic<bool> ended{false};
};

ReleaseServer::ReleaseServer(fs::path dir, Options options) : impl_(std::make_unique<Impl>()) {
  impl_->dir = std::move(dir);
  impl_->options = options;
  // The handlers hold this reference; the Impl is on the heap and keeps its address for the
  // server's whole life.
  Impl& self = *impl_;
  self.server.set_tcp_nodelay(true);
  self.server.set_logger([&self](const httplib::Request&, const httplib::Response&) { ++self.requests; });
  self.server.Get(".*", [&self](const httplib::Request& req, httplib::Response& res) {
    if (!serve_release_file(self.dir, req.path, res,
                            {.announce_size = self.options.announce_size, .chunk_size = self.options.chunk_size})) {
      res.status = 404;
    }
  });
  // Binding happens on the caller's thread, so the port is known and a failure can be thrown
  // before any thread exists.
  if (options.port == 0) {
    self.port = self.server.bind_to_any_port("127.0.0.1");
  } else if (self.server.bind_to_port("127.0.0.1", options.port)) {
    self.port = options.port;
  } else {
    self.port = -1;
  }
  if (self.port <= 0) throw std::runtime_error("the release server cannot listen on 127.0.0.1");
  self.thread = std::thread([&self] {
    self.server.listen_after_bind();
    // Lets the constructor's wait finish even when the loop returns before it was seen running.
    self.ended = true;
  });
  // Running before it is handed out, so a stop can never come before the loop it must end.
  while (!self.server.is_running() && !self.ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Destroying a thread that is still joinable would end the program.
ReleaseServer::~ReleaseServer() { stop(); }

int ReleaseServer::port() const { return impl_->port; }
std::string ReleaseServer::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
std::string ReleaseServer::releases_url() const { return origin() + std::string(kReleasesPath); }
std::string ReleaseServer::manifest_url() const { return releases_url() + std::string(kManifestName); }
int ReleaseServer::requests() const { return impl_->requests.load(); }

void ReleaseServer::stop() {
  // Ends the listening loop first; joining before that would wait forever. On a second call there
  // is no thread left to join.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace quorvel::release
