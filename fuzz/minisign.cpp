// minisign keys and signatures: any key file reads as a key or is refused; a signature file
// made with the key over some content and trusted comment, then changed by the fuzzer (its
// lines, its Base64, the content), verifies only for exactly the signed content, and then
// answers exactly the signed trusted comment; the genuine file always verifies; and reading
// the content piece by piece answers what reading it whole does.

#include <algorithm>
#include <string>

#include "common/base64.hpp"
#include "fuzz_input.hpp"
#include "minisign_kit.hpp"
#include "shell/minisign.hpp"

namespace {

// Up to 16 changes of 4 bytes each (what, where high, where low, byte): flip a bit, insert,
// delete or overwrite at a place of `text`.
std::string changed(std::string text, std::string_view edits) {
  for (int n = 0; n < 16 && edits.size() >= 4; ++n, edits.remove_prefix(4)) {
    const auto op = static_cast<unsigned char>(edits[0]) % 4;
    const std::size_t where = (static_cast<unsigned char>(edits[1]) << 8) | static_cast<unsigned char>(edits[2]);
    const char value = edits[3];
    if (op == 1) {
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(std::min(where, text.size())), value);
      continue;
    }
    if (text.empty()) continue;
    const std::size_t at = where % text.size();
    if (op == 0) text[at] = static_cast<char>(text[at] ^ (1 << (static_cast<unsigned char>(value) % 8)));
    if (op == 2) text.erase(at, 1);
    if (op == 3) text[at] = value;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput in(data, size);
  const std::uint8_t mode = in.byte();
  const std::uint8_t piece = in.byte();

  if (mode & 0x80) {
    // A key file of the fuzzer's own: read or refused, and a key read verifies nothing of ours.
    const auto key = shell::read_minisign_key(in.rest());
    if (key) {
      const std::string file = fuzz::signer().signature_file("x", "c");
      const auto verified = shell::verify_minisign(*key, base64_encode(file), "x");
      const auto ours = shell::read_minisign_key(fuzz::signer().public_key_file());
      require(!verified || (ours && ours->key == key->key), "only the signer's key verifies its signature");
    }
    return 0;
  }

  const std::string content(in.text());
  const std::string comment(in.text());
  const std::string_view edits = in.rest();
  const bool prehashed = (mode & 1) == 0;
  const std::string genuine = fuzz::signer().signature_file(content, comment, prehashed);

  // What the fuzzer changes: the file's text, its Base64, or the content.
  std::string file_base64 = base64_encode(genuine);
  std::string given = content;
  switch ((mode >> 1) % 3) {
    case 0: file_base64 = base64_encode(changed(genuine, edits)); break;
    case 1: file_base64 = changed(file_base64, edits); break;
    case 2: given = changed(content, edits); break;
  }

  const auto key = shell::read_minisign_key(fuzz::signer().public_key_file());
  require(key.has_value(), "the signer's own key reads");
  const auto whole = shell::verify_minisign(*key, file_base64, given);
  if (whole) {
    require(given == content, "only the signed content verifies");
    require(*whole == comment, "a verified signature answers exactly the signed trusted comment");
  }
  const bool plain_comment = comment.find('\n') == std::string::npos && !comment.ends_with('\r');
  if (edits.empty() && plain_comment) {
    require(whole && *whole == comment, "the genuine signature verifies with its trusted comment");
  }

  // The same content in pieces of the fuzzer's size.
  const std::size_t step = piece == 0 ? 1 : piece;
  std::size_t at = 0;
  const auto in_pieces = shell::verify_minisign(*key, file_base64, [&]() -> Result<std::string_view> {
    const std::string_view next = std::string_view(given).substr(std::min(at, given.size()), step);
    at += next.size();
    return next;
  });
  require(in_pieces.has_value() == whole.has_value(), "pieces verify as the whole does");
  require(in_pieces ? *in_pieces == *whole : in_pieces.error().text == whole.error().text,
          "pieces answer what the whole does");
  return 0;
}
