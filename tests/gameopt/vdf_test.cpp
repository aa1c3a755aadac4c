/*
 * Checks the reading of VDF text at two levels: one line split into its quoted tokens, and a whole
 * text flattened into key and value pairs in file order. The second level keeps a line when it
 * holds exactly two tokens, so section names and braces drop out. Samples come from fixture files
 * and from short strings written here.
 */
#include "gameopt/vdf.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace quorvel::gameopt {
namespace {

using Tokens = std::vector<std::string>;
using Pairs = std::vector<VdfPair>;

TEST(VdfLineTokens, QuotesEscapesAndUnterminatedTokens) {
  struct Row {
    const char* name;
    std::string line;
    Tokens tokens;
  };
  // One rule explains the escape rows: the backslash is dropped and the character after it is
  // kept, so a\nb in a raw string gives anb and no line break.
  const Row rows[] = {
      {"a pair with tabs", "\t\t\"appid\"\t\t\"730\"", {"appid", "730"}},
      {"two backslashes give one", R"("path"  "C:\\Program Files (x86)\\Steam")", {"path", R"(C:\Program Files (x86)\Steam)"}},
      {"an escaped quote stays in the token", R"("name" "The \"Game\"")", {"name", "The \"Game\""}},
      {"backslash n is the letter n", R"("k" "a\nb")", {"k", "anb"}},
      {"a backslash at the line end ends the token", "\"k\" \"abc\\", {"k", "abc"}},
      {"a missing closing quote ends at the line end", "\"k\" \"abc", {"k", "abc"}},
      {"text outside quotes is ignored", "x \"a\" y { \"b\" } z", {"a", "b"}},
      {"an empty token counts", "\"label\"\t\t\"\"", {"label", ""}},
      {"braces alone give nothing", "\t{", {}},
      {"a lone quote opens an empty token", "\"", {""}},
      {"text beyond ASCII passes through", "\"name\" \"Ōkami HD\"", {"name", "Ōkami HD"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(vdf_line_tokens(row.line), row.tokens);
  }
}

TEST(ParseVdf, FlattensSectionsKeepingOnlyLinesOfTwoTokens) {
  // Flattening loses the section a pair came from, so "name" appears twice; the app's own, Dota 2,
  // comes before the nested Dota 2 Content.
  EXPECT_EQ(parse_vdf(testing::fixture("appmanifest_570.acf")),
            (Pairs{{"AppID", "570"},
                   {"Universe", "1"},
                   {"name", "Dota 2"},
                   {"StateFlags", "4"},
                   {"installdir", "dota 2 beta"},
                   {"SizeOnDisk", "42123987424"},
                   {"name", "Dota 2 Content"},
                   {"size", "41913587414"}}));
  EXPECT_EQ(parse_vdf("\"a\" \"b\" \"c\"\r\n\"one\"\r\n\"k\" \"v\"\r\n"), (Pairs{{"k", "v"}}));
  EXPECT_EQ(parse_vdf(""), Pairs{});
}

TEST(ParseVdf, LibraryFoldersInBothFormats) {
  const Pairs current = parse_vdf(testing::fixture("libraryfolders.vdf"));
  Pairs paths;
  for (const VdfPair& p : current) {
    // Keys keep the spelling of the file, which mixes both forms.
    if (p.first == "path" || p.first == "Path") paths.push_back(p);
  }
  EXPECT_EQ(paths, (Pairs{{"path", R"(C:\PROGRAM FILES (X86)\STEAM)"}, {"Path", R"(D:\SteamLibrary\)"}, {"path", R"(E:\Jogos\Steam)"}}));
  // The format before 2021 numbers its libraries instead of naming a path.
  EXPECT_EQ(parse_vdf(testing::fixture("libraryfolders_old.vdf")),
            (Pairs{{"TimeNextStatsReport", "1709300000"}, {"ContentStatsID", "-4281627362851837361"}, {"1", R"(D:\SteamLibrary)"}}));
}

}  // namespace
}  // namespace quorvel::gameopt
