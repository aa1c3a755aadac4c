/*
 * Reads a launcher manifest in two stages: the checks that can reject it come first, then the
 * optional fields are filled in, where a bad value only leaves its field empty. The resulting
 * record is later turned into a launch address, with its identifiers escaped only at that point,
 * so the record holds them as the manifest spells them.
 */
#include "gameopt/epic_manifest.hpp"

#include "common/json.hpp"

namespace quorvel::gameopt {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The later of two equal keys, as a map reading the object would keep it.
const Json* member(const Json& object, std::string_view key) {
  const Json* found = nullptr;
  for (const auto& item : object.items()) {
    if (item.key() == key) found = &item.value();
  }
  return found;
}

std::string text_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  // The type test comes before get, which throws on a value of another type; a number or null thus
  // reads as empty text.
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and index kHex out of bounds
    // after the shift.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                            byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // High half first: a space, 0x20, gives "%20"; "é" in UTF-8 is two bytes and gives "%C3%A9".
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

}  // namespace

std::optional<EpicManifest> parse_epic_manifest(std::string_view text) {
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  const auto doc = parse_strict(text);
  if (!doc || !doc->is_object()) return std::nullopt;

  const Json* categories = member(*doc, "AppCategories");
  if (categories == nullptr || !categories->is_array()) return std::nullopt;
  bool game = false;
  // The match is exact, so "Games" does not count; entries that are not strings are passed over.
  for (const Json& category : *categories) game = game || (category.is_string() && category.get<std::string>() == "games");
  if (!game) return std::nullopt;

  EpicManifest manifest;
  manifest.InstallLocation = text_member(*doc, "InstallLocation");
  if (manifest.InstallLocation.empty()) return std::nullopt;
  manifest.CatalogNamespace = text_member(*doc, "CatalogNamespace");
  manifest.CatalogItemId = text_member(*doc, "CatalogItemId");
  manifest.AppName = text_member(*doc, "AppName");
  manifest.DisplayName = text_member(*doc, "DisplayName");
  if (const Json* size = member(*doc, "InstallSize")) {
    if (size->is_number_unsigned()) {
      manifest.InstallSize = size->get<std::uint64_t>();
    } else if (size->is_number_integer() && size->get<std::int64_t>() >= 0) {
      manifest.InstallSize = static_cast<std::uint64_t>(size->get<std::int64_t>());
    }
  }
  return manifest;
}

std::string epic_launch_target(const EpicManifest& manifest) {
  // The separators are already encoded; passing them through percent_encode would give "%253A". An
  // empty field keeps its separators.
  return "com.epicgames.launcher://apps/" + percent_encode(manifest.CatalogNamespace) + "%3A" +
         percent_encode(manifest.CatalogItemId) + "%3A" + percent_encode(manifest.AppName) +
         "?action=launch&silent=true";
}

}  // namespace quorvel::gameopt
