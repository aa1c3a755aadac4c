#pragma once

// The Windows shell: opening things the way Explorer does, and administrator rights.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace quorvel::platform {

// Which file an open handle reaches: its volume's serial number and its file id, read through
// the handle (GetFileInformationByHandleEx with FileIdInfo).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::array<std::uint8_t, 16> id{};

  bool operator==(const FileIdentity&) const = default;
};

// An update's installer as this process writes it (Shell::create_installer_file): thin calls on
// the handles it holds. What is checked before the start (the same file, the same bytes) is its
// owner's business. Dropped without being started, the file and its folder are removed.
class InstallerFile {
 public:
  virtual ~InstallerFile() = default;

  // Writes the bytes at the end (WriteFile) through the writing handle. Fails with the system's
  // error (a full disk); ERROR_ACCESS_DENIED once sealed.
  virtual OsStatus append(std::string_view bytes) = 0;

  // Reads up to `capacity` bytes at `offset` through the handle held now (the writing one, or
  // the sealed one); 0 at the end.
  virtual OsResult<std::size_t> read(std::uint64_t offset, char* buffer, std::size_t capacity) = 0;

  // The identity of the file behind the handle held now.
  virtual OsResult<FileIdentity> identity() = 0;

  // Closes the writing handle and opens the file again by its path for reading, every writer
  // and deleter denied from then on (FILE_SHARE_READ); it stays open until the owner drops it.
  // In between, the path can name no other file: nobody else may add, rename or remove entries
  // in its folder (see create_installer_file). Fails with the system's error (a writer that got
  // in meanwhile: ERROR_SHARING_VIOLATION); ERROR_ACCESS_DENIED when sealed already.
  virtual OsStatus seal() = 0;

  // Starts the sealed file with the parameter text (CreateProcessW) and does not wait for it;
  // it stays held. ERROR_ELEVATION_REQUIRED when its manifest asks for administrator rights;
  // ERROR_ACCESS_DENIED before the seal. Nothing runs when it fails.
  virtual OsStatus start(std::string_view parameters) = 0;

  // The same through the shell's "runas" (ShellExecuteExW): the consent prompt, then the
  // installer with administrator rights; not waited for. ERROR_CANCELLED when the user refuses.
  virtual OsStatus start_elevated(std::string_view parameters) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // ShellExecuteW with the verb "open": a path, a web address, a settings page or a store's
  // launch address. Fails when the shell answers 32 or less.
  virtual OsStatus open(std::string_view target) = 0;

  // Whether this process runs with administrator rights: its token's TokenElevation.
  virtual bool is_admin() = 0;

  // ShellExecuteExW with the verb "runas" (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC, no
  // owner window, SW_HIDE) on `executable` with the parameter text `parameters` (one Windows
  // command-line text, split by the started program as Windows splits it). Then waits for that
  // process to end without time-out and answers its exit code (1 when the code cannot be
  // read). Answers none when the shell reported success but handed back no process to wait
  // for. Fails with the shell's own error (GetLastError) when nothing was started:
  // ERROR_CANCELLED when the user declined the elevation prompt. Blocks the calling thread
  // the whole time; safe from several threads.
  virtual OsResult<std::optional<std::uint32_t>> run_as_admin(std::string_view executable,
                                                              std::string_view parameters) = 0;

  // SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32): a library this process loads by
  // name from now on comes from the Windows system folder only, not from beside the executable
  // or the working folder. It reaches no library mapped before the call: what the executable
  // imports statically was loaded before its first statement, which is why the programs import
  // only KnownDLLs (mapped from the system's own copies wherever the executable sits) and take
  // every other system library from the system folder at run time.
  virtual OsStatus restrict_library_loading() = 0;

  // A new file for an update's installer, written while it is downloaded: makes a new folder
  // of its own under the user's temporary folder (never an existing one) and creates
  // "quorvel-setup.exe" in it (CREATE_NEW), open for writing and reading with every other
  // writer denied. The folder is held open without delete sharing for as long as the file is
  // held, so it can't be renamed or replaced; once the file is made, the folder's access list
  // grants read and execute only (the owner's implicit rights taken away too), so no other
  // program of the user can add a library beside the installer, and a folder that holds
  // anything else by then is refused. Fails with the system's error when the folder or the file
  // cannot be made. Safe from several threads; each file has one owner.
  virtual OsResult<std::unique_ptr<InstallerFile>> create_installer_file() = 0;
};

}  // namespace quorvel::platform
