/*
 * Takes a snapshot of the network state from four separate readings and turns it into JSON. The
 * readings come one after another, not at one instant, so a change made in between can show in one
 * field and not in another. A failed PowerShell run leaves the delivery mode empty and the other
 * fields intact.
 */
#include "net/net_status.hpp"

#include "common/text.hpp"
#include "common/utf.hpp"
#include "lib/system_tool.hpp"
#include "net/dns_switch.hpp"

namespace quorvel {

namespace {
constexpr std::size_t kMaxDeliveryModeBytes = 29;
}

Json to_json(const NetStatus& s) {
  Json j = Json::object();
  j["connection"] = to_json(s.connection);
  j["deliveryMode"] = s.deliveryMode ? Json(*s.deliveryMode) : Json(nullptr);
  j["dnsChanged"] = s.dnsChanged;
  j["wifiMatchActive"] = s.wifiMatchActive;
  return j;
}

std::optional<std::string> read_delivery_mode(platform::Machine& machine) {
  platform::Command command = system_tool_command(machine.env(), "WindowsPowerShell\\v1.0\\powershell.exe");
  command.arg("-NoProfile").arg("-NonInteractive").arg("-Command").arg("(Get-DOConfig).DownloadMode");
  const auto output = machine.tools().run(command);
  if (!output) return std::nullopt;
  const std::string text(trim(utf8_lossy(output->out)));
  if (text.empty() || text.size() > kMaxDeliveryModeBytes) return std::nullopt;
  return text;
}

NetStatus net_status(platform::Machine& machine, Guarded<Store>& store, Guarded<WifiMatch>& wifi) {
  NetStatus status;
  // The lock is a temporary that ends with this statement; giving it a name would hold the Store
  // through the adapter probe and the PowerShell run.
  status.dnsChanged = store.lock()->backups.contains(std::string(kDnsBackupKey));
  status.connection = probe_active_adapter(machine);
  status.deliveryMode = read_delivery_mode(machine);
  status.wifiMatchActive = wifi.lock()->active;
  return status;
}

}  // namespace quorvel
