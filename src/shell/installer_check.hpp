#pragma once

// How an update's installer gets from the download to its start: the file the shell made for
// it (Shell::create_installer_file) is written through one handle while the digest and size of
// every byte are kept, along with which file (volume and file id) they went to. The start then
// seals the file (no writer from then on), and starts it only when the sealed file is the very
// file written and holds exactly the bytes written; an installer that asks for administrator
// rights is started through the consent prompt. The checks run here, above the seam, so the
// simulated PC exercises every refusal as Windows would meet it.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/shell.hpp"

namespace quorvel::shell {

inline constexpr std::string_view kInstallerReplacedText = "O arquivo do instalador foi trocado depois de baixado.";
inline constexpr std::string_view kInstallerChangedText = "O instalador foi alterado depois de baixado.";

// An installer file whose start() runs the checks above; append and read go to the shell's
// file, and the other calls are the shell file's own. Errors of start(): the shell's (the
// seal, the start, ERROR_CANCELLED when the consent prompt is refused), or ERROR_FILE_INVALID
// with kInstallerReplacedText or kInstallerChangedText; nothing is started then.
class CheckedInstallerFile final : public platform::InstallerFile {
 public:
  // A new file of the shell's, with the identity of the file just created.
  [[nodiscard]] static platform::OsResult<std::unique_ptr<platform::InstallerFile>> create(platform::Shell& shell);

  CheckedInstallerFile(std::unique_ptr<platform::InstallerFile> file, platform::FileIdentity written_to);
  ~CheckedInstallerFile() override;

  platform::OsStatus append(std::string_view bytes) override;
  platform::OsResult<std::size_t> read(std::uint64_t offset, char* buffer, std::size_t capacity) override;
  platform::OsResult<platform::FileIdentity> identity() override { return file_->identity(); }
  platform::OsStatus seal() override { return file_->seal(); }
  platform::OsStatus start(std::string_view parameters) override;
  platform::OsStatus start_elevated(std::string_view parameters) override { return file_->start_elevated(parameters); }

 private:
  struct Digest;
  std::unique_ptr<platform::InstallerFile> file_;
  platform::FileIdentity written_to_;
  std::unique_ptr<Digest> written_;
  std::uint64_t size_ = 0;
};

}  // namespace quorvel::shell
