/*
 * Pins the exact text that hex and base64 encoding give, and the malformed inputs that their
 * decoders must refuse with an empty result instead of a partial value.
 */
#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "common/hex.hpp"

namespace quorvel {
namespace {

TEST(Hex, LowerCaseOutEitherCaseIn) {
  EXPECT_EQ(hex_encode(std::string("{\x00\xFF", 3)), "7b00ff");
  EXPECT_EQ(hex_decode("7B00fF"), std::string("{\x00\xFF", 3));
  EXPECT_EQ(hex_decode(""), "");
  EXPECT_FALSE(hex_decode("7b0"));   // odd length
  EXPECT_FALSE(hex_decode("7g"));    // not a digit
  // A general number parser would accept the sign and read 7, so both characters have to be
  // checked as digits.
  EXPECT_FALSE(hex_decode("+7"));
}

TEST(Base64, PaddingFollowsTheInputLength) {
  // The last row reaches the two symbols that are neither letters nor digits: the bytes FB FF
  // split into 62, 63 and 60, giving +, / and 8, and one = fills the group of four.
  const std::pair<std::string, std::string> rows[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFB\xFF", "+/8="},
  };
  for (const auto& [plain, encoded] : rows) {
    SCOPED_TRACE(encoded);
    EXPECT_EQ(base64_encode(plain), encoded);
    EXPECT_EQ(base64_decode(encoded), plain);
  }
  EXPECT_FALSE(base64_decode("Zg="));
  EXPECT_FALSE(base64_decode("Z===") );
  EXPECT_FALSE(base64_decode("Zm9v\n"));
}

}  // namespace
}  // namespace quorvel
