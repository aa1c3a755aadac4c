#pragma once

// The process's environment and the folders Windows names for it. Safe from several threads.

#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace quorvel::platform {

enum class KnownFolder {
  roaming_app_data,  // FOLDERID_RoamingAppData: C:\Users\<user>\AppData\Roaming
  local_app_data,    // FOLDERID_LocalAppData
  program_data,      // FOLDERID_ProgramData
  program_files,     // FOLDERID_ProgramFiles
  program_files_x86, // FOLDERID_ProgramFilesX86
  profile,           // FOLDERID_Profile
  documents,         // FOLDERID_Documents
  saved_games,       // FOLDERID_SavedGames
  desktop,           // FOLDERID_Desktop
  startup,           // FOLDERID_Startup: the user's Startup folder
  common_startup,    // FOLDERID_CommonStartup: every user's Startup folder
  windows,           // FOLDERID_Windows
};

class Env {
 public:
  virtual ~Env() = default;

  // An environment variable, its name compared ignoring case. None when it is absent or its
  // value is not valid Unicode.
  virtual std::optional<std::string> var(std::string_view name) = 0;

  // SHGetKnownFolderPath.
  virtual OsResult<std::string> known_folder(KnownFolder folder) = 0;

  // GetSystemDirectoryW as the system answers it: it can fail, and it can be longer than
  // MAX_PATH; callers decide what to do then.
  virtual OsResult<std::string> system_directory() = 0;

  // GetTempPathW: the user's temporary folder, with its trailing backslash.
  virtual OsResult<std::string> temp_directory() = 0;

  // The folder of the program's bundled resources (beside the executable), as the desktop
  // shell's path resolver gives it.
  virtual OsResult<std::string> resource_directory() = 0;
};

}  // namespace quorvel::platform
