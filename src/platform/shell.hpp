#pragma once

// The Windows shell: opening things the way Explorer does, and administrator rights.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace quorvel::platform {

class Shell {
 public:
  virtual ~Shell() = default;

  // ShellExecuteW with the verb "open": a path, a web address, a settings page or a store's
  // launch address. Fails when the shell answers 32 or less.
  virtual OsStatus open(std::string_view target) = 0;

  // IsUserAnAdmin: whether this process runs with administrator rights.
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

  // Starts an installer whose bytes this process holds (a verified update), without handing
  // anyone a chance to swap them: creates a new folder of its own under the user's temporary
  // folder (never an existing one), writes `installer` there as a new file
  // ("quorvel-setup.exe", CREATE_NEW), keeps that file open and denied to writers while it
  // starts it with the parameter text `parameters` (CreateProcessW), and does not wait for it.
  // The program started is exactly the bytes given. Fails with the system's error when the
  // folder or the file cannot be made or written, or the program cannot be started; nothing
  // runs then. Safe from several threads.
  virtual OsStatus start_installer(std::string_view installer, std::string_view parameters) = 0;
};

}  // namespace quorvel::platform
