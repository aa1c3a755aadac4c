/*
 * Finds a newer release over HTTP, downloads its installer, checks the signature and starts it.
 * `build_updater` turns the JSON settings into a ready object or an error, so the steps work with
 * a parsed key and a known install mode. The caller carries the data between steps: the release
 * from `check` goes to `download` and `verify`, the file from `download` moves into `verify`, and
 * only the result of that moves into `install`.
 */
#include "shell/updater.hpp"

#include <algorithm>

#include "platform/shell.hpp"
#include "shell/http_client.hpp"
#include "shell/installer_check.hpp"
#include "shell/release_version.hpp"

namespace quorvel::shell {
namespace {

// A manifest is a few hundred bytes; anything much larger is not one.
constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
// How much of the installer is read at a time to check its signature.
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr std::string_view kSignedProduct = "quorvel";

bool is_web_address(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

// Keeps a plain pointer to the platform shell inside `setup_`, so that shell must outlive it.
class ReleaseUpdater final : public Updater {
 public:
  ReleaseUpdater(UpdaterConfig config, UpdaterSetup setup) : config_(std::move(config)), setup_(std::move(setup)) {}

  Result<std::optional<Release>> check() override {
    const auto deadline = std::chrono::steady_clock::now() + setup_.check_timeout;
    std::string last_failure;
    for (const std::string& endpoint : config_.endpoints) {
      HttpGetOptions options;
      options.max_bytes = kMaxManifestBytes;
      if (setup_.check_timeout.count() > 0) {
        // With the default 30000 ms, a first endpoint that fails after 12000 leaves about 18000
        // for the second. Once the deadline has passed, `left` is zero or negative, which the
        // lower bound turns into 1 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Out of time: the next endpoint still gets a moment, so the failure is its own.
        options.timeout = std::max(left, std::chrono::milliseconds(1));
      }
      auto text = http_get(endpoint, options);
      if (!text) {
        last_failure = text.error().text;
        continue;
      }
      auto release = read_release_manifest(*text);
      if (!release) {
        last_failure = kBadManifestText;
        continue;
      }
      // The first manifest that reads settles the check: when it offers nothing newer, the
      // remaining endpoints are not asked, and the empty optional is a success, not an error.
      if (!is_newer_version(release->version, setup_.running_version)) return std::optional<Release>();
      return release;
    }
    return fail_with_cause(kCheckFailedText, last_failure);
  }

  Result<std::unique_ptr<platform::InstallerFile>> download(const Release& release,
                                                          const DownloadChunk& on_chunk) override {
    auto file = CheckedInstallerFile::create(*setup_.shell);
    if (!file) return fail_with_cause(kInstallerNotSavedText, file.error().text());
    HttpGetOptions options;
    options.max_bytes = installer_size_limit(release);
    options.sink = [&](std::string_view chunk) -> Status {
      if (auto written = (*file)->append(chunk); !written) {
        return fail_with_cause(kInstallerNotSavedText, written.error().text());
      }
      return {};
    };
    if (on_chunk) {
      options.on_chunk = [&](std::string_view chunk, std::optional<std::uint64_t> announced) {
        on_chunk(chunk.size(), announced);
      };
    }
    if (auto got = http_get(release.url, options); !got) return tl::unexpected(got.error());
    return std::move(*file);
  }

  Result<VerifiedUpdate> verify(const Release& release, std::unique_ptr<platform::InstallerFile> installer) override {
    return verify_update(config_.key, setup_.running_version, release, std::move(installer));
  }

  Status install(VerifiedUpdate update) override {
    if (setup_.before_exit) setup_.before_exit();
    if (auto started = update.installer().start(installer_parameters(config_.install_mode)); !started) {
      return fail_with_cause(kInstallerNotStartedText, started.error().text());
    }
    // Reached only after a successful start; otherwise the program would end with no installer
    // running.
    if (setup_.end_process) setup_.end_process();
    return {};
  }

 private:
  UpdaterConfig config_;
  UpdaterSetup setup_;
};

}  // namespace

Result<UpdaterConfig> read_updater_config(const Json& settings) {
  UpdaterConfig config;
  std::string pubkey;
  try {
    RecordReader reader(settings);
    config.endpoints = reader.required("endpoints", [](const Json& v) { return read_list(v, read_string); });
    pubkey = reader.required("pubkey", read_string);
    reader.optional("windows", config.install_mode, [](const Json& v) {
      std::string mode = "passive";
      RecordReader windows(v);
      windows.optional("installMode", mode, read_string);
      return mode;
    });
  } catch (const JsonInvalid&) {
    return fail(std::string(kBadUpdaterSettingsText));
  }
  // Empty when `windows` is absent or `installMode` is given as an empty text; a `windows` without
  // `installMode` already gave "passive".
  if (config.install_mode.empty()) config.install_mode = "passive";
  const bool known_mode =
      config.install_mode == "passive" || config.install_mode == "basicUi" || config.install_mode == "quiet";
  // `all_of` is true for an empty list, hence the separate test. An unknown mode has to stop here,
  // since `installer_parameters` would treat it as passive.
  if (config.endpoints.empty() || !std::all_of(config.endpoints.begin(), config.endpoints.end(), is_web_address) ||
      !known_mode) {
    return fail(std::string(kBadUpdaterSettingsText));
  }
  auto key = read_minisign_key(pubkey);
  if (!key) return tl::unexpected(key.error());
  config.key = *key;
  return config;
}

std::string installer_parameters(std::string_view install_mode) {
  if (install_mode == "quiet") return "/quiet";
  if (install_mode == "basicUi") return "";
  return "/passive";
}

std::optional<Release> read_release_manifest(std::string_view text) {
  return read_strict(text, [](const Json& doc) -> std::optional<Release> {
    Release release;
    RecordReader reader(doc);
    release.version = reader.required("version", read_string);
    reader.optional("notes", release.notes,
                    [](const Json& v) { return read_nullable(v, read_string).value_or(std::string()); });
    std::optional<Json> entry;
    // The wanted entry leaves through the capture, and the returned 0 only gives the reader a
    // value. Entries of other platforms are passed over without a look at their fields, so a
    // missing field there does not spoil this one.
    reader.required("platforms", [&](const Json& platforms) {
      read_members(platforms, [&](const std::string& name, const Json& value) {
        if (name == kUpdatePlatform) entry = value;
      });
      return 0;
    });
    if (!entry) return std::nullopt;
    RecordReader platform(*entry);
    release.signature = platform.required("signature", read_string);
    release.url = platform.required("url", read_string);
    platform.optional("size", release.size, read_u64);
    // An absent size passes, because an empty optional does not equal 0; only a stated 0 is
    // refused.
    if (!parse_release_version(release.version) || !is_web_address(release.url) || release.signature.empty() ||
        release.size == std::uint64_t{0}) {
      return std::nullopt;
    }
    return release;
  }).value_or(std::nullopt);
}

// Equal versions are not newer: 0.9.2 over 0.9.1 is true, 0.9.1 over 0.9.1 false. With a running
// version that does not parse, no offer would count as newer; `build_updater` refuses such a
// setup.
bool is_newer_version(std::string_view offered, std::string_view running) {
  const auto a = parse_release_version(offered);
  const auto b = parse_release_version(running);
  return a && b && compare_release_versions(*a, *b) > 0;
}

std::string signed_release_comment(std::string_view version) {
  return std::string(kSignedProduct) + " " + std::string(version);
}

// A stated 4812345 gives 4812345; no size, or a stated 300000000, gives 268435456.
std::uint64_t installer_size_limit(const Release& release) {
  return std::min(release.size.value_or(kMaxInstallerBytes), kMaxInstallerBytes);
}

Result<VerifiedUpdate> verify_update(const MinisignKey& key, std::string_view running_version, const Release& release,
                                     std::unique_ptr<platform::InstallerFile> installer) {
  if (!is_newer_version(release.version, running_version)) {
    return fail("A versão oferecida (" + release.version + ") não é mais nova que a instalada (" +
                std::string(running_version) + ").");
  }
  std::string piece(kReadPiece, '\0');
  std::uint64_t offset = 0;
  // Each call hands over the next piece, so the buffer stays at 64 KiB whatever the installer's
  // size; with full reads, 150000 bytes come as 65536, 65536 and 18928. The view points into
  // `piece`, which the next call overwrites.
  const auto comment = verify_minisign(key, release.signature, [&]() -> Result<std::string_view> {
    const auto n = installer->read(offset, piece.data(), piece.size());
    if (!n) return fail_with_cause(kInstallerNotReadText, n.error().text());
    offset += *n;
    return std::string_view(piece.data(), *n);
  });
  if (!comment) return tl::unexpected(comment.error());
  // Only now is the comment known to be the signer's: it must name exactly what is offered.
  if (*comment != signed_release_comment(release.version)) {
    // A genuine signature of 0.9.1 attached to an offer of 0.9.2 ends here, since `quorvel 0.9.1`
    // is not `quorvel 0.9.2`.
    return fail("A assinatura não é da versão oferecida (" + release.version + ").");
  }
  return VerifiedUpdate(release.version, std::move(installer));
}

UpdaterSetup app_updater_setup(const AppHandle& app, platform::Shell& shell) {
  UpdaterSetup setup;
  setup.settings = app.context().updater;
  setup.running_version = app.context().version;
  setup.shell = &shell;
  // The captured copy of the handle shares the application core and keeps it alive as long as this
  // function object exists.
  setup.end_process = [app] { app.exit(0); };
  return setup;
}

Result<std::unique_ptr<Updater>> build_updater(UpdaterSetup setup) {
  // Read before `setup` is moved into the updater below, as the settings live in it.
  auto config = read_updater_config(setup.settings);
  if (!config) return tl::unexpected(config.error());
  if (!parse_release_version(setup.running_version) || setup.shell == nullptr) {
    return fail(std::string(kBadUpdaterSettingsText));
  }
  return std::unique_ptr<Updater>(std::make_unique<ReleaseUpdater>(std::move(*config), std::move(setup)));
}

}  // namespace quorvel::shell
