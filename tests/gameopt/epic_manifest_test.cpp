/*
 * Checks how the text of one launcher manifest becomes a game record, and how that record becomes
 * a launch address. Cases start from a fixture file, from hand-written text, or from one valid
 * manifest with a member changed, so that a refusal can be put down to that change. Two outcomes
 * are kept apart: text that gives no game at all, and a game whose odd fields come out empty or
 * unset.
 */
#include "gameopt/epic_manifest.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace quorvel::gameopt {
namespace {

using nlohmann::json;

// A game manifest with these members changed (null removes one).
std::string manifest(const json& changes) {
  // Each element is a pair that begins with a string, so nlohmann::json builds an object; the
  // three strings of AppCategories stay an array. An empty argument changes nothing and gives this
  // manifest as it is.
  json m = {{"AppCategories", {"public", "games", "applications"}},
            {"DisplayName", "Fortnite"},
            {"InstallLocation", "C:\\Program Files\\Epic Games\\Fortnite"},
            {"InstallSize", 1024},
            {"CatalogNamespace", "fn"},
            {"CatalogItemId", "4fe75bbc5a674f4f9b356b5c90567da5"},
            {"AppName", "Fortnite"}};
  for (const auto& [key, value] : changes.items()) {
    if (value.is_null()) {
      m.erase(key);
    } else {
      m[key] = value;
    }
  }
  return m.dump();
}

TEST(EpicManifest, ReadsTheGameFields) {
  const auto fortnite = parse_epic_manifest(testing::fixture("fortnite.item"));
  ASSERT_TRUE(fortnite);
  EXPECT_EQ(fortnite->AppName, "Fortnite");
  EXPECT_EQ(fortnite->DisplayName, "Fortnite");
  EXPECT_EQ(fortnite->CatalogNamespace, "fn");
  EXPECT_EQ(fortnite->CatalogItemId, "4fe75bbc5a674f4f9b356b5c90567da5");
  EXPECT_EQ(fortnite->InstallLocation, "C:\\Program Files\\Epic Games\\Fortnite");
  // The size does not fit in 32 bits, so a narrower field would fail here.
  EXPECT_EQ(fortnite->InstallSize, 104526118912u);
  // Namespace, item id and app name are joined by colons, and each colon is written as %3A.
  EXPECT_EQ(epic_launch_target(*fortnite),
            "com.epicgames.launcher://apps/fn%3A4fe75bbc5a674f4f9b356b5c90567da5%3AFortnite?action=launch&silent=true");

  const auto with_bom = parse_epic_manifest(testing::fixture("rocketleague_bom.item"));
  ASSERT_TRUE(with_bom) << "a byte-order mark before the object is passed over";
  EXPECT_EQ(with_bom->DisplayName, "Rocket League®");
  EXPECT_EQ(with_bom->AppName, "Sugar");
}

TEST(EpicManifest, WhatIsNotAnInstalledGame) {
  struct Row {
    const char* name;
    std::string text;
  };
  const Row rows[] = {
      {"an engine", testing::fixture("engine_not_a_game.item")},
      {"a truncated file", testing::fixture("truncated.item")},
      {"not JSON", "AppName=Fortnite"},
      {"an array", "[" + manifest({}) + "]"},
      {"Games with a capital G", manifest({{"AppCategories", {"Games"}}})},
      {"categories not a list", manifest({{"AppCategories", "games"}})},
      {"no categories", manifest({{"AppCategories", nullptr}})},
      {"no install location", manifest({{"InstallLocation", nullptr}})},
      {"an empty install location", manifest({{"InstallLocation", ""}})},
      {"an install location that is no text", manifest({{"InstallLocation", 5}})},
      {"text after the object", manifest({}) + " x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(parse_epic_manifest(row.text));
  }
}

TEST(EpicManifest, FieldsThatAreMissingOrMistyped) {
  struct Row {
    const char* name;
    json changes;
    std::string display_name;
    std::optional<std::uint64_t> size;
  };
  const Row rows[] = {
      {"no display name gives an empty name", {{"DisplayName", nullptr}}, "", 1024u},
      {"a display name that is no text", {{"DisplayName", 7}}, "", 1024u},
      {"size 1.5", {{"InstallSize", 1.5}}, "Fortnite", std::nullopt},
      {"size -1", {{"InstallSize", -1}}, "Fortnite", std::nullopt},
      {"size as text", {{"InstallSize", "1024"}}, "Fortnite", std::nullopt},
      {"size zero", {{"InstallSize", 0}}, "Fortnite", 0u},
      {"the largest size", {{"InstallSize", UINT64_MAX}}, "Fortnite", UINT64_MAX},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto m = parse_epic_manifest(manifest(row.changes));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->DisplayName, row.display_name);
    EXPECT_EQ(m->InstallSize, row.size);
  }
  // 18446744073709551616 is UINT64_MAX + 1, which no json integer can hold, so the member is
  // spliced in as text: the closing brace is cut off and put back after it.
  const std::string too_big = manifest({{"InstallSize", nullptr}});
  const auto over = parse_epic_manifest(too_big.substr(0, too_big.size() - 1) + R"(,"InstallSize":18446744073709551616})");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->InstallSize, std::nullopt);
  // Written as raw text because a json object cannot hold one key twice.
  const auto twice = parse_epic_manifest(R"({"AppCategories":["games"],"InstallLocation":"C:\\A","AppName":"a","AppName":"b"})");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->AppName, "b") << "of a key given twice the later counts";
}

TEST(EpicManifest, TheLaunchAddressCannotBeRedirected) {
  const auto m = parse_epic_manifest(testing::fixture("launch_injection.item"));
  ASSERT_TRUE(m);
  // The separators inside the fields come out encoded: / as %2F, ? as %3F, & as %26, # as %23. The
  // only query is therefore the fixed one at the end, and the "action=uninstall" inside the item
  // id stays part of the path.
  EXPECT_EQ(epic_launch_target(*m),
            "com.epicgames.launcher://apps/ns%2F..%2F..%2Fevil%3Aid%3Faction%3Duninstall%26x%3D%3Aapp%23frag%201"
            "?action=launch&silent=true");
}

}  // namespace
}  // namespace quorvel::gameopt
