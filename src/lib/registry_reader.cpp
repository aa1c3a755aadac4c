/*
 * Carries registry values between their raw bytes, RegData and JSON. Both readers of a stored
 * value open the key with KEY_READ, query one name and end in registry_value_from_raw. They part
 * on trouble: read_registry_value turns it into none, while read_registry_value_to_restore tells
 * absence from failure and asks not_restorable first, so that an undo record holds only what the
 * writer can put back.
 */
#include "lib/registry_reader.hpp"

#include <iterator>
#include <string>

#include "common/utf.hpp"

namespace quorvel {

Json to_json(const RegData& data) {
  Json j = Json::object();
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // The branch is picked at compile time from the variant's alternative; the last one takes
        // whatever is neither number nor text, so a fourth alternative would be tagged "binary"
        // unless it gets its own branch.
        if constexpr (std::is_same_v<T, std::uint32_t>) {
          j["type"] = "dword";
          j["data"] = v;
        } else if constexpr (std::is_same_v<T, std::string>) {
          j["type"] = "sz";
          j["data"] = v;
        } else {
          j["type"] = "binary";
          // Set before the loop so that a value of no bytes still has its "data" key, as [].
          j["data"] = Json::array();
          for (std::uint8_t b : v) j["data"].push_back(b);
        }
      },
      data.value);
  return j;
}

RegData read_reg_data(const Json& value) {
  RecordReader record(value);
  const std::string type = record.required("type", read_string);
  if (type == "dword") return RegData::dword(record.required("data", read_u32));
  if (type == "sz") return RegData::sz(record.required("data", read_string));
  if (type == "binary") {
    return RegData::binary(record.required("data", [](const Json& list) {
      return read_list(list, [](const Json& b) {
        const std::uint32_t v = read_u32(b);
        // Without this check the cast would keep only the low eight bits, and 256 would be stored
        // as 0.
        if (v > 255) json_invalid();
        return static_cast<std::uint8_t>(v);
      });
    }));
  }
  json_invalid();
}

std::optional<RegData> registry_value_from_raw(const platform::RegistryValue& raw) {
  namespace reg = platform::reg;
  switch (raw.type) {
    case reg::REG_DWORD: {
      if (raw.data.size() < 4) return std::nullopt;
      // The lowest byte comes first: 10 27 00 00 (hex) gives 0x2710, which is 10000. Bytes past
      // the fourth are ignored.
      return RegData::dword(static_cast<std::uint32_t>(raw.data[0]) | (static_cast<std::uint32_t>(raw.data[1]) << 8) |
                            (static_cast<std::uint32_t>(raw.data[2]) << 16) |
                            (static_cast<std::uint32_t>(raw.data[3]) << 24));
    }
    case reg::REG_BINARY:
      return RegData::binary(raw.data);
    case reg::REG_SZ:
    case reg::REG_EXPAND_SZ: {
      const std::string_view bytes(reinterpret_cast<const char*>(raw.data.data()), raw.data.size());
      // Stored terminators arrive as NULs at the end and the loop drops them: 41 00 00 00 becomes
      // "A". A NUL inside the text stays.
      std::string text = utf16le_bytes_to_utf8_lossy(bytes);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      return RegData::sz(std::move(text));
    }
    default:
      return std::nullopt;
  }
}

namespace {

std::string type_name(std::uint32_t type) {
  constexpr const char* kNames[] = {"REG_NONE",
                                    "REG_SZ",
                                    "REG_EXPAND_SZ",
                                    "REG_BINARY",
                                    "REG_DWORD",
                                    "REG_DWORD_BIG_ENDIAN",
                                    "REG_LINK",
                                    "REG_MULTI_SZ",
                                    "REG_RESOURCE_LIST",
                                    "REG_FULL_RESOURCE_DESCRIPTOR",
                                    "REG_RESOURCE_REQUIREMENTS_LIST",
                                    "REG_QWORD"};
  // The type number is the index, so the order of the names matters; 12 and above give "número 12"
  // and so on.
  if (type < std::size(kNames)) return kNames[type];
  return "número " + std::to_string(type);
}

// Why the writer could not put the value back as it is, or none when it could.
std::optional<std::string> not_restorable(const platform::RegistryValue& raw) {
  namespace reg = platform::reg;
  switch (raw.type) {
    case reg::REG_DWORD:
      // Stricter than registry_value_from_raw, which accepts five bytes and keeps four: written
      // back, such a value would be one byte shorter.
      if (raw.data.size() == 4) return std::nullopt;
      return "um REG_DWORD de " + std::to_string(raw.data.size()) + (raw.data.size() == 1 ? " byte" : " bytes");
    case reg::REG_BINARY:
      return std::nullopt;
    case reg::REG_SZ: {
      // The writer puts back the text and one terminator; terminators are all it may change.
      std::u16string units;
      // Stops before an odd last byte, which has no partner; the size test below then refuses the
      // value.
      for (std::size_t i = 0; i + 1 < raw.data.size(); i += 2) {
        units.push_back(static_cast<char16_t>(raw.data[i] | (raw.data[i + 1] << 8)));
      }
      while (!units.empty() && units.back() == u'\0') units.pop_back();
      if (raw.data.size() % 2 != 0 || !utf16_to_utf8(units)) return std::string("um texto que não é UTF-16 válido");
      return std::nullopt;
    }
    default:
      return "um valor do tipo " + type_name(raw.type);
  }
}

}  // namespace

Result<std::optional<RegData>> read_registry_value_to_restore(platform::Registry& registry, RegistryHive hive,
                                                              std::string_view subkey, std::string_view name) {
  std::string where(subkey);
  where.append("\\").append(name);
  const std::string failure = "Não foi possível guardar o valor atual de " + where;
  auto key = registry.open_key(hive, subkey, platform::reg::KEY_READ);
  if (!key) {
    // Absence is a successful answer: given none, write_registry_value deletes the value, which
    // restores that state.
    if (platform::is_missing(key.error())) return std::optional<RegData>();
    return fail_with_cause(failure, key.error().text());
  }
  auto raw = (*key)->query_value(name);
  if (!raw) {
    if (platform::is_missing(raw.error())) return std::optional<RegData>();
    return fail_with_cause(failure, raw.error().text());
  }
  if (const auto why = not_restorable(*raw)) return fail_with_cause(failure, "o Quorvel não sabe restaurar " + *why + ".");
  // After the check above this is never none, which matters because none would pass for an absent
  // value and the undo would delete it.
  return registry_value_from_raw(*raw);
}

std::optional<RegData> read_registry_value(platform::Registry& registry, RegistryHive hive, std::string_view subkey,
                                           std::string_view name) {
  auto key = registry.open_key(hive, subkey, platform::reg::KEY_READ);
  if (!key) return std::nullopt;
  auto raw = (*key)->query_value(name);
  if (!raw) return std::nullopt;
  return registry_value_from_raw(*raw);
}

}  // namespace quorvel
