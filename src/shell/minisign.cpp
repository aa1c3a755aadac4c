/*
 * Reads minisign public keys and verifies minisign signatures with libsodium. verify_minisign
 * decodes the signature file and checks its layout and key id before it asks for any content, then
 * verifies the signature over the content and last the one over the trusted comment, which it
 * returns. Content arrives through a reader, so the prehashed form holds one piece at a time while
 * the legacy form gathers them all. The overload for bytes in memory wraps them in such a reader.
 */
#include "shell/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/base64.hpp"

namespace quorvel::shell {
namespace {

// The final space belongs to both prefixes: a line without it is refused, and the comment's text
// starts right after it.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;

void init_sodium() {
  // Safe to call from several threads and more than once; it fails only without a source of
  // randomness, which verification does not use, but the library must be initialised anyway.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// The file's lines without their line breaks ("\n", or "\r\n" as an editor may save them);
// a final line break ends the last line instead of starting an empty one.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them. Empty lines in the middle
  // count: "a\n\nb" gives three lines, an empty text none.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Needed before the next step: npos + 1 wraps to 0, which would remove nothing and repeat the
    // last line forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> decode_line(std::string_view line) { return base64_decode(line); }

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

Result<MinisignKey> read_minisign_key(std::string_view base64_file) {
  const auto file = base64_decode(base64_file);
  if (!file) return fail(std::string(kBadUpdateKeyText));
  const auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return fail(std::string(kBadUpdateKeyText));
  const auto raw = decode_line(lines[1]);
  // 2 + 8 + 32 = 42 bytes. The exact size keeps the copies below in range: the id is bytes 2 to 9,
  // the key bytes 10 to 41.
  if (!raw || raw->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || !raw->starts_with("Ed")) {
    return fail(std::string(kBadUpdateKeyText));
  }
  MinisignKey key;
  std::copy_n(bytes_of(*raw) + 2, key.id.size(), key.id.begin());
  std::copy_n(bytes_of(*raw) + 10, key.key.size(), key.key.begin());
  return key;
}

Result<std::string> verify_minisign(const MinisignKey& key, std::string_view signature, const ContentReader& content) {
  init_sodium();
  const auto file = base64_decode(signature);
  if (!file) return fail(std::string(kBadSignatureFileText));
  const auto lines = lines_of(*file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail(std::string(kBadSignatureFileText));
  }
  const auto line = decode_line(lines[1]);
  const auto global = decode_line(lines[3]);
  // The first must be 2 + 8 + 64 = 74 bytes, the second a bare signature of 64; the fixed offsets
  // below rely on it.
  if (!line || line->size() != 2 + 8 + kSignatureBytes || !global || global->size() != kSignatureBytes) {
    return fail(std::string(kBadSignatureFileText));
  }
  const std::string_view algorithm = std::string_view(*line).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail(std::string(kBadSignatureFileText));
  // The id proves nothing by itself; it tells a wrong key from changed content, and does so before
  // any content is read.
  if (!std::equal(key.id.begin(), key.id.end(), bytes_of(*line) + 2)) return fail(std::string(kOtherKeyText));
  const unsigned char* sig = bytes_of(*line) + 10;

  // Starts as a failure; only a successful verification sets it to 0.
  int verified = -1;
  if (algorithm == "ED") {
    crypto_generichash_state state;
    // No key and the longest output, 64 bytes: the BLAKE2b-512 hash that the "ED" form signs in
    // place of the content.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    while (true) {
      const auto piece = content();
      if (!piece) return tl::unexpected(piece.error());
      if (piece->empty()) break;
      crypto_generichash_update(&state, bytes_of(*piece), piece->size());
    }
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    verified = crypto_sign_verify_detached(sig, hash.data(), hash.size(), key.key.data());
  } else {
    // Ed25519 reads the message twice: the legacy form cannot be checked piece by piece.
    std::string bytes;
    while (true) {
      const auto piece = content();
      if (!piece) return tl::unexpected(piece.error());
      if (piece->empty()) break;
      // Copied because the piece is valid only until the next call of the reader.
      bytes.append(*piece);
    }
    verified = crypto_sign_verify_detached(sig, bytes_of(bytes), bytes.size(), key.key.data());
  }
  if (verified != 0) return fail(std::string(kSignatureMismatchText));

  // The trusted comment is signed together with the signature it vouches for.
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The 64 raw signature bytes come first, then the text without its prefix: a comment of 20 bytes
  // makes a message of 84. The length is passed explicitly because the signature may contain zero
  // bytes.
  std::string signed_comment(reinterpret_cast<const char*>(sig), kSignatureBytes);
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(bytes_of(*global), bytes_of(signed_comment), signed_comment.size(),
                                  key.key.data()) != 0) {
    return fail(std::string(kTrustedCommentMismatchText));
  }
  // Returned as a copy, since the view points into the decoded file, which ends with this call.
  return std::string(comment);
}

Result<std::string> verify_minisign(const MinisignKey& key, std::string_view signature, std::string_view bytes) {
  bool given = false;
  return verify_minisign(key, signature, [&]() -> Result<std::string_view> {
    // The second call answers the empty piece that ends the content. Empty bytes end it on the
    // first call, and the signature is then checked over an empty message.
    if (given) return std::string_view();
    given = true;
    return bytes;
  });
}

}  // namespace quorvel::shell
