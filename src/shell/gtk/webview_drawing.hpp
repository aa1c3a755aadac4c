#pragma once

// Where the web view draws: on the graphics processor where the machine has one, on the
// processor where it has none.
//
// WebKitGTK's compositor runs on OpenGL. Without a graphics processor (a server, a virtual
// machine, Xvfb) OpenGL is Mesa's llvmpipe, which emulates one on the processor: there the
// compositor costs several times the processor's own drawing. Measured on such a machine with
// bench/ui/idle_cost.sh and its pages: the sign-in screen's animation takes 100 to 110 s of
// processor time per minute composited through llvmpipe, against 28 s drawn on the processor;
// a still page costs nothing either way; and the processor paints the first screen 0.5 to
// 0.9 s sooner (bench/ui/first_paint.sh). With a graphics processor the compositor is the
// cheap way, and WebKitGTK decides per page whether it needs it.
//
// A machine has one when the kernel offers a render node (/sys/class/drm/renderD*) of a real
// driver: vgem, the kernel's virtual one, draws nothing.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace quorvel::shell::gtk {

// Whether `drm` (the kernel's DRM class folder) lists a render node of a driver that draws.
[[nodiscard]] inline bool has_graphics_processor(const std::filesystem::path& drm = "/sys/class/drm") {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(drm, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) != 0) continue;
    const auto driver = std::filesystem::read_symlink(it->path() / "device" / "driver", ec);
    if (ec) {
      ec.clear();
      return true;  // a render node whose driver is not named: taken as drawing
    }
    if (driver.filename() != "vgem") return true;
  }
  return false;
}

// The policy of the application's web views, and of the bare view its benches compare with.
[[nodiscard]] inline WebKitHardwareAccelerationPolicy webview_drawing_policy(
    const std::filesystem::path& drm = "/sys/class/drm") {
  return has_graphics_processor(drm) ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND
                                     : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

}  // namespace quorvel::shell::gtk
