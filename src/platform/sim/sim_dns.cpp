/*
 * Emulates one exact PowerShell command that sets or resets an interface's DNS servers, and
 * reports the settings as they stand. The state is a single JSON document that the readers and the
 * script load under the state folder's lock. Only a successful script writes it; until then it is
 * rebuilt from the machine description at each load. After writing, the script copies the changed
 * interface into the registry with the same value builder that the seeding step uses.
 */
#include "platform/sim/sim_dns.hpp"

#include <charconv>
#include <regex>

#include "common/utf.hpp"

#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_language.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/sim_net.hpp"
#include "platform/sim/sim_powershell.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

constexpr const char* kDocument = "dns.json";
constexpr std::string_view kCmdlet = "Set-DnsClientServerAddress";

// Ends in a backslash so that a guid can be appended directly. Seeding needs the hive prefix;
// dns_script cuts the first five characters, "HKLM\", because create_key takes the hive
// separately.
constexpr std::string_view kInterfacesKey = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";

// Callers hold the state lock, and dns_script keeps it until its write, so the document cannot
// change between its read and its write. A document that does not exist yet is built here but not
// stored.
json load(SimMachine& machine) {
  if (const auto text = machine.state().read(kDocument)) return json::parse(*text);
  return initial_dns_document(machine.machine(), machine.sim_net().config().adapters);
}

std::string joined(const std::vector<std::string>& list, std::string_view separator) {
  std::string out;
  for (const std::string& s : list) {
    if (!out.empty()) out.append(separator);
    out += s;
  }
  return out;
}

// The registry values of an interface's DNS settings, as Windows keeps them.
json registry_values(const SimDnsInterface& i) {
  // Without servers set by hand the value is written empty rather than left out, so a reset
  // overwrites what an earlier script stored.
  return {{"NameServer", i.servers ? joined(*i.servers, ",") : std::string()},
          {"DhcpNameServer", joined(i.automatic, " ")}};
}

SimDnsInterface interface_of(const std::string& index, const json& j) {
  SimDnsInterface out;
  out.index = static_cast<std::uint32_t>(std::stoul(index));
  out.alias = j.at("alias").get<std::string>();
  out.guid = j.value("guid", std::string());
  out.automatic = j.at("automatic").get<std::vector<std::string>>();
  // A null leaves the optional empty, which makes effective() fall back to the automatic servers.
  if (!j.at("servers").is_null()) out.servers = j.at("servers").get<std::vector<std::string>>();
  return out;
}

// Dotted decimal, each number 0 to 255: what the cmdlet takes as an IPv4 address.
bool is_ipv4(const std::string& text) {
  static const std::regex pattern(R"(^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$)");
  return std::regex_match(text, pattern);
}

const std::regex& script_pattern() {
  // The script must match as a whole, single blanks included. Group 1 is the index, and its
  // ten-digit limit keeps the later conversion in range. Group 2 is the quoted list; it stays
  // unmatched for the reset form, which is how dns_script tells the two apart.
  static const std::regex pattern(
      R"(^Set-DnsClientServerAddress -InterfaceIndex (\d{1,10}) )"
      R"((?:-ResetServerAddresses|-ServerAddresses ('[^']*'(?:,'[^']*')*)) -ErrorAction Stop; Clear-DnsClientCache$)");
  return pattern;
}

}  // namespace

json initial_dns_document(const json& machine, const std::vector<SimAdapter>& adapters) {
  json interfaces = json::object();
  for (const SimAdapter& a : adapters) {
    interfaces[std::to_string(a.if_index)] = {{"alias", a.name},
                                              {"guid", a.guid},
                                              {"automatic", a.dns},
                                              {"servers", a.static_dns ? json(*a.static_dns) : json(nullptr)}};
  }
  const std::string where = "dns.interfaces";
  // Runs after the adapters, so an entry here replaces the adapter's entry for the same index as a
  // whole. Fields it omits take the defaults below, not the adapter's values.
  for (const auto& [index, desc] : section(section(machine, "dns"), "interfaces", "dns").items()) {
    const std::string at = member_path(where, index);
    std::uint32_t number = 0;
    const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), number);
    // The number must use up the entire name: "12a" stops early and "4294967296" overflows 32
    // bits, so both are refused.
    if (index.empty() || ec != std::errc() || end != index.data() + index.size()) {
      throw MachineFileError(at, "must be named by an interface index (a whole number)");
    }
    (void)as_object(desc, at);
    const json* servers = find_field(desc, "servers");
    interfaces[index] = {
        {"alias", field_string(desc, "alias", "Ethernet", at)},
        {"guid", field_string(desc, "guid", "", at)},
        {"automatic", as_strings(desc.value("automatic", json::array()), at + ".automatic")},
        {"servers", servers == nullptr || servers->is_null() ? json(nullptr) : json(as_strings(*servers, at + ".servers"))}};
  }
  return {{"interfaces", interfaces}, {"cache_clears", 0}};
}

std::vector<SimDnsInterface> SimDns::interfaces() {
  auto guard = machine_.state().lock();
  std::vector<SimDnsInterface> out;
  const json doc = load(machine_);
  for (const auto& [index, j] : doc.at("interfaces").items()) out.push_back(interface_of(index, j));
  return out;
}

std::optional<SimDnsInterface> SimDns::interface(std::uint32_t index) {
  for (SimDnsInterface& i : interfaces()) {
    // The loop keeps the returned vector alive, so the match can be moved out instead of copied.
    if (i.index == index) return std::move(i);
  }
  return std::nullopt;
}

std::uint32_t SimDns::cache_clears() {
  auto guard = machine_.state().lock();
  return load(machine_).at("cache_clears").get<std::uint32_t>();
}

void seed_dns_registry(SimMachine& machine) {
  json keys = json::object();
  for (const SimDnsInterface& i : SimDns(machine).interfaces()) {
    // An interface without a guid has no registry key, so it is left out.
    if (!i.guid.empty()) keys[std::string(kInterfacesKey) + i.guid] = registry_values(i);
  }
  machine.sim_registry().seed(keys, json::object());
}

std::optional<ToolOutput> dns_script(SimMachine& machine, std::string_view script) {
  std::match_results<std::string_view::const_iterator> match;
  // An empty result means that the script is not this command. Every later return is a ToolOutput,
  // with 0 for success or 1 for failure.
  if (!std::regex_match(script.begin(), script.end(), match, script_pattern())) return std::nullopt;
  const bool english = speaks_english(machine.machine());
  // Tested before the index and the addresses, so a user without rights gets "Access denied" even
  // when those are wrong too.
  if (!machine.is_admin()) {
    return ToolOutput{1, "",
                      powershell_error(english, kCmdlet, english ? "Access denied" : "Acesso negado",
                                       "PermissionDenied: (MSFT_DNSClientServerAddress:ROOT/StandardCimv2/MSFT_DNSClientServerAddress) [Set-DnsClientServerAddress], CimException",
                                       "Windows System Error 5,Set-DnsClientServerAddress")};
  }
  const std::string index = match[1].str();
  std::vector<std::string> servers;
  const bool reset = !match[2].matched;
  if (!reset) {
    // Kept in a named string because the regex iterators point into it.
    const std::string list = match[2].str();
    static const std::regex quoted("'([^']*)'");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it) {
      servers.push_back((*it)[1].str());
    }
  }

  auto guard = machine.state().lock();
  json doc = load(machine);
  json& interfaces = doc.at("interfaces");
  // The interface index as Windows reads it: a number, leading zeros and all.
  std::string key;
  // Comparing numbers lets "007" in a script find the entry "7". The stored spelling is kept,
  // since the lookups below need it.
  for (const auto& [k, v] : interfaces.items()) {
    if (std::stoull(k) == std::stoull(index)) key = k;
  }
  if (key.empty()) {
    const std::string message =
        english ? "No MSFT_NetAdapter objects found with property 'InterfaceIndex' equal to '" + index +
                      "'.  Verify the value of the property and retry."
                : "Nenhum objeto MSFT_NetAdapter encontrado com a propriedade 'InterfaceIndex' igual a '" + index +
                      "'. Verifique o valor da propriedade e tente novamente.";
    return ToolOutput{1, "",
                      powershell_error(english, kCmdlet, message, "ObjectNotFound: (" + index + ":UInt32) [Set-DnsClientServerAddress], CimJobException",
                                       "CmdletizationQuery_NotFound_InterfaceIndex,Set-DnsClientServerAddress")};
  }
  // All addresses are checked before anything changes, so one bad address leaves the document, the
  // counter and the registry as they were.
  for (const std::string& s : servers) {
    if (!is_ipv4(s)) {
      const std::string message = english ? "The address " + s + " is not a valid IP address."
                                          : "O endereço " + s + " não é um endereço IP válido.";
      return ToolOutput{1, "",
                        powershell_error(english, kCmdlet, message,
                                         "InvalidArgument: (:) [Set-DnsClientServerAddress], CimException",
                                         "Windows System Error 87,Set-DnsClientServerAddress")};
    }
  }
  // This reference points into doc, so the edit is part of what gets written below.
  interfaces[key]["servers"] = reset ? json(nullptr) : json(servers);
  doc["cache_clears"] = doc.at("cache_clears").get<std::uint32_t>() + 1;
  machine.state().write(kDocument, doc.dump(1));
  const SimDnsInterface changed = interface_of(key, interfaces[key]);
  if (!changed.guid.empty()) {
    auto reg = machine.registry().create_key(RegistryHive::HKEY_LOCAL_MACHINE,
                                             std::string(kInterfacesKey.substr(5)) + changed.guid, reg::KEY_SET_VALUE);
    // A key that cannot be opened does not fail the script, because the document already holds the
    // change.
    if (reg) {
      const json values = registry_values(changed);
      for (const auto& [name, value] : values.items()) {
        std::string bytes = utf8_to_utf16le_bytes(value.get<std::string>());
        bytes.append(2, '\0');
        (void)(*reg)->set_value(name, reg::REG_SZ, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      }
    }
  }
  return ToolOutput{0, "", ""};
}

}  // namespace quorvel::platform::sim
