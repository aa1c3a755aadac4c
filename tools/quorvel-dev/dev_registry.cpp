/*
 * Reads and edits the simulated PC's registry from the command line. run_registry splits the key
 * into hive and path once, then hands it to get, set or remove, where a null name pointer means
 * the whole key rather than one value. Bad arguments give exit 2 and a refusal by the registry
 * gives exit 1 with its text.
 */
#include <charconv>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "common/hex.hpp"
#include "common/json.hpp"
#include "dev_sim.hpp"
#include "lib/registry_reader.hpp"

namespace quorvel::dev {
namespace {

namespace sim = platform::sim;
namespace reg = platform::reg;

const DevCommand kSelf{"reg", "reg get KEY [NAME] | reg set KEY NAME TYPE DATA | reg delete KEY [NAME]", nullptr};

struct KeyName {
  platform::RegistryHive hive;
  std::string path;
};

// Splits at the first backslash: HKCU\Software\Test gives the hive named HKCU and the path
// Software\Test. Without a backslash the whole text is the hive and the path is empty, which means
// the hive's root. An unknown hive gives nullopt.
std::optional<KeyName> parse_key(const std::string& text) {
  const std::size_t sep = text.find('\\');
  const auto hive = sim::SimRegistry::parse_hive(text.substr(0, sep));
  if (!hive) return std::nullopt;
  return KeyName{*hive, sep == std::string::npos ? "" : text.substr(sep + 1)};
}

// A value the program's own reader understands is printed in its typed form; one it cannot convert
// is shown as its raw type number and its bytes in hex, so nothing stored is hidden.
std::string describe(const platform::RegistryValue& raw) {
  if (const auto typed = registry_value_from_raw(raw)) return dump_compact(to_json(*typed));
  const std::string bytes(raw.data.begin(), raw.data.end());
  return dump_compact(Json{{"type", raw.type}, {"hex", hex_encode(bytes)}});
}

// A null name lists the key's values and then its subkeys, each subkey ending in a backslash to
// tell the two apart. An empty name is not null: it asks for the key's unnamed default value.
int get(sim::SimMachine& m, const KeyName& key, const std::string* name) {
  auto open = m.registry().open_key(key.hive, key.path, reg::KEY_READ);
  if (!open) {
    std::fprintf(stderr, "%s\n", open.error().text().c_str());
    return 1;
  }
  if (name != nullptr) {
    auto value = (*open)->query_value(*name);
    if (!value) {
      std::fprintf(stderr, "%s\n", value.error().text().c_str());
      return 1;
    }
    std::printf("%s\n", describe(*value).c_str());
    return 0;
  }
  if (auto values = (*open)->values()) {
    for (const auto& [value_name, value] : *values) {
      std::printf("%s = %s\n", value_name.empty() ? "(padrão)" : value_name.c_str(), describe(value).c_str());
    }
  }
  if (auto subkeys = (*open)->subkey_names()) {
    for (const auto& sub : *subkeys) std::printf("%s\\\n", sub.c_str());
  }
  return 0;
}

// Builds a description with a single member named after the type, so dword with 5 becomes
// {"dword": 5}. All parsing comes before the key is created, so text that fails to parse leaves
// the registry as it was.
int set(sim::SimMachine& m, const KeyName& key, const std::string& name, const std::string& type,
        const std::string& data) {
  nlohmann::json desc;
  if (type == "dword" || type == "qword") {
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(data.data(), data.data() + data.size(), number);
    if (ec != std::errc() || end != data.data() + data.size()) {
      std::fprintf(stderr, "not a whole number: %s\n", data.c_str());
      return 2;
    }
    desc[type] = number;
  } else if (type == "binary") {
    desc[type] = data;
  } else if (type == "multi_sz") {
    // DATA must be JSON, such as ["a","b"]; text that is not makes parse throw, which dispatch
    // reports with exit 2.
    desc[type] = nlohmann::json::parse(data);
  } else if (type == "sz" || type == "expand_sz") {
    desc[type] = data;
  } else {
    return usage_error(kSelf);
  }
  const platform::RegistryValue value = sim::registry_value_from_description(desc);
  m.set_admin(true);  // the developer prepares the PC; Windows' rights do not apply to them
  // create_key rather than open_key, so that setting a value under a key that does not exist yet
  // makes the key first.
  auto open = m.registry().create_key(key.hive, key.path, reg::KEY_ALL_ACCESS);
  if (!open) {
    std::fprintf(stderr, "%s\n", open.error().text().c_str());
    return 1;
  }
  if (auto ok = (*open)->set_value(name, value.type, value.data); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().text().c_str());
    return 1;
  }
  return 0;
}

// Without a name the key goes with everything below it; with one, only that value goes and the key
// stays, even when it is left empty.
int remove(sim::SimMachine& m, const KeyName& key, const std::string* name) {
  m.set_admin(true);
  if (name == nullptr) {
    if (!m.sim_registry().delete_tree(key.hive, key.path)) {
      std::fprintf(stderr, "no such key\n");
      return 1;
    }
    return 0;
  }
  auto open = m.registry().open_key(key.hive, key.path, reg::KEY_ALL_ACCESS);
  if (!open) {
    std::fprintf(stderr, "%s\n", open.error().text().c_str());
    return 1;
  }
  if (auto ok = (*open)->delete_value(*name); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().text().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int run_registry(DevContext& context, Args args) {
  if (args.size() < 2) return usage_error(kSelf);
  const auto key = parse_key(args[1]);
  if (!key) {
    std::fprintf(stderr, "the key must start with HKCU\\ or HKLM\\\n");
    return 2;
  }
  const std::string& verb = args[0];
  // The pointer is into args, which outlives the call. Passing null for a missing name keeps it
  // distinct from an empty one, which names the default value.
  if (verb == "get" && args.size() <= 3) return get(sim_machine(context), *key, args.size() == 3 ? &args[2] : nullptr);
  if (verb == "set" && args.size() == 5) return set(sim_machine(context), *key, args[2], args[3], args[4]);
  if (verb == "delete" && args.size() <= 3) return remove(sim_machine(context), *key, args.size() == 3 ? &args[2] : nullptr);
  return usage_error(kSelf);
}

}  // namespace quorvel::dev
