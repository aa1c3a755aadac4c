#pragma once

// The interface's files as the executable carries them: each path with its bytes compressed
// with Brotli when the program was built, decompressed when the web view asks for it.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::shell {

struct EmbeddedFile {
  std::string_view path;    // "/index.html", "/assets/index-3f2a1b.js"
  std::string_view brotli;  // the file compressed
  std::size_t size = 0;     // the file's own size
};

// The inline scripts of one page, as hashes for the content policy (the build refuses pages
// that have any, so the lists are empty).
struct InlineScripts {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct EmbeddedAssets {
  std::span<const EmbeddedFile> files;
  std::span<const std::string_view> script_hashes;
  std::span<const InlineScripts> inline_scripts;
};

// The file's bytes; none when the compressed bytes are damaged or not of the recorded size.
[[nodiscard]] std::optional<std::string> decompress(const EmbeddedFile& file);

// The lookup the application context hands the shell: a path to the file's bytes.
[[nodiscard]] std::function<std::optional<std::string>(std::string_view path)> asset_lookup(const EmbeddedAssets& assets);

// The content type of a served file by its extension ("text/html; charset=utf-8" for .html);
// "application/octet-stream" for any other.
[[nodiscard]] std::string_view content_type(std::string_view path);

}  // namespace quorvel::shell
