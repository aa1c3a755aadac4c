#pragma once

// The text of a fault report, shared by every host's fault trap: a line built in a fixed buffer
// (a fault handler may not allocate), and a stack formatted one frame per line once the process
// is sound enough to name them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quorvel::platform {

// Text appended to a fixed buffer and cut at its end: no allocation, no lock.
template <std::size_t N>
class FixedLine {
 public:
  void add(const char* text) {
    while (*text != '\0' && size_ < buffer_.size()) buffer_[size_++] = *text++;
  }
  void add(char c) {
    if (size_ < buffer_.size()) buffer_[size_++] = c;
  }
  void add_decimal(std::uint64_t value) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) add(digits[--n]);
  }
  void add_hex(std::uint64_t value) {
    add("0x");
    char digits[20];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (n > 0) add(digits[--n]);
  }
  // The frame number as the stacks print it: right-aligned in four places, then ": ".
  void add_frame_number(int number) {
    add(number < 10 ? "   " : number < 100 ? "  " : " ");
    add_decimal(static_cast<std::uint64_t>(number));
    add(": ");
  }
  [[nodiscard]] const char* data() const { return buffer_.data(); }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  std::array<char, N> buffer_{};
  std::size_t size_ = 0;
};

// What a host knows of one code address.
struct FrameInfo {
  std::string function;  // empty when unknown
  std::string file;      // empty when no debug information places it
  int line = 0;
};

struct FrameNamer {
  std::function<FrameInfo(std::uintptr_t pc)> info;
  // "module+0xOFFSET", or the bare address.
  std::function<std::string(std::uintptr_t pc)> module_offset;
  // Whether a frame may name the throw site (the host may keep system libraries out).
  std::function<bool(std::uintptr_t pc)> may_name_site = [](std::uintptr_t) { return true; };
};

// One line per frame ("   3: function at file:line", or "function (module+0x...)"), innermost
// first; frames are return addresses, so each is looked up at the byte before. `site` (when
// asked for) gets the first source position a frame may name, else the first frame's function or
// module and offset.
[[nodiscard]] std::string format_frames(void* const* frames, int count, const FrameNamer& namer, std::string* site);

}  // namespace quorvel::platform
