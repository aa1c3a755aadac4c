/*
 * Builds small DRM trees on disk and checks what the drawing code makes of them. Each table row
 * gets its own tree, and detection and policy are both asked about that same path. One expected
 * flag per row decides both answers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/gtk/webview_drawing.hpp"
#include "support/test_machine.hpp"

namespace quorvel::shell::gtk {
namespace {

namespace fs = std::filesystem;

// A DRM class folder as the kernel lays it out: each entry a folder whose device/driver links
// to the driver's folder, named after the driver.
struct Node {
  std::string name;
  std::string driver;  // empty: no driver link
};

TEST(WebViewDrawing, TheGraphicsProcessorWhereTheKernelOffersARenderNodeThatDraws) {
  struct Row {
    const char* name;
    std::vector<Node> nodes;
    bool graphics;
  };
  const Row rows[] = {
      {"no DRM folder at all (Xvfb in a container)", {}, false},
      {"a display connector but no render node", {{"card0", "i915"}, {"card0-HDMI-A-1", ""}}, false},
      {"an Intel render node", {{"card0", "i915"}, {"renderD128", "i915"}}, true},
      {"an NVIDIA render node", {{"renderD128", "nvidia"}}, true},
      {"only the kernel's virtual GEM, which draws nothing", {{"renderD128", "vgem"}}, false},
      {"virtual GEM beside a real one", {{"renderD128", "vgem"}, {"renderD129", "amdgpu"}}, true},
      {"a render node whose driver is not named", {{"renderD128", ""}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new folder for each row, so renderD129 from one row can't turn up in the next row's tree.
    testing::TempDir dir;
    const fs::path drm = dir.path() / "drm";
    // With no nodes the folder is left out, so the first row passes a path that doesn't exist, not
    // an empty folder.
    if (!row.nodes.empty()) fs::create_directories(drm);
    for (const Node& node : row.nodes) {
      fs::create_directories(drm / node.name / "device");
      // The device folder stays, without its link; on renderD128 in the last row that still counts
      // as graphics.
      if (node.driver.empty()) continue;
      // Nodes may share a driver: for card0 and renderD128, both i915, the second call finds the
      // folder there and succeeds.
      fs::create_directories(dir.path() / "drivers" / node.driver);
      fs::create_directory_symlink(dir.path() / "drivers" / node.driver, drm / node.name / "device" / "driver");
    }
    EXPECT_EQ(has_graphics_processor(drm), row.graphics);
    EXPECT_EQ(webview_drawing_policy(drm), row.graphics ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND
                                                        : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace
}  // namespace quorvel::shell::gtk
