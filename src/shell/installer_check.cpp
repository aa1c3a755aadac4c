/*
 * Wraps the shell's installer file so that what was written can be compared with what is about to
 * run. append passes bytes on to the file and adds them to a running SHA-256 and a byte count.
 * start seals the file, compares its identity with the one taken at creation, reads it back from
 * the beginning and compares size and digest. The calls go create, append as often as needed, then
 * start; a check that fails in start returns before anything is started.
 */
#include "shell/installer_check.hpp"

#include <sodium.h>

#include <string>

namespace quorvel::shell {
namespace {

constexpr std::size_t kReadPiece = 64 * 1024;

platform::OsError refusal(std::string_view text) {
  return platform::OsError{platform::win::ERROR_FILE_INVALID, std::string(text)};
}

}  // namespace

struct CheckedInstallerFile::Digest {
  crypto_hash_sha256_state state;
  Digest() { crypto_hash_sha256_init(&state); }
  void add(std::string_view bytes) {
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  // Uses up the state: nothing can be added afterwards, so a digest still needed is copied first.
  std::array<unsigned char, crypto_hash_sha256_BYTES> finish() {
    std::array<unsigned char, crypto_hash_sha256_BYTES> out{};
    crypto_hash_sha256_final(&state, out.data());
    return out;
  }
};

platform::OsResult<std::unique_ptr<platform::InstallerFile>> CheckedInstallerFile::create(platform::Shell& shell) {
  auto file = shell.create_installer_file();
  if (!file) return platform::os_fail(file.error());
  // Taken before the first append, as the reference that start compares with.
  auto identity = (*file)->identity();
  if (!identity) return platform::os_fail(identity.error());
  return std::unique_ptr<platform::InstallerFile>(std::make_unique<CheckedInstallerFile>(std::move(*file), *identity));
}

CheckedInstallerFile::CheckedInstallerFile(std::unique_ptr<platform::InstallerFile> file, platform::FileIdentity written_to)
    : file_(std::move(file)), written_to_(written_to), written_(std::make_unique<Digest>()) {}

// Defined here because unique_ptr needs the complete Digest to delete it.
CheckedInstallerFile::~CheckedInstallerFile() = default;

platform::OsStatus CheckedInstallerFile::append(std::string_view bytes) {
  if (auto written = file_->append(bytes); !written) return written;
  // Reached only when the file took the bytes, so a failed append changes neither digest nor size.
  written_->add(bytes);
  size_ += bytes.size();
  return {};
}

platform::OsResult<std::size_t> CheckedInstallerFile::read(std::uint64_t offset, char* buffer, std::size_t capacity) {
  return file_->read(offset, buffer, capacity);
}

platform::OsStatus CheckedInstallerFile::start(std::string_view parameters) {
  // From the seal on, nobody writes to the file; what it holds then is what will run.
  if (auto sealed = file_->seal(); !sealed) return sealed;
  auto now = file_->identity();
  if (!now) return platform::os_fail(now.error());
  // Even a file with the same bytes is refused when it is not the one created.
  if (!(*now == written_to_)) return platform::os_fail(refusal(kInstallerReplacedText));
  Digest found;
  std::string piece(kReadPiece, '\0');
  std::uint64_t offset = 0;
  for (;;) {
    auto got = file_->read(offset, piece.data(), piece.size());
    if (!got) return platform::os_fail(got.error());
    // A read of zero bytes is the end; a short read is fine, as the offset advances by what was
    // read.
    if (*got == 0) break;
    found.add(std::string_view(piece.data(), *got));
    offset += *got;
  }
  // A different size refuses without comparing digests. finish works on a copy, so written_ stays
  // usable if start is called again, for instance after a refused consent prompt.
  if (offset != size_ || found.finish() != Digest(*written_).finish()) {
    return platform::os_fail(refusal(kInstallerChangedText));
  }
  auto started = file_->start(parameters);
  // A per-machine installer asks for administrator rights in its manifest: only the shell's
  // "runas" raises the consent prompt for it.
  if (!started && started.error().code == platform::win::ERROR_ELEVATION_REQUIRED) {
    // Other failures go back to the caller without a second attempt.
    started = file_->start_elevated(parameters);
  }
  return started;
}

}  // namespace quorvel::shell
