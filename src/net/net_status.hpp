#pragma once

// The answer of net_status: the active connection, Windows' Delivery Optimization download
// mode, whether the program's DNS change is in force, and whether a game session's Wi-Fi
// match mode is on.

#include <optional>
#include <string>

#include "common/json.hpp"
#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "net/adapters.hpp"
#include "net/wifi_match.hpp"
#include "platform/machine.hpp"

namespace quorvel {

struct NetStatus {
  ConnectionInfo connection;
  std::optional<std::string> deliveryMode;
  bool dnsChanged = false;
  bool wifiMatchActive = false;
};

[[nodiscard]] Json to_json(const NetStatus& status);

// "(Get-DOConfig).DownloadMode" through Windows PowerShell, trimmed: the mode when it is 1 to
// 29 bytes long; none when PowerShell cannot start, prints nothing, or prints something longer
// (an error message). The exit code and error output are not looked at.
[[nodiscard]] std::optional<std::string> read_delivery_mode(platform::Machine& machine);

// Takes each lock on its own and only for its read: the Store's for the "net:dns" lookup
// (waiting while a DNS or tweak change holds it), then the Wi-Fi match slot's. Never fails.
[[nodiscard]] NetStatus net_status(platform::Machine& machine, Guarded<Store>& store, Guarded<WifiMatch>& wifi);

}  // namespace quorvel
