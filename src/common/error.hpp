#pragma once

// Expected failures travel as values. The text of an Error is a complete pt-BR sentence meant
// for the user, shown as it is; it is formed here and nowhere else, so "text: cause" always
// reads the same way.

#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace quorvel {

struct Error {
  std::string text;

  bool operator==(const Error&) const = default;
};

template <class T>
using Result = tl::expected<T, Error>;

// Success or an error text, for operations that answer nothing.
using Status = Result<void>;

[[nodiscard]] inline tl::unexpected<Error> fail(std::string text) {
  return tl::unexpected<Error>(Error{std::move(text)});
}

// "text: cause". The text is given without its colon.
[[nodiscard]] inline tl::unexpected<Error> fail_with_cause(std::string_view text, std::string_view cause) {
  std::string sentence;
  sentence.reserve(text.size() + 2 + cause.size());
  sentence.append(text).append(": ").append(cause);
  return tl::unexpected<Error>(Error{std::move(sentence)});
}

}  // namespace quorvel
