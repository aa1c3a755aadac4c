#pragma once

// minisign signatures, checked with libsodium. Both files travel as Base64 of the whole file,
// as the updater's settings and the release manifest carry them:
//
//   public key   "untrusted comment: ..." \n  Base64("Ed" | key id (8 bytes) | Ed25519 key (32))
//   signature    "untrusted comment: ..." \n  Base64(algorithm (2) | key id (8) | signature (64)) \n
//                "trusted comment: ..."   \n  Base64(signature (64) over the line's signature
//                                              followed by the trusted comment's text)
//
// The algorithm "Ed" signs the file's bytes themselves, "ED" their BLAKE2b-512 hash.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvel::shell {

struct MinisignKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

inline constexpr std::string_view kBadUpdateKeyText = "A chave pública do atualizador é inválida.";
inline constexpr std::string_view kBadSignatureFileText = "A assinatura da atualização é inválida.";
inline constexpr std::string_view kOtherKeyText = "A atualização foi assinada com outra chave.";
inline constexpr std::string_view kSignatureMismatchText = "A assinatura não confere com a atualização baixada.";
inline constexpr std::string_view kTrustedCommentMismatchText = "O comentário confiável da assinatura não confere.";

// The key of a public-key file given as Base64 of the whole file. Error: kBadUpdateKeyText.
[[nodiscard]] Result<MinisignKey> read_minisign_key(std::string_view base64_file);

// Whether `signature` (Base64 of a whole signature file) signs exactly `bytes` with `key`,
// trusted comment included. Errors: a signature file that does not read
// (kBadSignatureFileText), a key id other than the key's (kOtherKeyText), a signature that
// does not verify over the bytes (kSignatureMismatchText) or over the trusted comment
// (kTrustedCommentMismatchText).
[[nodiscard]] Status verify_minisign(const MinisignKey& key, std::string_view signature, std::string_view bytes);

}  // namespace quorvel::shell
