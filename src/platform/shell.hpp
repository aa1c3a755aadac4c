#pragma once

// The Windows shell: opening things the way Explorer does, and administrator rights.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace quorvel::platform {

// An update's installer as this process writes it (Shell::create_installer_file). Its owner
// writes it, reads it back and starts it; dropped without being started, the file and its
// folder are removed.
class InstallerFile {
 public:
  virtual ~InstallerFile() = default;

  // Writes the bytes at the end (WriteFile). Fails with the system's error (a full disk).
  virtual OsStatus append(std::string_view bytes) = 0;

  // Reads up to `capacity` bytes at `offset` of what was written; 0 at the end.
  virtual OsResult<std::size_t> read(std::uint64_t offset, char* buffer, std::size_t capacity) = 0;

  // Starts the file with the parameter text (CreateProcessW), its writers still denied while
  // the program is started, and does not wait for it; nothing is written to it afterwards.
  // Fails with the system's error when it cannot be started; nothing runs then.
  virtual OsStatus start(std::string_view parameters) = 0;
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

  // SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32): from now on this process loads
  // libraries only from the Windows system folder, so none planted beside the executable or
  // in the working folder is picked up by a process running with administrator rights.
  virtual OsStatus restrict_library_loading() = 0;

  // A new file for an update's installer, written while it is downloaded: makes a new folder
  // of its own under the user's temporary folder (never an existing one) and creates
  // "quorvel-setup.exe" in it (CREATE_NEW), open for writing and reading with every other
  // writer denied for as long as this process holds it, so the bytes checked and then started
  // are exactly the bytes written. Fails with the system's error when the folder or the file
  // cannot be made. Safe from several threads; each file has one owner.
  virtual OsResult<std::unique_ptr<InstallerFile>> create_installer_file() = 0;
};

}  // namespace quorvel::platform
