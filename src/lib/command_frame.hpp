#pragma once

// The command frame: how every command of the page reads its arguments, where its body runs
// and how its outcome is answered. A body is a plain function
//
//     Result<R> body(const CommandContext& context, A1 a1, A2 a2, ...)   (or R without Result)
//
// whose parameters after the context are the command's arguments, read in order from the
// keys of its row in the command table (so the table, not the body, names them). Argument
// types: bool, integers, float, double, std::string, Json (any value), shell::Channel,
// std::vector<T>, std::optional<T> (missing or null is none), and records that have a
// `read_arg(const Json&, ArgTag<T>)` next to them. The result R is written by `to_json` (found
// next to the record), or is a JSON scalar, a text, a list, an optional or void (null).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "shell/shell.hpp"

namespace quorvel {

// What a body is given: the application handle (the assembly finds its state through it).
class CommandContext {
 public:
  explicit CommandContext(shell::AppHandle app) : app_(std::move(app)) {}

  [[nodiscard]] const shell::AppHandle& app() const { return app_; }

 private:
  shell::AppHandle app_;
};

template <class T>
struct ArgTag {};

// A rejected argument: the shell's English text, complete.
struct ArgumentError {
  std::string text;
};

// "invalid args `KEY` for command `COMMAND`: REASON"
[[nodiscard]] std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);

namespace frame_detail {

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
T read_value(const Json& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return read_bool(v);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return read_u32(v);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return read_u64(v);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return read_i32(v);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return read_i64(v);
  } else if constexpr (std::is_same_v<T, float>) {
    return read_f32(v);
  } else if constexpr (std::is_same_v<T, double>) {
    return read_f64(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_string(v);
  } else if constexpr (std::is_same_v<T, Json>) {
    return v;
  } else if constexpr (std::is_same_v<T, shell::Channel>) {
    return shell::read_channel(v);
  } else if constexpr (is_vector<T>::value) {
    return read_list(v, [](const Json& e) { return read_value<typename T::value_type>(e); });
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) return T{};
    return T(read_value<typename T::value_type>(v));
  } else {
    return read_arg(v, ArgTag<T>{});
  }
}

template <class T>
T read_argument(const Json& args, std::string_view command, std::string_view key) {
  // The page's arguments come from the strict reader, which keeps a repeated key: an argument
  // given twice is refused as a record's field is, never read from whichever comes first.
  const Json* value = nullptr;
  if (args.is_object()) {
    for (const auto& member : args.items()) {
      if (member.key() != key) continue;
      if (value != nullptr) {
        throw ArgumentError{invalid_args_text(command, key, "duplicate field `" + std::string(key) + "`")};
      }
      value = &member.value();
    }
  }
  if (value == nullptr) {
    if constexpr (is_optional<T>::value) {
      return T{};
    } else {
      throw ArgumentError{invalid_args_text(command, key,
                                            "command " + std::string(command) + " missing required key " + std::string(key))};
    }
  }
  try {
    return read_value<T>(*value);
  } catch (const JsonInvalid& e) {
    throw ArgumentError{invalid_args_text(command, key, e.reason.empty() ? "invalid value" : e.reason)};
  }
}

template <class T>
Json reply_json(const T& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, float>) {
    return json_f32(value);
  } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    return Json(value);
  } else if constexpr (is_vector<T>::value) {
    Json out = Json::array();
    for (const auto& e : value) out.push_back(reply_json(e));
    return out;
  } else if constexpr (is_optional<T>::value) {
    return value ? reply_json(*value) : Json(nullptr);
  } else {
    return to_json(value);
  }
}

template <class T>
struct is_result : std::false_type {};
template <class T>
struct is_result<Result<T>> : std::true_type {};

template <class R>
Result<Json> outcome_json(R&& result) {
  using Plain = std::decay_t<R>;
  if constexpr (is_result<Plain>::value) {
    if (!result) return tl::unexpected(result.error());
    if constexpr (std::is_void_v<typename Plain::value_type>) {
      return Json(nullptr);
    } else {
      return reply_json(*result);
    }
  } else {
    return reply_json(result);
  }
}

template <class F>
struct body_traits;
template <class R, class... A>
struct body_traits<R (*)(const CommandContext&, A...)> {
  static constexpr std::size_t arity = sizeof...(A);
  using args = std::tuple<std::decay_t<A>...>;
};

}  // namespace frame_detail

// The body of a frame command, its arguments already read.
using PreparedBody = std::function<Result<Json>()>;
// Reads the arguments of a call (keys from the command's row) and gives the body to run, or
// the rejection text of the first argument that is missing or of the wrong type.
using FramePrepare = std::function<tl::expected<PreparedBody, std::string>(
    std::string_view command, std::span<const std::string_view> keys, const Json& args, const CommandContext& context)>;

template <auto Body>
struct FrameCommand {
  using Traits = frame_detail::body_traits<decltype(Body)>;
  static constexpr std::size_t arity = Traits::arity;

  static FramePrepare prepare() {
    return [](std::string_view command, std::span<const std::string_view> keys, const Json& args,
              const CommandContext& context) -> tl::expected<PreparedBody, std::string> {
      try {
        auto values = read_all(command, keys, args, std::make_index_sequence<arity>{});
        return PreparedBody([context, values = std::move(values)]() mutable -> Result<Json> {
          return std::apply(
              [&](auto&... a) { return frame_detail::outcome_json(Body(context, std::move(a)...)); }, values);
        });
      } catch (const ArgumentError& e) {
        return tl::unexpected(e.text);
      }
    };
  }

 private:
  template <std::size_t... I>
  static typename Traits::args read_all([[maybe_unused]] std::string_view command,
                                        [[maybe_unused]] std::span<const std::string_view> keys,
                                        [[maybe_unused]] const Json& args, std::index_sequence<I...>) {
    // Braces read the arguments left to right: the first bad one in the table's order rejects.
    return typename Traits::args{
        frame_detail::read_argument<std::tuple_element_t<I, typename Traits::args>>(args, command, keys[I])...};
  }
};

}  // namespace quorvel
