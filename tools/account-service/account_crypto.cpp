/*
 * Wraps libsodium's random, encoding, hashing and MAC calls, passing raw bytes around in
 * std::string, and builds and checks HS256 tokens on top of them. A token goes out through
 * base64url_encode and hmac_sha256, and comes back through base64url_decode and same_secret.
 * init_crypto has to run before the rest. No state is kept between calls: keys and the current
 * time come in as arguments.
 */
#include "account_crypto.hpp"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace quorvel::account {

void init_crypto() {
  // sodium_init answers 1 when the library is already initialised, so only a negative result is a
  // failure and a repeated call does no harm.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  randombytes_buf(out.data(), out.size());
  return out;
}

std::string random_alnum(std::size_t count) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // randombytes_uniform avoids the bias of a plain remainder: 256 = 4 * 62 + 8, so a random byte
    // modulo 62 would favour the first 8 characters.
    out.push_back(kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))]);
  }
  return out;
}

std::string random_code() {
  std::string digits = std::to_string(randombytes_uniform(1'000'000));
  // Puts back the leading zeros that to_string drops: 4271 becomes "00" + "4271". The bound above
  // keeps the number at six digits or fewer, so the subtraction cannot wrap.
  return std::string(6 - digits.size(), '0') + digits;
}

std::string random_uuid() {
  std::string raw = random_bytes(16);
  // The high half of byte 6 becomes the version (0xF3 to 0x43) and the top two bits of byte 8 the
  // variant (0xF3 to 0xB3); the other 122 bits stay random.
  raw[6] = static_cast<char>((static_cast<unsigned char>(raw[6]) & 0x0F) | 0x40);
  raw[8] = static_cast<char>((static_cast<unsigned char>(raw[8]) & 0x3F) | 0x80);
  const std::string hex = to_hex(raw);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::string base64url_encode(std::string_view bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    kVariant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  // libsodium's decoder reads every byte above 0x7F as "_", so a token whose signature has a
  // "_" would still verify with that character changed: only the alphabet itself is read.
  for (const char c : text) {
    const bool in_alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '_';
    if (!in_alphabet) return std::nullopt;
  }
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given `end`, libsodium reports where it stopped instead of failing on leftover characters,
  // hence the second test. The buffer is large enough because 4 characters yield at most 3 bytes.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string to_hex(std::string_view bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  out.pop_back();
  return out;
}

std::string keyed_hash(std::string_view key, std::string_view text) {
  unsigned char out[32];
  // Unsalted, so the same key and text give the same 64 hex digits and a stored hash can be found
  // by equality, unlike the result of hash_password.
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                     reinterpret_cast<const unsigned char*>(key.data()), key.size());
  return to_hex(std::string_view(reinterpret_cast<const char*>(out), sizeof out));
}

bool same_secret(std::string_view a, std::string_view b) {
  // The sizes are compared first because sodium_memcmp reads a.size() bytes from both.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hash_password(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  // libsodium draws a new salt on each call, so hashing one password twice gives two different
  // texts; compare them through password_matches.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return out;
}

bool password_matches(std::string_view hash, std::string_view password) {
  const std::string stored(hash);  // NUL-terminated for libsodium
  return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

std::string hmac_sha256(std::string_view secret, std::string_view text) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return std::string(reinterpret_cast<const char*>(mac), sizeof mac);
}

namespace {

constexpr std::string_view kJwtHeader = R"({"alg":"HS256","typ":"JWT"})";

}  // namespace

std::string sign_jwt(const Json& claims, std::string_view secret) {
  // The MAC covers the encoded text, not the JSON, so verify_jwt never has to reproduce the
  // serialisation.
  const std::string signing_input = base64url_encode(kJwtHeader) + "." + base64url_encode(dump_compact(claims));
  return signing_input + "." + base64url_encode(hmac_sha256(secret, signing_input));
}

JwtCheck verify_jwt(std::string_view token, std::string_view secret, std::int64_t now) {
  JwtCheck check;
  const auto first = token.find('.');
  const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  // Exactly two dots are required: "a.b" and "a.b.c.d" both leave here. `check` starts out as
  // malformed, so a bare return reports that.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return check;
  const auto header = base64url_decode(token.substr(0, first));
  const auto payload = base64url_decode(token.substr(first + 1, second - first - 1));
  const auto signature = base64url_decode(token.substr(second + 1));
  if (!header || !payload || !signature) return check;
  const auto header_json = SortedJson::parse(*header, nullptr, false);
  // Looked at by hand: value("alg", "") throws when "alg" is there but is not a text.
  const auto alg = header_json.is_object() ? header_json.find("alg") : header_json.end();
  if (!header_json.is_object() || alg == header_json.end() || !alg->is_string() || *alg != "HS256") return check;
  // Recomputed over the received text up to the second dot. The claims are parsed only after this
  // test passes.
  if (!same_secret(*signature, hmac_sha256(secret, token.substr(0, second)))) {
    check.problem = JwtProblem::bad_signature;
    return check;
  }
  auto claims = SortedJson::parse(*payload, nullptr, false);
  if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer()) return check;
  // The limit itself is already too late: with "exp" 100 a token is accepted at 99 and refused at
  // 100.
  if (claims["exp"].get<std::int64_t>() <= now) {
    check.problem = JwtProblem::expired;
    return check;
  }
  check.claims = std::move(claims);
  return check;
}

}  // namespace quorvel::account
