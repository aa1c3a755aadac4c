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
#include <functional>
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

// The content a signature covers, read from its start: each call answers the next piece
// (valid until the next call), an empty piece at the end, or a failure, which the verification
// answers unchanged.
using ContentReader = std::function<Result<std::string_view>()>;

// The trusted comment of `signature` (Base64 of a whole signature file) when it signs exactly
// the content with `key`, trusted comment included. Errors: a signature file that does not read
// (kBadSignatureFileText), a key id other than the key's (kOtherKeyText), a signature that does
// not verify over the content (kSignatureMismatchText) or over the trusted comment
// (kTrustedCommentMismatchText). The prehashed form reads the content piece by piece; the
// legacy form signs the bytes themselves and holds the whole content in memory, so its caller
// bounds the content's size.
[[nodiscard]] Result<std::string> verify_minisign(const MinisignKey& key, std::string_view signature,
                                                  const ContentReader& content);
// The same for content in memory.
[[nodiscard]] Result<std::string> verify_minisign(const MinisignKey& key, std::string_view signature,
                                                  std::string_view bytes);

}  // namespace quorvel::shell
