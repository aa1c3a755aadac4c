#pragma once

// minisign files made in the fuzz targets themselves: one fixed key pair (a seed, so every run
// and every replay sees the same key), its public-key file, and signature files over any
// content with any trusted comment, in both of minisign's forms. Ed25519 signatures are
// deterministic, so the file for a given content and comment is always the same.

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/base64.hpp"

namespace quorvel::fuzz {

class MinisignSigner {
 public:
  MinisignSigner() {
    if (sodium_init() < 0) std::abort();
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<unsigned char>(0x5A ^ i);
    crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed.data());
  }

  // Base64 of the public-key file, as the updater's settings carry it.
  [[nodiscard]] std::string public_key_file() const {
    std::string raw = "Ed";
    raw.append(kKeyId);
    raw.append(reinterpret_cast<const char*>(public_key_.data()), public_key_.size());
    return base64_encode("untrusted comment: minisign public key 5A5A5A5A5A5A5A5A\n" + base64_encode(raw) + "\n");
  }

  // The signature file's text (not yet Base64) over `content` with `trusted_comment`;
  // `prehashed` signs the content's BLAKE2b-512 hash (minisign's default), else the content.
  [[nodiscard]] std::string signature_file(std::string_view content, std::string_view trusted_comment,
                                           bool prehashed = true) const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    if (prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
      crypto_generichash(hash.data(), hash.size(), bytes(content), content.size(), nullptr, 0);
      crypto_sign_detached(sig.data(), nullptr, hash.data(), hash.size(), secret_key_.data());
    } else {
      crypto_sign_detached(sig.data(), nullptr, bytes(content), content.size(), secret_key_.data());
    }
    std::string line = prehashed ? "ED" : "Ed";
    line.append(kKeyId);
    line.append(reinterpret_cast<const char*>(sig.data()), sig.size());
    std::string comment_signed(reinterpret_cast<const char*>(sig.data()), sig.size());
    comment_signed.append(trusted_comment);
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, bytes(comment_signed), comment_signed.size(), secret_key_.data());
    return "untrusted comment: signature from minisign secret key\n" + base64_encode(line) + "\ntrusted comment: " +
           std::string(trusted_comment) + "\n" +
           base64_encode(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
  }

 private:
  static constexpr std::string_view kKeyId = "\x5a\x5a\x5a\x5a\x5a\x5a\x5a\x5a";
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};

  static const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
};

inline const MinisignSigner& signer() {
  static const MinisignSigner s;
  return s;
}

}  // namespace quorvel::fuzz
