#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/env.hpp"

namespace quorvel::platform::sim {

// The environment of a Windows user, derived from the machine file's user name and
// overridden by its "env", "known_folders", "system_directory" and "app" entries.
class SimEnv final : public Env {
 public:
  explicit SimEnv(const nlohmann::json& machine);

  std::optional<std::string> var(std::string_view name) override;
  OsResult<std::string> known_folder(KnownFolder folder) override;
  OsResult<std::string> system_directory() override;
  OsResult<std::string> temp_directory() override;
  OsResult<std::string> resource_directory() override;

  // Every folder that a fresh Windows installation has for this user.
  [[nodiscard]] std::vector<std::string> standard_folders();

  // Where the program finds the system's tools: the system folder, or C:\Windows\System32 when
  // that cannot be read or does not fit MAX_PATH (in UTF-16 units, as Windows counts it).
  [[nodiscard]] std::string tool_folder();

 private:
  std::map<std::string, std::string> vars_;  // by upper-cased name
  std::map<std::string, nlohmann::json> folders_;
  nlohmann::json system_directory_;
  std::string resources_;

  OsResult<std::string> folder(const std::string& name);
};

// The name of a known folder in the machine file's "known_folders" section.
[[nodiscard]] const char* known_folder_name(KnownFolder folder);

}  // namespace quorvel::platform::sim
