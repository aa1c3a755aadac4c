#include "lib/registry_reader.hpp"

#include "common/utf.hpp"

namespace quorvel {

Json to_json(const RegData& data) {
  Json j = Json::object();
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::uint32_t>) {
          j["type"] = "dword";
          j["data"] = v;
        } else if constexpr (std::is_same_v<T, std::string>) {
          j["type"] = "sz";
          j["data"] = v;
        } else {
          j["type"] = "binary";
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
      return RegData::dword(static_cast<std::uint32_t>(raw.data[0]) | (static_cast<std::uint32_t>(raw.data[1]) << 8) |
                            (static_cast<std::uint32_t>(raw.data[2]) << 16) |
                            (static_cast<std::uint32_t>(raw.data[3]) << 24));
    }
    case reg::REG_BINARY:
      return RegData::binary(raw.data);
    case reg::REG_SZ:
    case reg::REG_EXPAND_SZ: {
      const std::string_view bytes(reinterpret_cast<const char*>(raw.data.data()), raw.data.size());
      std::string text = utf16le_bytes_to_utf8_lossy(bytes);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      return RegData::sz(std::move(text));
    }
    default:
      return std::nullopt;
  }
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
