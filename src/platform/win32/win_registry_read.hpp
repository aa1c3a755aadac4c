#pragma once

// Reading a registry value's data whose size can change between the call that tells it and the
// call that reads it: another program may write the value meanwhile. Apart from the registry
// calls themselves, so that the loop can be driven by a fake.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quorvel::platform::win32 {

inline constexpr std::uint32_t kRegistrySuccess = 0;    // ERROR_SUCCESS
inline constexpr std::uint32_t kRegistryMoreData = 234;  // ERROR_MORE_DATA

// Reads into `data` through `read(buffer, size)`, which is RegQueryValueExW's or RegEnumValueW's
// read: `size` holds the buffer's size in bytes going in and the data's coming out, and the
// answer is the call's status. Starts with `size_hint` bytes. The buffer is never null (with a
// null buffer the calls answer success with the size alone, and a value grown since the size
// query would read as that many zero bytes), grows for as long as the call answers
// ERROR_MORE_DATA, and `data` ends holding exactly the bytes the call wrote: a size larger than
// the buffer is taken as more data, never read past. Answers the last status; on success `data`
// is the value's data.
template <class Read>
std::uint32_t read_registry_data(std::vector<std::uint8_t>& data, std::uint32_t size_hint, Read&& read) {
  std::uint32_t want = std::max<std::uint32_t>(size_hint, 1);
  for (;;) {
    data.assign(want, 0);
    std::uint32_t size = want;
    const std::uint32_t status = read(data.data(), size);
    if (status == kRegistryMoreData || (status == kRegistrySuccess && size > data.size())) {
      // The size the call answers, else (RegEnumValueW's name buffer was the short one, or the
      // size is no larger) twice the buffer.
      want = size > want ? size : want * 2;
      continue;
    }
    if (status != kRegistrySuccess) return status;
    data.resize(size);
    return status;
  }
}

}  // namespace quorvel::platform::win32
