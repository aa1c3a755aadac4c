/*
 * Copies the arguments unchanged and writes messages to standard error; the other two calls do
 * nothing.
 */
#include "platform/own_process.hpp"

#include <cstdio>

namespace quorvel::platform {

std::vector<std::string> process_arguments(int argc, char** argv) { return {argv, argv + argc}; }

void show_utf8_on_console() {}

void fail_missing_media_quietly() {}

void tell_person(std::string_view text) {
  // Written by length, since a string_view need not end in a null.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace quorvel::platform
