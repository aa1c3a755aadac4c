#pragma once

// The account service's cryptography, all of it libsodium's: random identifiers and keys,
// HS256 access tokens, Argon2id password hashes and keyed hashes of the one-time secrets
// (refresh tokens, e-mail codes) so the database never holds one in the clear.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace quorvel::account {

// Throws std::runtime_error when libsodium cannot start.
void init_crypto();

[[nodiscard]] std::string random_bytes(std::size_t count);
// `count` characters from letters and digits, each uniformly.
[[nodiscard]] std::string random_alnum(std::size_t count);
// Six decimal digits, uniformly.
[[nodiscard]] std::string random_code();
// A version-4 UUID in its lower-case text form.
[[nodiscard]] std::string random_uuid();

[[nodiscard]] std::string base64url_encode(std::string_view bytes);  // unpadded
// None for anything but the URL-safe alphabet, unpadded, with its unused bits 0.
[[nodiscard]] std::optional<std::string> base64url_decode(std::string_view text);
[[nodiscard]] std::string to_hex(std::string_view bytes);

// Keyed BLAKE2b-256 of `text`, in hex: what the database keeps of a refresh token or a code.
[[nodiscard]] std::string keyed_hash(std::string_view key, std::string_view text);
// Equal texts of equal length, compared in constant time.
[[nodiscard]] bool same_secret(std::string_view a, std::string_view b);

// Argon2id (libsodium's interactive limits), in its self-describing text form.
[[nodiscard]] std::string hash_password(std::string_view password);
[[nodiscard]] bool password_matches(std::string_view hash, std::string_view password);

// HMAC-SHA-256 of `text` under `secret`: the MAC of an HS256 token.
[[nodiscard]] std::string hmac_sha256(std::string_view secret, std::string_view text);

// A JWT of `claims` signed with HMAC-SHA-256 under `secret` (32 bytes).
[[nodiscard]] std::string sign_jwt(const Json& claims, std::string_view secret);

enum class JwtProblem { malformed, bad_signature, expired };

struct JwtCheck {
  std::optional<SortedJson> claims;  // set when the token is good
  JwtProblem problem = JwtProblem::malformed;
};

// The claims of a token signed under `secret` with HS256 (no other algorithm is accepted) whose
// "exp" lies after `now` (seconds since 1970).
[[nodiscard]] JwtCheck verify_jwt(std::string_view token, std::string_view secret, std::int64_t now);

}  // namespace quorvel::account
