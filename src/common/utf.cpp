/*
 * Converts text between UTF-8, UTF-16 and UTF-32 and measures or trims it by code points. UTF-8
 * input is read through decode_one, whose ok flag separates a real U+FFFD from a replacement.
 * walk_utf8 and walk_utf16 loop over the input and hand code points to a sink, which the public
 * functions bind to an append on their own output string. With strict set the walk stops at the
 * first bad part and the caller drops its partial output; otherwise the walk continues with
 * U+FFFD.
 */
#include "common/utf.hpp"

#include <vector>

namespace quorvel {
namespace {

struct Decoded {
  char32_t code_point;
  bool ok;
};

// Decodes one code point; an ill-formed subpart is consumed as a whole and reported.
Decoded decode_one(std::string_view text, std::size_t& pos) {
  // Plain char may be signed, so without the cast bytes from 0x80 up could compare as negative.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Needs pos < text.size(). The lead byte is consumed even when it is bad, so loops over
  // decode_one always move forward.
  const unsigned char b0 = byte(pos++);
  if (b0 < 0x80) return {b0, true};

  int needed = 0;
  // Range allowed for the second byte only; some lead bytes narrow it below.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  char32_t cp = 0;
  // C0 and C1 could only start overlong forms. They fall to the last branch, like stray
  // continuation bytes and F5 to FF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 2;
    cp = b0 & 0x0F;
    // E0 followed by 80 to 9F would be an overlong form of a value below U+0800.
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    needed = 3;
    cp = b0 & 0x07;
    // F0 followed by 80 to 8F would be an overlong form of a value below U+10000.
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kReplacementCharacter, false};
  }
  for (int i = 0; i < needed; ++i) {
    if (pos >= text.size()) return {kReplacementCharacter, false};
    const unsigned char b = byte(pos);
    const unsigned char lo = i == 0 ? lower : 0x80;
    const unsigned char hi = i == 0 ? upper : 0xBF;
    // The offending byte is not consumed, so it is read again as a lead byte: E2 82 41 gives one
    // U+FFFD, then "A".
    if (b < lo || b > hi) return {kReplacementCharacter, false};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
    ++pos;
  }
  return {cp, true};
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Walks UTF-8 code points; answers false at the first ill-formed subpart when strict, else
// hands U+FFFD for it.
template <class Sink>
bool walk_utf8(std::string_view text, bool strict, Sink sink) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode_one(text, pos);
    // The sink may already have received the code points before this one.
    if (!d.ok && strict) return false;
    sink(d.code_point);
  }
  return true;
}

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // The remaining 20 bits are split in two: U+1F600 leaves 0xF600, giving D83D and DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Walks UTF-16 units; answers false at the first unpaired surrogate when strict.
template <class Sink>
bool walk_utf16(std::u16string_view units, bool strict, Sink sink) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // A high surrogate counts only with a low one right behind it; the length test keeps a high
    // surrogate in last place from reading past the end.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      sink(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      // The low half was used too, so it must not be visited as a unit of its own.
      ++i;
    } else if (is_surrogate(u)) {
      if (strict) return false;
      sink(kReplacementCharacter);
    } else {
      sink(u);
    }
  }
  return true;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so the output stays well-formed for
  // any argument.
  if (cp > 0x10FFFF || is_surrogate(cp)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t next_code_point(std::string_view text, std::size_t& pos) { return decode_one(text, pos).code_point; }

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // ASCII bytes skip the decoder, a shortcut that does not change the answer.
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (!decode_one(bytes, pos).ok) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // Only a starting guess: U+FFFD takes three bytes and may stand for a single bad one, so the
  // string can still grow.
  out.reserve(bytes.size() + 8);
  walk_utf8(bytes, false, [&](char32_t cp) { append_utf8(out, cp); });
  return out;
}

std::optional<std::u16string> utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no UTF-8 sequence yields more UTF-16 units than it has bytes (four
  // bytes give two units).
  out.reserve(text.size());
  if (!walk_utf8(text, true, [&](char32_t cp) { append_utf16(out, cp); })) return std::nullopt;
  return out;
}

std::u16string utf8_to_utf16_lossy(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  walk_utf8(text, false, [&](char32_t cp) { append_utf16(out, cp); });
  return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  if (!walk_utf16(units, true, [&](char32_t cp) { append_utf8(out, cp); })) return std::nullopt;
  return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  walk_utf16(units, false, [&](char32_t cp) { append_utf8(out, cp); });
  return out;
}

std::string utf16le_bytes_to_utf8_lossy(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Low byte first: 3D D8 becomes 0xD83D.
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return utf16_to_utf8_lossy(units);
}

std::string utf8_to_utf16le_bytes(std::string_view text) {
  const std::u16string units = utf8_to_utf16_lossy(text);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::optional<std::u32string> utf8_to_utf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  if (!walk_utf8(text, true, [&](char32_t cp) { out.push_back(cp); })) return std::nullopt;
  return out;
}

std::u32string utf8_to_utf32_lossy(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  walk_utf8(text, false, [&](char32_t cp) { out.push_back(cp); });
  return out;
}

std::string utf32_to_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  // Cannot fail, because append_utf8 replaces values that are not valid code points.
  for (char32_t cp : code_points) append_utf8(out, cp);
  return out;
}

std::size_t count_code_points(std::string_view text) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    decode_one(text, pos);
    ++n;
  }
  return n;
}

std::string last_code_points(std::string_view text, std::size_t count) {
  if (count >= text.size()) return std::string(text);  // never more code points than bytes
  // Must come before the ring below, which takes a remainder by count.
  if (count == 0) return std::string();
  // Only the starts of the last `count` code points are kept, so a long text (a crash log that
  // grew over many runs) costs no more memory than the tail asked for.
  std::vector<std::size_t> starts(count);
  std::size_t seen = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The ring overwrites its oldest entry once it is full.
    starts[seen++ % count] = pos;
    decode_one(text, pos);
  }
  if (seen <= count) return std::string(text);
  // The slot that would be written next holds the oldest kept start. For "abcde" and 2, starts
  // ends as {4, 3} and seen is 5, so slot 1 gives offset 3 and "de".
  return std::string(text.substr(starts[seen % count]));
}

}  // namespace quorvel
