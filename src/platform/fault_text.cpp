/*
 * Formats the stack in one pass, picking the site along the way and falling back to the innermost
 * frame afterwards.
 */
#include "platform/fault_text.hpp"

namespace quorvel::platform {

std::string format_frames(void* const* frames, int count, const FrameNamer& namer, std::string* site) {
  // A call that ends its function returns to the byte after it, which may belong to the next
  // function.
  const auto call_site = [](void* frame) { return reinterpret_cast<std::uintptr_t>(frame) - 1; };
  std::string out;
  for (int i = 0; i < count; ++i) {
    const std::uintptr_t pc = call_site(frames[i]);
    const FrameInfo info = namer.info(pc);
    FixedLine<16> number;
    number.add_frame_number(i);
    out.append(number.data(), number.size());
    out += info.function.empty() ? "??" : info.function;
    if (!info.file.empty()) {
      const std::string position = info.file + ":" + std::to_string(info.line);
      out += " at " + position;
      // Only an empty `site` is filled, so the first match stays and a caller's leftover text
      // would block both assignments.
      if (site != nullptr && site->empty() && namer.may_name_site(pc)) *site = position;
    } else {
      out += " (" + namer.module_offset(pc) + ")";
    }
    out += '\n';
  }
  if (site != nullptr && site->empty() && count > 0) {
    const std::uintptr_t pc = call_site(frames[0]);
    const FrameInfo info = namer.info(pc);
    *site = info.function.empty() ? namer.module_offset(pc) : info.function;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace quorvel::platform
