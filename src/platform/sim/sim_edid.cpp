/*
 * Produces the EDID bytes of a simulated monitor, either decoded from hex or composed from a short
 * description. A description is checked and turned into a panel record, which build_edid expands
 * into a base block and up to two extension blocks of 128 bytes. Each block starts as zeros, is
 * filled at fixed offsets and is sealed last, because a later write would break its checksum. The
 * timing and limit calculations share the same blanking constants, so the blocks describe the same
 * frame.
 */
#include "platform/sim/sim_edid.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <tuple>

#include "common/hex.hpp"
#include "platform/sim/machine_file.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

using Block = std::array<std::uint8_t, 128>;

// Blanking is added to the visible size to get the full frame: 1920x1080 becomes 2080x1121.
constexpr std::uint32_t kHorizontalBlank = 160;  // reduced blanking, as panels of this age use
constexpr std::uint32_t kVerticalBlank = 41;

// Sets the last byte so that all 128 add up to a multiple of 256. A sum of 1000 leaves 232, so the
// byte is 24; the outer modulo turns 256 into 0 when the sum is already a multiple.
void seal(Block& block) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < 127; ++i) sum += block[i];
  block[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

std::uint8_t lo(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
// Together with lo this splits a 12-bit value: 2560 is 0xA00, so lo gives 0x00 and hi4 gives 0xA.
std::uint8_t hi4(std::uint32_t v) { return static_cast<std::uint8_t>((v >> 8) & 0x0F); }

// The pixel clock of a mode in 10 kHz units, as a detailed timing carries it.
std::uint32_t pixel_clock_10khz(std::uint32_t width, std::uint32_t height, std::uint32_t hz) {
  // Widened to 64 bits before multiplying, since large modes overflow 32. For 1920x1080 at 60 Hz,
  // 2080 * 1121 * 60 is 139,900,800 Hz, which rounds to 13990 units.
  const std::uint64_t total = std::uint64_t(width + kHorizontalBlank) * (height + kVerticalBlank) * hz;
  return static_cast<std::uint32_t>((total + 5000) / 10000);
}

// The 18-byte detailed timing of the native mode at the highest rate a 16-bit clock can carry
// (a faster mode goes into an extension, as on real panels).
void detailed_timing(std::uint8_t* d, const EdidPanel& monitor) {
  std::uint32_t hz = monitor.hz;
  // Tries the panel's own rate first, then the common lower ones, and skips those above the
  // panel's rate. 2560x1440 at 240 Hz needs 96680 units and at 165 Hz 66467, both over 65535; 144
  // Hz needs 58008 and is taken.
  for (const std::uint32_t rate : {monitor.hz, 165u, 144u, 120u, 60u}) {
    hz = rate;
    if (rate <= monitor.hz && pixel_clock_10khz(monitor.width, monitor.height, rate) <= 0xFFFF) break;
  }
  const std::uint32_t clock = pixel_clock_10khz(monitor.width, monitor.height, hz);
  d[0] = lo(clock);
  d[1] = lo(clock >> 8);
  d[2] = lo(monitor.width);
  d[3] = lo(kHorizontalBlank);
  // The upper four bits of two sizes share a byte, the visible size in the high half. A width of
  // 2560 with a blank of 160 gives 0xA0.
  d[4] = static_cast<std::uint8_t>(hi4(monitor.width) << 4 | hi4(kHorizontalBlank));
  d[5] = lo(monitor.height);
  d[6] = lo(kVerticalBlank);
  d[7] = static_cast<std::uint8_t>(hi4(monitor.height) << 4 | hi4(kVerticalBlank));
  d[8] = 48;  // horizontal front porch
  d[9] = 32;  // horizontal sync
  // Vertical front porch of 3 lines and vertical sync of 5, one in each half of the byte.
  d[10] = 3 << 4 | 5;
  d[11] = 0;
  d[12] = lo(monitor.width_mm);
  d[13] = lo(monitor.height_mm);
  d[14] = static_cast<std::uint8_t>(hi4(monitor.width_mm) << 4 | hi4(monitor.height_mm));
  d[17] = 0x1A;  // digital separate sync, horizontal positive
}

void text_descriptor(std::uint8_t* d, std::uint8_t tag, std::string_view text) {
  d[3] = tag;
  const std::size_t n = std::min<std::size_t>(text.size(), 13);
  // The text field is 13 bytes: a shorter text ends in a line feed and is padded with blanks,
  // while one of 13 or more fills it without a terminator. "Monitor" is followed by one line feed
  // and five blanks.
  for (std::size_t i = 0; i < 13; ++i) d[5 + i] = i < n ? static_cast<std::uint8_t>(text[i]) : (i == n ? 0x0A : 0x20);
}

void range_descriptor(std::uint8_t* d, std::uint32_t min_v, std::uint32_t max_v, const EdidPanel& monitor) {
  d[3] = 0xFD;
  std::uint8_t offsets = 0;
  // A byte holds at most 255, so a higher rate is stored less 255 with a flag. A maximum of 300 Hz
  // is stored as 45 with flag 0x02; a minimum above 255 sets the flags for both ends.
  if (max_v > 255) offsets |= 0x02;
  if (min_v > 255) offsets |= 0x03;
  d[4] = offsets;
  d[5] = lo(min_v > 255 ? min_v - 255 : min_v);
  d[6] = lo(max_v > 255 ? max_v - 255 : max_v);
  // Lines per second in kHz, with 1 added so the limit lies above the real rate: 1080 lines at 144
  // Hz give 1121 * 144 / 1000 = 161, so 162. Values over 255 are capped.
  const std::uint32_t line_khz = (monitor.height + kVerticalBlank) * max_v / 1000 + 1;
  d[7] = 30;
  d[8] = lo(std::min<std::uint32_t>(line_khz, 255));
  // Counted in steps of 10 MHz: 1920x1080 at 144 Hz has a clock of 33576 units, which gives 33 + 1
  // = 34.
  d[9] = lo(std::min<std::uint32_t>(pixel_clock_10khz(monitor.width, monitor.height, max_v) / 1000 + 1, 255));
  d[10] = 0x01;  // range limits only
  d[11] = 0x0A;
  for (std::size_t i = 12; i < 18; ++i) d[i] = 0x20;
}

Block base_block(const EdidPanel& monitor, std::uint8_t extensions) {
  Block b{};
  const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), b.begin());
  std::uint16_t maker = 0;
  // Packs three letters at five bits each, with A as 1. "GSM" is 7, 19 and 13, which makes 0x1E6D.
  // A missing letter counts as A.
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = i < monitor.maker.size() ? monitor.maker[i] : 'A';
    maker = static_cast<std::uint16_t>(maker << 5 | ((c - 'A' + 1) & 0x1F));
  }
  // The maker is stored high byte first, unlike the product and serial below, which go low byte
  // first.
  b[8] = static_cast<std::uint8_t>(maker >> 8);
  b[9] = static_cast<std::uint8_t>(maker & 0xFF);
  b[10] = lo(monitor.product);
  b[11] = lo(monitor.product >> 8);
  for (std::size_t i = 0; i < 4; ++i) b[12 + i] = lo(monitor.serial >> (8 * i));
  b[16] = 12;  // week
  b[17] = lo(monitor.year - 1990);
  b[18] = 1;
  b[19] = 4;
  b[20] = 0xA5;  // digital, 8 bits per colour, DisplayPort
  b[21] = lo((monitor.width_mm + 5) / 10);
  b[22] = lo((monitor.height_mm + 5) / 10);
  b[23] = 0x78;  // gamma 2.2
  // The lowest bit declares a continuous range of rates, so it is set only when a range descriptor
  // follows.
  b[24] = monitor.range ? 0x3B : 0x3A;
  const std::uint8_t colour[] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
  std::copy(std::begin(colour), std::end(colour), b.begin() + 25);
  b[35] = 0x21;
  b[36] = 0x08;
  // A pair of 0x01 bytes marks a standard timing slot as unused; zeros would not.
  for (std::size_t i = 38; i < 54; ++i) b[i] = 0x01;
  // Four 18-byte descriptors start at 54, 72, 90 and 108, and the preferred timing must be the
  // first.
  detailed_timing(&b[54], monitor);
  if (monitor.range) {
    range_descriptor(&b[72], monitor.range->first, monitor.range->second, monitor);
  } else {
    b[75] = 0x10;  // dummy descriptor
  }
  text_descriptor(&b[90], 0xFC, monitor.name.empty() ? std::string("Monitor") : monitor.name);
  // Always six digits, whatever the serial: 0 gives "100000" and 1234567 gives "434567".
  text_descriptor(&b[108], 0xFF, std::to_string(100000 + monitor.serial % 900000));
  b[126] = extensions;
  seal(b);
  return b;
}

Block cta_block(const EdidPanel& monitor) {
  Block b{};
  b[0] = 0x02;
  b[1] = 0x03;
  std::size_t at = 4;
  const auto add = [&](std::uint8_t tag, std::initializer_list<std::uint8_t> payload) {
    // The block's tag takes the top three bits and its payload length the lower five, so a payload
    // must stay below 32 bytes.
    b[at++] = static_cast<std::uint8_t>(tag << 5 | payload.size());
    for (const std::uint8_t byte : payload) b[at++] = byte;
  };
  add(2, {0x90, 0x04, 0x03});  // video: 1080p60 (native), 720p60, 480p
  add(1, {0x09, 0x07, 0x07});  // audio: two-channel PCM
  add(3, {0x03, 0x0C, 0x00, 0x10, 0x00});  // HDMI Licensing, physical address 1.0.0.0
  if (monitor.freesync) {
    const std::uint32_t min = monitor.range ? monitor.range->first : 48;
    const std::uint32_t max = monitor.range ? monitor.range->second : monitor.hz;
    add(3, {0x1A, 0x00, 0x00, 0x01, 0x01, lo(min), lo(max), 0x00});
  }
  if (monitor.hdmi_vrr_min) {
    const std::uint32_t max = monitor.hz;
    // The first rate byte holds the minimum in six bits and the top two bits of the maximum above
    // them. A minimum of 48 with a maximum of 480 gives 0x70, then 0xE0.
    add(3, {0xD8, 0x5D, 0xC4, 0x01, 0x78, 0x80, 0x00, 0x02,
            static_cast<std::uint8_t>((*monitor.hdmi_vrr_min & 0x3F) | ((max >> 8) & 0x03) << 6), lo(max)});
  }
  b[2] = static_cast<std::uint8_t>(at);  // no detailed timings follow the data blocks
  b[3] = 0x70;
  seal(b);
  return b;
}

Block displayid_block(const EdidPanel& monitor) {
  Block b{};
  b[0] = 0x70;
  b[1] = 0x20;  // DisplayID 2.0
  b[3] = 0x03;  // primary use: desktop productivity and gaming
  b[4] = 0x00;
  std::size_t at = 5;
  // Type VII detailed timing of the native mode at its top rate.
  const std::uint32_t khz = static_cast<std::uint32_t>(
      std::uint64_t(monitor.width + kHorizontalBlank) * (monitor.height + kVerticalBlank) * monitor.hz / 1000 - 1);
  // This format stores sizes and clock less one, hence 47, 31, 2 and 4 for the porches and syncs
  // of 48, 32, 3 and 5 in the base block. The default panel's clock of 139900 kHz is stored as
  // 139899.
  const std::uint8_t timing[] = {
      0x22, 0x00, 20, lo(khz), lo(khz >> 8), lo(khz >> 16), 0x88,
      lo(monitor.width - 1), lo((monitor.width - 1) >> 8), lo(kHorizontalBlank - 1), lo((kHorizontalBlank - 1) >> 8),
      47, 0x80, 31, 0x00,
      lo(monitor.height - 1), lo((monitor.height - 1) >> 8), lo(kVerticalBlank - 1), lo((kVerticalBlank - 1) >> 8),
      2, 0x00, 4, 0x00};
  std::copy(std::begin(timing), std::end(timing), b.begin() + at);
  at += sizeof(timing);
  if (monitor.adaptive_sync) {
    const std::uint32_t min = monitor.range ? monitor.range->first : 48;
    const std::uint32_t max = monitor.hz;
    const std::uint8_t block[] = {
        0x2B, 0x00, 6, 0x01, 0x00, lo(min), lo(max), static_cast<std::uint8_t>((max >> 8) & 0x03), 0x00};
    std::copy(std::begin(block), std::end(block), b.begin() + at);
    at += sizeof(block);
  }
  // Counts only the data blocks, not the five bytes before them: 23 for the timing alone, 32 with
  // the adaptive-sync block.
  b[2] = static_cast<std::uint8_t>(at - 5);
  unsigned sum = 0;
  // Starts at 1 because the extension tag in byte 0 is not part of the section. This must precede
  // seal, whose sum includes the section checksum.
  for (std::size_t i = 1; i < at; ++i) sum += b[i];
  b[at] = static_cast<std::uint8_t>((256 - sum % 256) % 256);  // the section's own checksum
  seal(b);
  return b;
}

// A whole number of the description within [min, max], `fallback` when it is missing.
std::uint32_t number_of(const json& desc, std::string_view key, std::uint32_t fallback, std::uint32_t min,
                        std::uint32_t max, const std::string& where) {
  const json* value = find_field(desc, key);
  return value == nullptr ? fallback : static_cast<std::uint32_t>(as_integer(*value, member_path(where, key), min, max));
}

// Two whole numbers within [min, max], as "[a, b]".
std::pair<std::uint32_t, std::uint32_t> pair_of(const json& value, const std::string& where, std::uint32_t min,
                                                std::uint32_t max, std::string_view shape) {
  if (!value.is_array() || value.size() != 2) throw MachineFileError(where, "must be " + std::string(shape));
  return {static_cast<std::uint32_t>(as_integer(value[0], element_path(where, 0), min, max)),
          static_cast<std::uint32_t>(as_integer(value[1], element_path(where, 1), min, max))};
}

}  // namespace

std::vector<std::uint8_t> build_edid(const EdidPanel& monitor) {
  // The optional counts as set even when it holds 0, so a minimum rate of 0 still asks for the CTA
  // block.
  const bool cta = monitor.freesync || monitor.hdmi_vrr_min;
  const bool displayid = monitor.adaptive_sync;
  // The count in the base block must equal the number of blocks appended below, giving 128, 256 or
  // 384 bytes in total.
  std::vector<Block> blocks{base_block(monitor, static_cast<std::uint8_t>(int(cta) + int(displayid)))};
  if (cta) blocks.push_back(cta_block(monitor));
  if (displayid) blocks.push_back(displayid_block(monitor));
  std::vector<std::uint8_t> out;
  for (const Block& block : blocks) out.insert(out.end(), block.begin(), block.end());
  return out;
}

MonitorEdid monitor_edid_from_description(const json& desc, const std::string& where) {
  (void)as_object(desc, where);
  const std::string id = field_string(desc, "id", "", where);
  const auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  // This check makes the later split certain to work: three capitals, then four hex digits that
  // always fit 16 bits. Lower-case digits are refused.
  if (id.size() != 7 || !std::all_of(id.begin(), id.begin() + 3, [](char c) { return c >= 'A' && c <= 'Z'; }) ||
      !std::all_of(id.begin() + 3, id.end(), is_hex)) {
    throw MachineFileError(member_path(where, "id"), "must be a PNP id such as \"GSM5BBF\"");
  }
  MonitorEdid out{id, {}};
  // Bytes given whole win, and the descriptive fields are then not read.
  if (const json* hex = find_field(desc, "hex")) {
    const auto bytes = hex_decode(as_string(*hex, member_path(where, "hex")));
    if (!bytes) throw MachineFileError(member_path(where, "hex"), "must be hexadecimal");
    out.bytes.assign(bytes->begin(), bytes->end());
    return out;
  }
  // The limits are what the blocks can carry: 16-bit sizes, a rate of 10 bits, a range of two
  // offset bytes, six bits of minimum VRR rate, a year byte from 1990.
  EdidPanel monitor;
  monitor.maker = id.substr(0, 3);
  monitor.product = static_cast<std::uint16_t>(std::stoul(id.substr(3), nullptr, 16));
  monitor.name = field_string(desc, "name", "", where);
  // Passing the current member as the fallback keeps the panel's default for each field left out.
  monitor.width = number_of(desc, "width", monitor.width, 1, 65535, where);
  monitor.height = number_of(desc, "height", monitor.height, 1, 65535, where);
  monitor.hz = number_of(desc, "hz", monitor.hz, 1, 1023, where);
  monitor.serial = number_of(desc, "serial", monitor.serial, 0, UINT32_MAX, where);
  monitor.year = static_cast<std::uint16_t>(number_of(desc, "year", monitor.year, 1990, 2245, where));
  if (const json* size = find_field(desc, "size_mm")) {
    std::tie(monitor.width_mm, monitor.height_mm) = pair_of(*size, member_path(where, "size_mm"), 0, 4095, "[w, h]");
  }
  if (const json* range = find_field(desc, "range")) {
    monitor.range = pair_of(*range, member_path(where, "range"), 1, 510, "[min, max]");
  }
  monitor.freesync = field_bool(desc, "freesync", false, where);
  // Presence is tested first, because 0 is a valid rate and must differ from a missing field.
  if (find_field(desc, "hdmi_vrr_min") != nullptr) monitor.hdmi_vrr_min = number_of(desc, "hdmi_vrr_min", 0, 0, 63, where);
  monitor.adaptive_sync = field_bool(desc, "adaptive_sync", false, where);
  out.bytes = build_edid(monitor);
  return out;
}

}  // namespace quorvel::platform::sim
