/*
 * Finds an embedded file by its exact path and decompresses it anew on each request, keeping no
 * decompressed copy.
 */
#include "shell/assets.hpp"

#include <array>
#include <utility>

#include <brotli/decode.h>

namespace quorvel::shell {

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  // Goes in as the room in the buffer and comes back as the bytes written. A file longer than
  // recorded fails to decode, and a shorter one is caught by comparing the sizes.
  std::size_t decoded = file.size;
  const auto status =
      BrotliDecoderDecompress(file.brotli.size(), reinterpret_cast<const std::uint8_t*>(file.brotli.data()), &decoded,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) return std::nullopt;
  return out;
}

std::function<std::optional<std::string>(std::string_view path)> asset_lookup(const EmbeddedAssets& assets) {
  // The capture copies the span, not the table it points to, so the table must outlive the
  // returned function.
  return [files = assets.files](std::string_view path) -> std::optional<std::string> {
    for (const EmbeddedFile& file : files) {
      if (file.path == path) return decompress(file);
    }
    return std::nullopt;
  };
}

std::string_view content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace quorvel::shell
