/*
 * Cuts the text into lines and each line into its quoted tokens; nothing carries over between
 * lines.
 */
#include "gameopt/vdf.hpp"

#include "common/text.hpp"

namespace quorvel::gameopt {

std::vector<std::string> vdf_line_tokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '"') {
      ++i;
      continue;
    }
    ++i;
    std::string token;
    while (i < line.size() && line[i] != '"') {
      // The escaped character skips the closing-quote test, so "a\"b" gives the single token a"b.
      if (line[i] == '\\') {
        ++i;
        if (i == line.size()) break;
      }
      token.push_back(line[i]);
      ++i;
    }
    ++i;  // past the closing quote (or the end of the line)
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::vector<VdfPair> parse_vdf(std::string_view text) {
  std::vector<VdfPair> pairs;
  for (std::string_view line : split_lines(text)) {
    auto tokens = vdf_line_tokens(line);
    // A section name alone yields one token and a brace none, so both drop out here.
    if (tokens.size() == 2) pairs.emplace_back(std::move(tokens[0]), std::move(tokens[1]));
  }
  return pairs;
}

}  // namespace quorvel::gameopt
