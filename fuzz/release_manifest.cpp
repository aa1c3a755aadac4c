// The release manifest and the check of a download: any text is a release or none (a
// semantic version, a web address, a signature, a size that is not 0); and verify_update lets
// an installer through exactly when it is the signed content, its signature's trusted comment
// names the version offered and that version is newer than the running one. The manifest's
// "@SIG@" stands for the genuine signature over the installer with the fuzzer's comment, so
// the fuzzer can offer real signatures under any version.

#include <algorithm>
#include <memory>
#include <string>

#include "common/base64.hpp"
#include "fuzz_input.hpp"
#include "minisign_kit.hpp"
#include "shell/minisign.hpp"
#include "shell/release_version.hpp"
#include "shell/updater.hpp"
#include "support/memory_installer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput in(data, size);
  const std::uint8_t mode = in.byte();
  const std::uint8_t piece = in.byte();
  const std::string running(in.text());
  const std::string installer(in.text());
  const std::string comment(in.text());
  std::string manifest(in.rest());

  const std::string signature = base64_encode(fuzz::signer().signature_file(installer, comment, (mode & 1) == 0));
  for (std::size_t at = manifest.find("@SIG@"); at != std::string::npos; at = manifest.find("@SIG@", at)) {
    manifest.replace(at, 5, signature);
    at += signature.size();
  }

  const auto release = shell::read_release_manifest(manifest);
  if (!release) return 0;
  require(shell::parse_release_version(release->version).has_value(), "the version offered is semantic");
  require(release->url.starts_with("https://") || release->url.starts_with("http://"), "the address is on the web");
  require(!release->signature.empty(), "a release carries a signature");
  require(release->size != std::uint64_t{0}, "an installer has bytes");
  const std::uint64_t limit = shell::installer_size_limit(*release);
  require(limit > 0 && limit <= shell::kMaxInstallerBytes, "the download has a limit");

  // The bytes downloaded: the installer, or one byte of it changed.
  std::string downloaded = installer;
  if ((mode & 2) != 0 && !downloaded.empty()) downloaded[piece % downloaded.size()] ^= static_cast<char>(1 + (mode >> 2));
  const auto key = shell::read_minisign_key(fuzz::signer().public_key_file());
  require(key.has_value(), "the signer's own key reads");
  auto file = std::make_unique<testing::MemoryInstallerFile>(downloaded, piece == 0 ? 1 : piece);
  const auto verified = shell::verify_update(*key, running, *release, std::move(file));

  const bool newer = shell::is_newer_version(release->version, running);
  const bool named = comment == shell::signed_release_comment(release->version);
  if (verified) {
    require(downloaded == installer, "only the signed bytes pass");
    require(named, "only a signature that names the version offered passes");
    require(newer, "only a newer version passes");
    require(verified->version() == release->version, "the verified update is the version offered");
  }
  if (release->signature == signature && downloaded == installer && named && newer) {
    require(verified.has_value(), "the genuine installer of a newer version it names passes");
  }
  return 0;
}
