/*
 * Maps case, trims and splits UTF-8 text. Case mapping has a short path for pure ASCII; other text
 * is decoded in well-formed runs, looked up by binary search in the included tables and encoded
 * again, with bad bytes copied between the runs. The trimming and splitting functions return views
 * into the caller's text, which has to outlive them.
 */
#include "common/text.hpp"

#include <algorithm>
#include <array>

#include "common/utf.hpp"

namespace quorvel {
namespace {

// find_mapping searches by halving, so the rows of a table must ascend by code_point.
struct CaseMapping {
  char32_t code_point;
  std::array<char32_t, 3> mapped;  // unused trailing places are 0
};

// Both ends are included. in_ranges needs the ranges of a table sorted and not overlapping.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "common/unicode_tables.inc"

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;
constexpr char32_t kSmallSigma = 0x03C3;

template <std::size_t N>
const CaseMapping* find_mapping(const CaseMapping (&table)[N], char32_t c) {
  const auto* end = table + N;
  const auto* it = std::lower_bound(table, end, c, [](const CaseMapping& m, char32_t v) { return m.code_point < v; });
  return it != end && it->code_point == c ? it : nullptr;
}

template <std::size_t N>
bool in_ranges(const CodePointRange (&table)[N], char32_t c) {
  const auto* end = table + N;
  // Finds the first range that starts after c, which leaves the one before it as the only
  // candidate. With ranges 10-20 and 30-40, 25 stops at 30 and is then compared with 20: outside.
  const auto* it = std::upper_bound(table, end, c, [](char32_t v, const CodePointRange& r) { return v < r.first; });
  return it != table && (it - 1)->last >= c;
}

bool is_cased(char32_t c) { return in_ranges(kCased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(kCaseIgnorable, c); }

// A capital sigma is final when a cased letter precedes it and none follows it, case-ignorable
// characters skipped on both sides.
bool sigma_is_final(const std::u32string& cps, std::size_t i) {
  bool cased_before = false;
  for (std::size_t j = i; j-- > 0;) {
    // This test comes first, so a character in both tables is skipped and does not decide.
    if (is_case_ignorable(cps[j])) continue;
    cased_before = is_cased(cps[j]);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t j = i + 1; j < cps.size(); ++j) {
    if (is_case_ignorable(cps[j])) continue;
    return !is_cased(cps[j]);
  }
  return true;
}

void append_mapped(std::string& out, const CaseMapping* m, char32_t c) {
  if (m == nullptr) {
    append_utf8(out, c);
    return;
  }
  for (char32_t mc : m->mapped) {
    if (mc == 0) break;
    append_utf8(out, mc);
  }
}

// Maps well-formed runs and keeps ill-formed bytes untouched.
template <class MapRun>
std::string map_keeping_bad_bytes(std::string_view text, MapRun map_run) {
  std::string out;
  out.reserve(text.size());
  std::size_t run_start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = next_code_point(text, pos);
    // U+FFFD can stand for a decoding failure or be written in the text itself; the latter is
    // known by its three bytes EF BF BD.
    const bool bad = c == kReplacementCharacter &&
                     !(pos - at == 3 && text.substr(at, 3) == "\xEF\xBF\xBD");
    if (bad) {
      // The good run goes out before the bad bytes to keep the order. Each run is mapped alone, so
      // a sigma directly before a bad byte is treated as standing at the end of the text.
      map_run(text.substr(run_start, at - run_start), out);
      out.append(text.substr(at, pos - at));
      run_start = pos;
    }
  }
  map_run(text.substr(run_start), out);
  return out;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  return map_keeping_bad_bytes(text, [](std::string_view run, std::string& out) {
    // The whole run is decoded at once because the sigma rule looks at neighbours on both sides;
    // to_upper needs no such context.
    const std::u32string cps = utf8_to_utf32_lossy(run);
    for (std::size_t i = 0; i < cps.size(); ++i) {
      const char32_t c = cps[i];
      if (c == kCapitalSigma) {
        append_utf8(out, sigma_is_final(cps, i) ? kFinalSigma : kSmallSigma);
      } else {
        append_mapped(out, find_mapping(kLowerCase, c), c);
      }
    }
  });
}

std::string to_upper(std::string_view text) {
  if (is_ascii(text)) return ascii_upper(text);
  return map_keeping_bad_bytes(text, [](std::string_view run, std::string& out) {
    std::size_t pos = 0;
    while (pos < run.size()) {
      const char32_t c = next_code_point(run, pos);
      append_mapped(out, find_mapping(kUpperCase, c), c);
    }
  });
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!is_white_space(next_code_point(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

// Decodes forwards through the whole text and remembers where the last character other than white
// space ended: "a b " sets end to 1, then 3, giving "a b". White space alone leaves it at 0, so
// the result is empty.
std::string_view trim_end(std::string_view text) {
  std::size_t end = 0;  // one past the last code point that is not white space
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_code_point(text, pos);
    if (!is_white_space(c)) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  // npos means that no word is open.
  std::size_t word_start = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const bool space = is_white_space(next_code_point(text, pos));
    if (space && word_start != std::string_view::npos) {
      words.push_back(text.substr(word_start, at - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = at;
    }
  }
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

// "a\r\n\nb\n" gives "a", "" and "b": the last \n moves start to the end of the text, which stops
// the loop before an empty line is added.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

// Sizes are compared first because this std::equal reads as many characters from b as a has.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

// The length test also keeps the subtraction from wrapping when the suffix is longer than the
// text.
bool ends_with_ignore_ascii_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && equals_ignore_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace quorvel
