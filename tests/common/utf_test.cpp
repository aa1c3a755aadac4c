/*
 * Checks conversion between UTF-8 and UTF-16 in a strict form, which refuses ill-formed input, and
 * a lossy form, which puts U+FFFD in its place. The same table drives both forms, so they cannot
 * disagree on what is valid. The code-point helpers are tested on text whose characters differ in
 * byte length.
 */
#include <gtest/gtest.h>

#include "common/utf.hpp"

namespace quorvel {
namespace {

struct LossyCase {
  const char* name;
  std::string input;
  std::string lossy;  // expected lossy decoding
};

// One U+FFFD per maximal ill-formed subpart, as the Unicode standard recommends.
TEST(Utf8, IllFormedInputIsRejectedStrictlyAndReplacedPerSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  // E2 82 is the start of a valid sequence, so cutting it short costs one replacement. ED may not
  // be followed by A0, nor F4 by 90, so there each byte stands alone and is replaced separately,
  // three and four times.
  const LossyCase cases[] = {
      {"ascii", "abc", "abc"},
      {"two-byte", "a\xC3\xA7\xC3\xA3o", "a\xC3\xA7\xC3\xA3o"},
      {"lone continuation", "a\x80z", "a" + fffd + "z"},
      {"truncated three-byte at end", "a\xE2\x82", "a" + fffd},
      {"truncated sequence then ascii", "\xE2\x82z", fffd + "z"},
      {"overlong slash", "\xC0\xAF", fffd + fffd},
      {"encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"latin-1 byte", "caf\xE9!", "caf" + fffd + "!"},
      {"four-byte emoji", "\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(c.input), c.lossy);
    // Valid text passes through the lossy decoder unchanged and ill-formed text never does, so
    // comparing input with output also tells which result the strict functions owe.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.lossy);
    EXPECT_EQ(utf8_to_utf16(c.input).has_value(), c.input == c.lossy);
  }
}

TEST(Utf16, UnpairedSurrogatesAreRejectedStrictlyAndReplacedLossily) {
  // The literal is split because b is a hex digit and would otherwise join the escape D83D.
  const std::u16string lone_high = u"a\xD83D" u"b";
  const std::u16string lone_low = u"\xDE00";
  const std::u16string pair = u"\xD83C\xDFAE";  // U+1F3AE
  EXPECT_FALSE(utf16_to_utf8(lone_high));
  EXPECT_FALSE(utf16_to_utf8(lone_low));
  EXPECT_EQ(utf16_to_utf8_lossy(lone_high), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf16_to_utf8(pair), "\xF0\x9F\x8E\xAE");
  EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x8E\xAE"), pair);
}

TEST(Utf16, LittleEndianBytesIgnoreAnOddLastByte) {
  // The explicit length keeps the embedded NUL bytes; the fifth byte has no partner and is
  // dropped.
  const std::string bytes("h\0i\0!", 5);
  EXPECT_EQ(utf16le_bytes_to_utf8_lossy(bytes), "hi");
  EXPECT_EQ(utf8_to_utf16le_bytes("\xC3\xA9"), std::string("\xE9\0", 2));
}

TEST(CodePoints, TailCountsCodePointsNotBytes) {
  const std::string text = "ação🎮";  // 5 code points, 11 bytes
  EXPECT_EQ(count_code_points(text), 5u);
  // The cut must fall where a code point begins, before o, and not inside the four bytes of the
  // emoji.
  EXPECT_EQ(last_code_points(text, 2), "o🎮");
  EXPECT_EQ(last_code_points(text, 5), text);
  EXPECT_EQ(last_code_points(text, 99), text);
  EXPECT_EQ(last_code_points(text, 0), "");
}

}  // namespace
}  // namespace quorvel
