/*
 * Checks the Unicode-aware text helpers next to the ones that fold ASCII letters alone. Case
 * mapping can change the length of a string and depends on neighbouring letters, while trimming
 * and word splitting follow the Unicode white-space property. Bytes that are not valid UTF-8 pass
 * through case mapping unchanged.
 */
#include <gtest/gtest.h>

#include "common/text.hpp"

namespace quorvel {
namespace {

struct CaseRow {
  const char* name;
  std::string input;
  std::string lower;
  std::string upper;
};

TEST(CaseMapping, FullUnicodeMappingWithItsSpecialCases) {
  // Sigma depends on its surroundings: it becomes ς with a letter before it and none after, so ΣΑΣ
  // gives σας. Dotted İ grows from two bytes to three, so a result cannot be sized from its input.
  // The last row splits its literals because a C right after \xFF would be read as another hex
  // digit.
  const CaseRow rows[] = {
      {"ascii", "Cs2.EXE", "cs2.exe", "CS2.EXE"},
      {"accented", "ÁGUA Ção", "água ção", "ÁGUA ÇÃO"},
      {"dotted capital I grows", "İ", "i\xCC\x87", "İ"},
      {"sharp s upper-cases to SS", "straße", "straße", "STRASSE"},
      {"final sigma at word end", "ΟΔΟΣ ΟΔΟΣ.", "οδος οδος.", "ΟΔΟΣ ΟΔΟΣ."},
      {"sigma inside a word", "ΣΑΣ", "σας", "ΣΑΣ"},
      {"lone sigma is not final", "Σ", "σ", "Σ"},
      {"cyrillic", "ИГРА", "игра", "ИГРА"},
      {"fullwidth", "ＡＢＣ", "ａｂｃ", "ＡＢＣ"},
      {"deseret (outside the basic plane)", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},
      {"ill-formed bytes kept", "AB\xFF" "C", "ab\xFF" "c", "AB\xFF" "C"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(to_lower(r.input), r.lower);
    EXPECT_EQ(to_upper(r.input), r.upper);
  }
}

TEST(WhiteSpace, TrimUsesTheUnicodeWhiteSpaceProperty) {
  EXPECT_EQ(trim(" \t\r\n valor \xC2\xA0\xE3\x80\x80"), "valor");  // NBSP, ideographic space
  EXPECT_EQ(trim("\xE2\x80\x8Bvalor"), "\xE2\x80\x8Bvalor");        // zero-width space is not white space
  EXPECT_EQ(trim_start("  a b "), "a b ");
  EXPECT_EQ(trim_end("  a b "), "  a b");
  EXPECT_EQ(trim(" \xE2\x80\x83 "), "");
  // The words are views, so the text they were split from must outlive them; here it is a literal.
  EXPECT_EQ(split_words("  ASUS\xE2\x80\x83TeK  ROG "), (std::vector<std::string_view>{"ASUS", "TeK", "ROG"}));
}

TEST(AsciiCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(equals_ignore_ascii_case("OneDrive.EXE", "onedrive.exe"));
  EXPECT_FALSE(equals_ignore_ascii_case("Ção.exe", "çÃO.exe"));
  EXPECT_TRUE(starts_with_ignore_ascii_case("STEAMAPPS", "steam"));
  EXPECT_TRUE(ends_with_ignore_ascii_case("jogo.EXE", ".exe"));
  EXPECT_EQ(ascii_lower("ÁBC"), "Ábc");
}

}  // namespace
}  // namespace quorvel
