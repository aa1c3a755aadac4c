/*
 * Checks how EDID bytes turn into a refresh range, a plain answer on whether VRR is declared, and
 * the three-way verdict of classify_edid. Monitors described as an EdidPanel are turned into bytes
 * by build_edid and then classified, while blocks laid out by hand go straight to
 * edid_refresh_range and edid_declares_vrr to reach odd layouts and broken lengths. Each block is
 * 128 bytes, and anything shorter yields no range and an unknown verdict. The tests share no
 * state, so they can run in any order.
 */
#include "latency/edid.hpp"

#include <gtest/gtest.h>

#include "platform/sim/sim_edid.hpp"

namespace quorvel::latency {
namespace {

using platform::sim::build_edid;
using platform::sim::EdidPanel;
using Bytes = std::vector<std::uint8_t>;

// Only the range is a parameter; rows that need FreeSync, HDMI VRR or Adaptive-Sync set those
// fields afterwards on the returned panel.
EdidPanel panel(std::optional<std::pair<std::uint32_t, std::uint32_t>> range) {
  EdidPanel monitor;
  monitor.name = "TESTE";
  monitor.width = 2560;
  monitor.height = 1440;
  monitor.hz = 144;
  monitor.range = range;
  return monitor;
}

// A raw 18-byte range-limits descriptor placed at `at` of a bare base block.
Bytes base_with_range(std::size_t at, std::uint8_t offsets, std::uint8_t min, std::uint8_t max) {
  Bytes edid(128, 0);
  // The first three bytes stay zero, which is what tells a display descriptor from a detailed
  // timing; 0xFD at offset 3 then marks it as range limits.
  edid[at + 3] = 0xFD;
  // Bit 1 adds 255 to the maximum and bit 0 adds 255 to the minimum, but bit 0 counts only
  // together with bit 1. With 0x03, a minimum of 1 and a maximum of 5 read as 256 and 260.
  edid[at + 4] = offsets;
  edid[at + 5] = min;
  edid[at + 6] = max;
  return edid;
}

// A base block announcing one extension, followed by that extension.
Bytes with_extension(Bytes extension) {
  Bytes edid(128, 0);
  // Byte 126 of the base block is the number of extensions that follow it.
  edid[126] = 1;
  // Pads the extension to one full block, so callers list just the bytes that matter; anything
  // beyond 128 bytes would be cut off.
  extension.resize(128, 0);
  edid.insert(edid.end(), extension.begin(), extension.end());
  return edid;
}

// A CTA-861 block whose only data block is a vendor block with the OUI and payload given.
Bytes cta_vendor_block(std::uint32_t oui, Bytes payload) {
  Bytes block{0x02, 0x03, 0x00, 0x00};
  // The top three bits hold the block type (3, vendor) and the low five the length, which counts
  // the three OUI bytes too. A four-byte payload gives 0x60 | 7 = 0x67. A payload over 28 bytes
  // would spill into the type bits.
  block.push_back(static_cast<std::uint8_t>(3 << 5 | (3 + payload.size())));
  // The OUI is stored lowest byte first: 0xC45DD8 becomes D8 5D C4.
  block.push_back(static_cast<std::uint8_t>(oui));
  block.push_back(static_cast<std::uint8_t>(oui >> 8));
  block.push_back(static_cast<std::uint8_t>(oui >> 16));
  block.insert(block.end(), payload.begin(), payload.end());
  // Byte 2 of the header is the offset where the data blocks end, known only once the payload is
  // in. With a four-byte payload it is 4 + 1 + 3 + 4 = 12.
  block[2] = static_cast<std::uint8_t>(block.size());
  return block;
}

TEST(ClassifyEdid, BuiltMonitors) {
  struct Row {
    const char* name;
    EdidPanel monitor;
    VrrSupport vrr;
  };
  // Takes the panel by value and returns the changed copy, so a row can adjust its monitor within
  // the table's initializer.
  const auto with = [](EdidPanel monitor, auto change) {
    change(monitor);
    return monitor;
  };
  const Row rows[] = {
      {"range 48-144 alone", panel({{48, 144}}), VrrSupport::maybe},
      {"range 56-75 alone", panel({{56, 75}}), VrrSupport::unknown},
      {"range 40-100: 100 counts", panel({{40, 100}}), VrrSupport::maybe},
      {"range 61-144 starts too high", panel({{61, 144}}), VrrSupport::unknown},
      {"range 60-99 stops too low", panel({{60, 99}}), VrrSupport::unknown},
      {"no range at all", panel(std::nullopt), VrrSupport::unknown},
      {"range above 255 Hz", panel({{48, 360}}), VrrSupport::maybe},
      {"FreeSync without a range", with(panel(std::nullopt), [](EdidPanel& s) { s.freesync = true; }), VrrSupport::yes},
      {"HDMI VRR from 48 Hz", with(panel({{56, 75}}), [](EdidPanel& s) { s.hdmi_vrr_min = 48; }), VrrSupport::yes},
      {"HDMI block without a VRR range falls back to the range",
       with(panel({{48, 144}}), [](EdidPanel& s) { s.hdmi_vrr_min = 0; }), VrrSupport::maybe},
      {"HDMI block without a VRR range and an office range",
       with(panel({{56, 75}}), [](EdidPanel& s) { s.hdmi_vrr_min = 0; }), VrrSupport::unknown},
      {"DisplayID Adaptive-Sync", with(panel(std::nullopt), [](EdidPanel& s) { s.adaptive_sync = true; }), VrrSupport::yes},
      {"DisplayID after a CTA block",
       with(panel(std::nullopt), [](EdidPanel& s) {
         // A minimum of 0 still produces the HDMI block but declares no VRR in it, so the yes must
         // come from the DisplayID extension after it.
         s.hdmi_vrr_min = 0;
         s.adaptive_sync = true;
       }),
       VrrSupport::yes},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes edid = build_edid(r.monitor);
    EXPECT_EQ(classify_edid(edid), r.vrr);

    // Checksums are not looked at: a block whose checksum is wrong says the same.
    Bytes damaged = edid;
    // The checksum is the last byte of each block (127, 255, 383), and XOR with a nonzero value is
    // certain to change it.
    for (std::size_t end = 127; end < damaged.size(); end += 128) damaged[end] ^= 0x5A;
    EXPECT_EQ(classify_edid(damaged), r.vrr) << "checksum errors";
  }
}

TEST(ClassifyEdid, BuiltBlocksAreWellFormed) {
  EdidPanel monitor = panel({{48, 144}});
  monitor.freesync = true;
  monitor.hdmi_vrr_min = 48;
  monitor.adaptive_sync = true;
  const Bytes edid = build_edid(monitor);
  // One base block plus a CTA and a DisplayID extension: 3 * 128 = 384.
  ASSERT_EQ(edid.size(), 384u);
  EXPECT_EQ(edid[126], 2);
  for (std::size_t block = 0; block < 3; ++block) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 128; ++i) sum += edid[block * 128 + i];
    EXPECT_EQ(sum % 256, 0u) << "block " << block;
  }
  EXPECT_EQ(edid_refresh_range(edid), (RefreshRange{48, 144}));
  EXPECT_EQ(Bytes(edid.begin(), edid.begin() + 8), (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
  // Three letters packed in five bits each, A being 1, high byte first: G=7, S=19, M=13 give
  // 0x1E6D.
  EXPECT_EQ(edid[8], 0x1E) << "GSM";
  EXPECT_EQ(edid[9], 0x6D);
}

TEST(EdidRefreshRange, TheLastRangeDescriptorAndItsOffsets) {
  struct Row {
    const char* name;
    Bytes edid;
    std::optional<RefreshRange> range;
  };
  // Descriptors sit at offsets 54, 72, 90 and 108, so the second one written here, at 108, comes
  // last and must win.
  Bytes two = base_with_range(72, 0, 50, 75);
  two[108 + 3] = 0xFD;
  two[108 + 5] = 48;
  two[108 + 6] = 144;
  Bytes not_descriptor = base_with_range(54, 0, 48, 144);
  not_descriptor[54] = 0x01;  // a detailed timing, whose pixel clock is not zero
  const Row rows[] = {
      {"plain", base_with_range(54, 0, 48, 144), RefreshRange{48, 144}},
      {"the last of two wins", two, RefreshRange{48, 144}},
      {"maximum offset by 255", base_with_range(90, 0x02, 48, 5), RefreshRange{48, 260}},
      {"both offset by 255", base_with_range(90, 0x03, 1, 5), RefreshRange{256, 260}},
      {"a minimum offset alone counts for nothing", base_with_range(90, 0x01, 1, 144), RefreshRange{1, 144}},
      {"a detailed timing is not a descriptor", not_descriptor, std::nullopt},
      {"short", Bytes(127, 0), std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(edid_refresh_range(r.edid), r.range);
  }
}

TEST(EdidDeclaresVrr, ExtensionsByHand) {
  struct Row {
    const char* name;
    Bytes edid;
    bool vrr;
  };
  Bytes announced_only(128, 0);
  // The count promises a block that the 128 bytes do not contain, so the reader has to check the
  // size as well as the count.
  announced_only[126] = 1;
  Bytes not_announced = with_extension(cta_vendor_block(0x00001A, {1, 1, 48, 144}));
  not_announced[126] = 0;
  Bytes short_cta = with_extension(cta_vendor_block(0x00001A, {1, 1, 48, 144}));
  short_cta[128 + 2] = 4;  // the data blocks end before they begin
  Bytes cut_block = with_extension(cta_vendor_block(0x00001A, {1, 1, 48, 144}));
  cut_block[128 + 2] = 6;  // the data blocks end inside the vendor block's header: it is still read
  // Byte 2 is the section length and data blocks start at byte 5. A length of 2 cannot hold even
  // the three-byte header of the Adaptive-Sync block (0x2B).
  Bytes small_id{0x70, 0x20, 2, 0x03, 0x00, 0x2B, 0x00, 0x00};
  // The 0x22 block takes 3 header and 3 payload bytes, putting 0x2B at section offset 6: inside a
  // length of 12 here, outside the length of 5 below.
  Bytes id_late{0x70, 0x20, 12, 0x03, 0x00, 0x22, 0x00, 3, 0, 0, 0, 0x2B, 0x00, 0x00};
  Bytes id_beyond{0x70, 0x20, 5, 0x03, 0x00, 0x22, 0x00, 3, 0, 0, 0, 0x2B, 0x00, 0x00};
  // In the HDMI Forum rows VRRmin is the low six bits of the sixth payload byte, so 0xC0 means a
  // minimum of 0 even though the byte is not zero.
  const Row rows[] = {
      {"a 128-byte EDID announcing an extension", announced_only, false},
      {"an extension the base block does not announce", not_announced, false},
      {"AMD's block", with_extension(cta_vendor_block(0x00001A, {1, 1, 48, 144})), true},
      {"AMD's block too short to hold its OUI", with_extension(Bytes{0x02, 0x03, 0x07, 0x00, 0x62, 0x1A, 0x00}), false},
      {"the HDMI Forum's with VRRmin 48", with_extension(cta_vendor_block(0xC45DD8, {1, 0x78, 0x80, 0, 0, 48, 144})), true},
      {"the HDMI Forum's with VRRmin 0", with_extension(cta_vendor_block(0xC45DD8, {1, 0x78, 0x80, 0, 0, 0xC0, 144})), false},
      {"the HDMI Forum's too short for VRR", with_extension(cta_vendor_block(0xC45DD8, {1, 0x78, 0x80, 0, 48})), false},
      {"HDMI Licensing's block", with_extension(cta_vendor_block(0x000C03, {0x10, 0x00, 0, 0, 48, 144})), false},
      {"a CTA block whose data ends too early", short_cta, false},
      {"a CTA block whose data ends inside a block", cut_block, true},
      {"DisplayID Adaptive-Sync", with_extension(Bytes{0x70, 0x20, 3, 0x03, 0x00, 0x2B, 0x00, 0x00}), true},
      {"DisplayID section too short", with_extension(small_id), false},
      {"DisplayID Adaptive-Sync after a timing", with_extension(id_late), true},
      {"DisplayID Adaptive-Sync past the section", with_extension(id_beyond), false},
      {"an unknown extension", with_extension(Bytes{0x10, 0x00, 0x00, 0x00, 0x62, 0x1A, 0x00, 0x00}), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(edid_declares_vrr(r.edid), r.vrr);
  }
}

TEST(ClassifyEdid, ShortOrEmpty) {
  EXPECT_EQ(classify_edid({}), VrrSupport::unknown);
  EXPECT_EQ(classify_edid(Bytes(127, 0)), VrrSupport::unknown);
  EXPECT_EQ(vrr_text(VrrSupport::yes), "yes");
  EXPECT_EQ(vrr_text(VrrSupport::maybe), "maybe");
  EXPECT_EQ(vrr_text(VrrSupport::unknown), "unknown");
}

}  // namespace
}  // namespace quorvel::latency
