#pragma once

// Releases for the updater to find, made on this machine for development and tests: a minisign
// key pair made on the spot with Debian's minisign (its secret half stays in the folder it is
// made in, never in the repository), installers signed with it, and the release manifest, whose
// format is written here and nowhere else, and a loopback HTTP server that serves them where the
// deployment's manifest addresses point. Whatever else serves releases (the account service's
// stand-in) publishes through `publish_release` or `quorvel-release-server publish`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace httplib {
struct Response;
}

namespace quorvel::release {

// Where the deployment's manifest addresses point, on the account service and on the mirror.
inline constexpr std::string_view kReleasesPath = "/storage/v1/object/public/releases/";
inline constexpr std::string_view kManifestName = "latest.json";
inline constexpr std::string_view kPlatform = "windows-x86_64";

struct UpdateKey {
  std::filesystem::path public_file;  // update.pub
  std::filesystem::path secret_file;  // update.key, without a password
  std::string public_base64;          // the updater's pubkey: Base64 of the public-key file
};

// A new key pair in `dir` (made when missing); an existing pair there is replaced. Throws
// std::runtime_error when minisign fails.
[[nodiscard]] UpdateKey make_update_key(const std::filesystem::path& dir);
// The pair in `dir`; a new one when it holds none.
[[nodiscard]] UpdateKey open_update_key(const std::filesystem::path& dir);

enum class SignatureForm {
  prehashed,  // minisign's default: the file's BLAKE2b-512 hash is signed
  legacy,     // the file's bytes themselves (minisign -l)
};

// Signs `file` (its signature file beside it, ".minisig" added to the name) and answers Base64
// of the signature file, as the manifest carries it. Throws std::runtime_error when minisign
// fails.
[[nodiscard]] std::string sign_file(const UpdateKey& key, const std::filesystem::path& file,
                                    std::string_view trusted_comment, SignatureForm form = SignatureForm::prehashed);

struct ReleaseEntry {
  std::string version;
  std::string notes;
  std::string pub_date;   // RFC 3339, UTC
  std::string url;        // the installer's address
  std::string signature;  // Base64 of its signature file
  std::optional<std::uint64_t> size;  // the installer's bytes
};

// The manifest's text: {"version", "notes", "pub_date", "platforms": {"windows-x86_64":
// {"signature", "url", "size" (when known)}}}.
[[nodiscard]] std::string release_manifest(const ReleaseEntry& entry);

struct PublishedRelease {
  std::filesystem::path manifest;   // <dir>/latest.json
  std::filesystem::path installer;  // <dir>/quorvel-<version>-setup.exe
  ReleaseEntry entry;
};

// Writes `installer` as <dir>/quorvel-<version>-setup.exe, signs it with `key` (trusted comment
// "quorvel <version>", which the updater requires to name the version offered) and writes
// <dir>/latest.json offering it at `releases_url` (the folder's address, ending with "/") +
// its name. The version must be a plain version text (digits, letters, ".", "-", "+").
[[nodiscard]] PublishedRelease publish_release(const std::filesystem::path& dir, const UpdateKey& key,
                                               std::string_view version, std::string_view installer,
                                               std::string_view releases_url, std::string_view notes = "",
                                               SignatureForm form = SignatureForm::prehashed);

// Bytes that stand for an installer of that version: a Windows program's first two bytes and a
// line that names it.
[[nodiscard]] std::string stand_in_installer(std::string_view version);

// How a release file's body is written.
struct ServeOptions {
  bool announce_size = true;      // false: chunked, without Content-Length
  std::size_t chunk_size = 4096;  // the pieces the body is written in
};

// Answers a GET of `path` from the release folder `dir` when the path is kReleasesPath and a
// plain file name of the folder, read anew for every request (so a test can change it between
// requests): 200 with the file, 404 when the folder has no such file. Answers false, touching
// nothing, for any other path, so another server can route it on.
bool serve_release_file(const std::filesystem::path& dir, std::string_view path, httplib::Response& res,
                        const ServeOptions& options = {});

// Serves a release folder's files at kReleasesPath on 127.0.0.1; any other path is 404.
class ReleaseServer {
 public:
  struct Options {
    int port = 0;                // 0: a free port
    bool announce_size = true;   // false: chunked, without Content-Length
    std::size_t chunk_size = 4096;  // the pieces the body is written in
  };

  // Listening once constructed; throws std::runtime_error when the port cannot be had.
  explicit ReleaseServer(std::filesystem::path dir, Options options);
  ~ReleaseServer();
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  [[nodiscard]] int port() const;
  [[nodiscard]] std::string origin() const;        // http://127.0.0.1:PORT
  [[nodiscard]] std::string releases_url() const;  // origin + kReleasesPath
  [[nodiscard]] std::string manifest_url() const;  // releases_url + latest.json
  // Requests answered so far (any path).
  [[nodiscard]] int requests() const;

  // Stops listening; from the thread that owns the server.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::release
