// The hardware script's output and the report derived from it on the default PC: any bytes
// are facts or none; from any facts the report holds only the values its page knows, keeps
// the facts it copies, and writes a document the strict reader reads back. The pure
// derivations take any text.

#include <cmath>
#include <set>
#include <string>

#include "common/json.hpp"
#include "fuzz_input.hpp"
#include "hardware/hardware_report.hpp"
#include "hardware/hardware_script.hpp"
#include "scripted_pc.hpp"

namespace {

// One PC is built on the first call and kept for the whole process, so it is shared by successive
// inputs.
quorvel::fuzz::ScriptedPc& pc() {
  static quorvel::fuzz::ScriptedPc machine;
  return machine;
}

// The match is exact, and an empty value passes only where the caller lists "", as for the
// processor vendor and the memory kind.
bool one_of(const std::string& value, std::initializer_list<const char*> allowed) {
  for (const char* a : allowed) {
    if (value == a) return true;
  }
  return false;
}

// No chipset is accepted. The length is checked first because require aborts, which keeps the
// index reads below in range: "B650" passes, while "B65" stops at its size.
void check_chipset(const std::optional<std::string>& chipset) {
  using quorvel::fuzz::require;
  if (!chipset) return;
  require(chipset->size() == 4 && std::string_view("ABHQWXZ").find((*chipset)[0]) != std::string_view::npos,
          "a chipset is a letter and three digits");
  for (std::size_t i = 1; i < 4; ++i) require((*chipset)[i] >= '0' && (*chipset)[i] <= '9', "a chipset is a letter and three digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput in(data, size);
  // The order of these reads is the seed format: the bytes 01, "B650", 00, "{}" give laptop 1,
  // text "B650" and output "{}". Without a NUL, text takes everything and output is empty.
  const std::uint8_t laptop = in.byte();
  const std::string_view text = in.text();
  const std::string_view output = in.rest();

  // The derivations on their own.
  check_chipset(chipset_of(text));
  require(one_of(board_brand(text, laptop & 1), {"asus", "msi", "gigabyte", "asrock", "oem", "outro"}),
          "a known board brand");
  const CpuIdentity cpu = cpu_identity(text);
  require(one_of(cpu.vendor, {"amd", "intel", ""}), "a known processor vendor");
  // The second argument is a constant, so a replayed input repeats the same call. The finite test
  // is needed because infinity would pass the comparison with 0.
  if (const auto age = bios_age_years(text, 1709294400)) require(std::isfinite(*age) && *age >= 0, "an age is a number of years");

  pc().script({});
  const auto hw = read_raw_hw(output);
  // Output that yields no facts ends the run here, after the derivations on text have been
  // checked.
  if (!hw) return 0;
  const HardwareReport r = derive_hardware_report(pc(), *hw);
  require(r.isLaptop == (hw->pcType == 2), "a laptop is PC type 2");
  require(r.boardMaker == hw->boardMaker && r.boardModel == hw->boardModel && r.model == hw->model &&
              r.biosVersion == hw->biosVersion && r.biosDate == hw->biosDate && r.firmware == hw->firmware,
          "the facts it copies are kept");
  require(r.sticks.size() == hw->memory.size(), "one stick per module");
  check_chipset(r.chipset);
  require(one_of(r.ramKind, {"DDR4", "DDR5", ""}), "a known memory kind");
  require(one_of(r.ramChannel, {"single", "dual", "mixed", "unknown"}), "a known channel verdict");
  require(one_of(r.xmp, {"locked", "na", "off", "check", "on"}), "a known XMP verdict");
  // Comparing the two booleans checks both directions: a reason without "locked" fails, and so
  // does "locked" without a reason.
  require(r.xmpLockedReason.has_value() == (r.xmp == "locked"), "a reason exactly with locked");
  require(one_of(r.rebar, {"on", "off", "unknown", "unsupported"}), "a known Resizable BAR verdict");
  require(one_of(r.secureBoot, {"on", "off", "unknown"}), "a known Secure Boot verdict");
  if (r.biosAgeYears) require(std::isfinite(*r.biosAgeYears) && *r.biosAgeYears >= 0, "an age is a number of years");
  const std::string written = dump_compact(to_json(r));
  const auto again = parse_strict(written);
  // Testing again first makes a failed parse break the property before it is dereferenced. The
  // comparison is between the two written texts.
  require(again && dump_compact(*again) == written, "the report reads back as written");
  return 0;
}
