/*
 * Reads or edits one key of a game's configuration text, taken from standard input, and writes the
 * answer to standard output without touching a file. The exit code is 2 for wrong arguments and 1
 * when the key has no value to show or the edited text cannot be flushed.
 */
#include <cstdio>
#include <string>

#include "dev_command.hpp"
#include "gamecfg/config_editor.hpp"
#include "gamecfg/config_reader.hpp"

namespace quorvel::dev {
namespace {

namespace gamecfg = quorvel::gamecfg;

// Serves usage_error only, so it has no function to run.
const DevCommand kSelf{
    "config", "config get FORMAT KEY | config set FORMAT KEY VALUE  (the file's text on standard input)", nullptr};

// Standard input byte for byte.
std::string read_stdin() {
  std::string text;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, n);
  return text;
}

}  // namespace

int run_config(DevContext& /*context*/, Args args) {
  const bool get = args.size() == 3 && args[0] == "get";
  const bool set = args.size() == 4 && args[0] == "set";
  if (!get && !set) return usage_error(kSelf);
  // Checked before standard input is read, so a mistyped format is reported without waiting for
  // the text.
  const auto format = gamecfg::parse_config_format(args[1]);
  if (!format) {
    std::string names;
    for (gamecfg::ConfigFormat f : gamecfg::kConfigFormats) {
      names += names.empty() ? "" : ", ";
      names += gamecfg::config_format_name(f);
    }
    std::fprintf(stderr, "quorvel-dev config: unknown format '%s' (one of %s)\n", args[1].c_str(), names.c_str());
    return 2;
  }
  const std::string text = read_stdin();
  if (get) {
    const auto value = gamecfg::read_config_value(text, *format, args[2]);
    if (!value) return 1;
    std::fwrite(value->data(), 1, value->size(), stdout);
    // A newline follows the value for the terminal's sake; the edited text of set goes out exactly
    // as the editor returns it.
    std::fputc('\n', stdout);
    return 0;
  }
  const std::string edited = gamecfg::edit_config_text(text, *format, args[2], args[3]);
  std::fwrite(edited.data(), 1, edited.size(), stdout);
  // Output is buffered, so a failed write may show only at the flush.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace quorvel::dev
