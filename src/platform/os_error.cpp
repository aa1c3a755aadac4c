/*
 * Both forms trim the system message's trailing white space and differ only in how the code is
 * written.
 */
#include "platform/os_error.hpp"

#include <cstdio>

#include "common/text.hpp"

namespace quorvel::platform {

std::string OsError::text() const {
  std::string out(trim_end(message));
  out.append(" (").append(std::to_string(code)).append(")");
  return out;
}

std::string OsError::hex_text() const {
  // Prefix, eight digits and terminator take 11 bytes; code 5 gives 0x00000005.
  char code_text[16];
  std::snprintf(code_text, sizeof code_text, "0x%08X", code);
  std::string out(trim_end(message));
  out.append(" (").append(code_text).append(")");
  return out;
}

}  // namespace quorvel::platform
