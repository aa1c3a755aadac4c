#pragma once

// The desktop shell's updater: it reads the release manifest, downloads the installer of a
// newer version, checks the download's minisign signature against the configured public key
// and hands over to the installer while the process ends. The application builds one per
// use from the settings of its context (AppContext::updater); each step is a call of its own,
// so the caller can report progress and word the failures.
//
// The release manifest (at each endpoint; unknown keys are skipped):
//
//   {"version": "0.9.2",                       a semantic version
//    "notes": "...",                           optional (none: ""), text or null
//    "pub_date": "2025-02-01T12:00:00Z",       optional, not used
//    "platforms": {"windows-x86_64": {"url": "https://.../quorvel-0.9.2-setup.exe",
//                                     "signature": Base64 of the installer's .minisig file,
//                                     "size": 4812345}}}        optional: the installer's bytes
//
// The manifest itself is not signed: whoever answers at an endpoint can offer any installer
// ever signed. So the installer's signature must name the version offered, in its trusted
// comment ("quorvel 0.9.2", as the release kit signs), and the download is refused otherwise.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "platform/shell.hpp"
#include "shell/minisign.hpp"
#include "shell/shell.hpp"

namespace quorvel::shell {

// The manifest's entry this program installs from.
inline constexpr std::string_view kUpdatePlatform = "windows-x86_64";

inline constexpr std::string_view kCheckFailedText = "Não foi possível consultar as atualizações";
inline constexpr std::string_view kBadManifestText = "O manifesto de atualização é inválido.";
inline constexpr std::string_view kBadUpdaterSettingsText = "As configurações do atualizador são inválidas.";
inline constexpr std::string_view kInstallerNotStartedText = "O instalador não pôde ser iniciado";
inline constexpr std::string_view kInstallerNotSavedText = "Não foi possível salvar o instalador baixado";
inline constexpr std::string_view kInstallerNotReadText = "Não foi possível ler o instalador baixado";

// The most an installer download may hold, whatever the manifest says.
inline constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t{256} << 20;

// The trusted comment a release's signature carries: the product and the version it is.
[[nodiscard]] std::string signed_release_comment(std::string_view version);

// The updater's settings as the context carries them:
// {"endpoints": [two or more manifest addresses], "pubkey": ..., "windows": {"installMode": ...}}.
struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in this order
  MinisignKey key;
  std::string install_mode;  // "passive" (a progress window, no questions), "basicUi" or "quiet"
};

// Errors: kBadUpdaterSettingsText, or kBadUpdateKeyText for a key that does not read.
[[nodiscard]] Result<UpdaterConfig> read_updater_config(const Json& settings);

// The installer's parameter text for an install mode.
[[nodiscard]] std::string installer_parameters(std::string_view install_mode);

// An update on offer.
struct Release {
  std::string version;
  std::string notes;
  std::string url;        // the installer's download address (http or https)
  std::string signature;  // Base64 of the installer's minisign signature file
  std::optional<std::uint64_t> size;  // the installer's bytes, when the manifest says
};

// The manifest's release for kUpdatePlatform; none for any defect (not JSON, a missing or
// mistyped field, a version that is not semantic, no entry for this platform, a size of 0).
[[nodiscard]] std::optional<Release> read_release_manifest(std::string_view text);

// Whether `offered` is a newer version than `running` (both semantic versions; anything else
// is not newer).
[[nodiscard]] bool is_newer_version(std::string_view offered, std::string_view running);

// The most a release's download may hold: the manifest's size, never above kMaxInstallerBytes.
[[nodiscard]] std::uint64_t installer_size_limit(const Release& release);

// An installer whose bytes were checked against the release's signature with the configured
// key, for a version newer than the running one and named by the signature. Only
// `verify_update` makes one, and `Updater::install` takes nothing else: what is started is
// exactly what was checked, from the file that was checked, which nobody else can write.
class VerifiedUpdate {
 public:
  [[nodiscard]] const std::string& version() const { return version_; }
  [[nodiscard]] platform::InstallerFile& installer() const { return *installer_; }

 private:
  VerifiedUpdate(std::string version, std::unique_ptr<platform::InstallerFile> installer)
      : version_(std::move(version)), installer_(std::move(installer)) {}
  friend Result<VerifiedUpdate> verify_update(const MinisignKey& key, std::string_view running_version,
                                              const Release& release,
                                              std::unique_ptr<platform::InstallerFile> installer);

  std::string version_;
  std::unique_ptr<platform::InstallerFile> installer_;
};

// Reads the installer from its file. Errors: the release's version is not newer than the
// running one ("A versão oferecida (0.9.0) não é mais nova que a instalada (0.9.1)."), the
// signature's (minisign.hpp), a signature whose trusted comment is not
// signed_release_comment(version) ("A assinatura não é da versão oferecida (9.9.9)."), or
// kInstallerNotReadText and the system's message. The file goes when it is refused.
[[nodiscard]] Result<VerifiedUpdate> verify_update(const MinisignKey& key, std::string_view running_version,
                                                   const Release& release,
                                                   std::unique_ptr<platform::InstallerFile> installer);

// One piece of the download: its size, and the size the server announced for the whole
// download (none when it announced none).
using DownloadChunk = std::function<void(std::size_t size, std::optional<std::uint64_t> announced)>;

class Updater {
 public:
  virtual ~Updater() = default;

  // Reads the release manifest from the endpoints in order; the first that answers one that
  // reads is used. None when its version is not newer than the running one. Error:
  // kCheckFailedText, ": " and the last endpoint's failure (an unreachable server, an HTTP
  // status, kBadManifestText).
  [[nodiscard]] virtual Result<std::optional<Release>> check() = 0;

  // The installer, written to a new file of the shell's (CheckedInstallerFile::create) as it
  // arrives, at most installer_size_limit(release) bytes; `on_chunk` hears of every piece as
  // it arrives. Error: the failure, as a cause ("O servidor respondeu 404.", "A resposta do
  // servidor é grande demais. (63)", kInstallerNotSavedText and the system's message); the
  // file goes then.
  [[nodiscard]] virtual Result<std::unique_ptr<platform::InstallerFile>> download(const Release& release,
                                                                                const DownloadChunk& on_chunk) = 0;

  // `verify_update` with the configured key and the running version.
  [[nodiscard]] virtual Result<VerifiedUpdate> verify(const Release& release,
                                                      std::unique_ptr<platform::InstallerFile> installer) = 0;

  // Runs the before-exit action, starts the installer in the configured mode (the checks of
  // CheckedInstallerFile::start: the file written, the bytes checked, the consent prompt for an
  // installer that asks for administrator rights) and asks the process to end with exit code
  // 0; success means the process is on its way out. Error: kInstallerNotStartedText, ": " and
  // the system's message (a refused prompt: "A operação foi cancelada pelo usuário. (1223)")
  // or the check's; the before-exit action has run by then, nothing was started, the file goes
  // with the update, and the process carries on.
  [[nodiscard]] virtual Status install(VerifiedUpdate update) = 0;
};

struct UpdaterSetup {
  Json settings = Json::object();  // AppContext::updater
  std::string running_version;
  platform::Shell* shell = nullptr;  // starts the installer
  // Runs before the installer starts. The default does nothing: the orderly exit that
  // `end_process` asks for is all the shell's own clean-up.
  std::function<void()> before_exit;
  std::function<void()> end_process;  // asks the process to end with exit code 0
  // The whole check (every endpoint together); 0: each endpoint on its own limits.
  std::chrono::milliseconds check_timeout{30000};
};

// The application's setup: its context's settings and version, the process ended through the
// run loop (AppHandle::exit(0)).
[[nodiscard]] UpdaterSetup app_updater_setup(const AppHandle& app, platform::Shell& shell);

// Errors: read_updater_config's, or kBadUpdaterSettingsText when the running version is not
// a semantic version.
[[nodiscard]] Result<std::unique_ptr<Updater>> build_updater(UpdaterSetup setup);

}  // namespace quorvel::shell
