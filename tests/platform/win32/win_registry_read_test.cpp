// A registry value read while another program rewrites it: the read through a fake of the
// registry call that answers as RegQueryValueExW and RegEnumValueW do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win_registry_read.hpp"

namespace quorvel::platform::win32 {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The value's data at each call, the last one kept: ERROR_MORE_DATA with the needed size when
// the buffer is too small, as the registry answers. Records every buffer size it was given.
struct GrowingValue {
  std::vector<Bytes> versions;
  std::size_t calls = 0;
  std::vector<std::uint32_t> given;

  std::uint32_t operator()(std::uint8_t* buffer, std::uint32_t& size) {
    EXPECT_NE(buffer, nullptr) << "a null buffer answers success with the size alone";
    given.push_back(size);
    const Bytes& now = versions[std::min(calls++, versions.size() - 1)];
    if (now.size() > size) {
      size = static_cast<std::uint32_t>(now.size());
      return kRegistryMoreData;
    }
    std::copy(now.begin(), now.end(), buffer);
    size = static_cast<std::uint32_t>(now.size());
    return kRegistrySuccess;
  }
};

TEST(WinRegistryRead, AValueThatGrowsOrShrinksBetweenCallsIsReadWholeAsItIsAtTheRead) {
  struct Case {
    const char* name;
    std::uint32_t size_hint;
    std::vector<Bytes> versions;
    Bytes expected;
  };
  const Bytes long_text = bytes_of(std::string(5000, 'x'));
  const std::vector<Case> cases = {
      {"as told", 4, {bytes_of("abcd")}, bytes_of("abcd")},
      {"empty when told, written since", 0, {bytes_of("novo valor")}, bytes_of("novo valor")},
      {"grown once", 4, {bytes_of("abcdefgh")}, bytes_of("abcdefgh")},
      {"grown at every read", 2, {bytes_of("abc"), bytes_of("abcdef"), long_text}, long_text},
      {"shrunk", 16, {bytes_of("ab")}, bytes_of("ab")},
      {"emptied", 16, {Bytes{}}, Bytes{}},
  };
  for (const Case& c : cases) {
    GrowingValue value{c.versions, 0, {}};
    Bytes data{9, 9, 9};
    EXPECT_EQ(read_registry_data(data, c.size_hint, value), kRegistrySuccess) << c.name;
    EXPECT_EQ(data, c.expected) << c.name;
  }
}

TEST(WinRegistryRead, ASizeLargerThanTheBufferIsNeverReadPast) {
  // A call that answers success with more bytes than it was given room for (RegEnumValueW's
  // answer for a null buffer): the buffer grows and the value is read again.
  std::size_t calls = 0;
  Bytes data;
  const auto read = [&](std::uint8_t* buffer, std::uint32_t& size) {
    if (calls++ == 0) {
      size = 64;
      return kRegistrySuccess;
    }
    EXPECT_GE(size, 64u);
    std::fill(buffer, buffer + 64, std::uint8_t{7});
    size = 64;
    return kRegistrySuccess;
  };
  EXPECT_EQ(read_registry_data(data, 8, read), kRegistrySuccess);
  EXPECT_EQ(data, Bytes(64, 7));
}

TEST(WinRegistryRead, AnotherErrorIsAnsweredAsItIs) {
  // The name was the short one (ERROR_MORE_DATA with no larger size), then the value went away.
  std::vector<std::uint32_t> given;
  std::size_t calls = 0;
  const auto read = [&](std::uint8_t*, std::uint32_t& size) {
    given.push_back(size);
    return calls++ == 0 ? kRegistryMoreData : std::uint32_t{2};  // ERROR_FILE_NOT_FOUND
  };
  Bytes data;
  EXPECT_EQ(read_registry_data(data, 8, read), 2u);
  EXPECT_EQ(given, (std::vector<std::uint32_t>{8, 16})) << "more room, even with no larger size told";
}

}  // namespace
}  // namespace quorvel::platform::win32
