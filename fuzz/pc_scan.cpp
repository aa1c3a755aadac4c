// The inventory scan's output and the whole check-up built on it, on the default PC with the
// inventory script answering the fuzzer's bytes (and exit code): any bytes are a scan or none;
// the check-up is always produced, copies the model from the scan (empty when the scan fails),
// scores and sorts its findings as it says, and writes a report the strict reader reads back.

#include <string>

#include "common/base64.hpp"
#include "common/json.hpp"
#include "common/utf.hpp"
#include "diagnostics/checkup.hpp"
#include "diagnostics/inventory_scan.hpp"
#include "fuzz_input.hpp"
#include "lib/state_store.hpp"
#include "scripted_pc.hpp"
#include "tweaks/tweak_probe.hpp"

namespace {

quorvel::fuzz::ScriptedPc& pc() {
  static quorvel::fuzz::ScriptedPc machine;
  return machine;
}

// The PC's tweaks as the warm-up would hand them over.
const std::vector<quorvel::TweakStatus>& tweaks() {
  static const std::vector<quorvel::TweakStatus> statuses = quorvel::tweak_statuses(pc(), quorvel::Store{});
  return statuses;
}

bool is_inventory_script(const quorvel::platform::Command& command) {
  static const std::string encoded = quorvel::base64_encode(quorvel::utf8_to_utf16le_bytes(quorvel::pc_scan_script_text()));
  return !command.args.empty() && command.args.back() == encoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput in(data, size);
  const std::uint8_t exit_code = in.byte() % 3;
  const std::string output(in.rest());
  const auto scan = read_raw_scan(output);

  const auto& statuses = tweaks();
  pc().script({{"powershell.exe", is_inventory_script, {fuzz::printed(output, exit_code)}}});
  const ScanReport report = build_diagnostics(pc(), statuses, {});
  require(pc().answered()[0].answered.size() == 1, "the inventory script runs once per check-up");

  // The exit code is not looked at.
  require(report.model == (scan ? scan->model : std::string()), "the report's model is the scan's");
  require(report.score == scan_score(report.findings), "the score sums up the findings");
  require(report.score >= 5 && report.score <= 100, "the score lies between 5 and 100");
  for (std::size_t i = 1; i < report.findings.size(); ++i) {
    require(!severity_order(report.findings[i].severity, report.findings[i - 1].severity), "findings are sorted by severity");
  }
  for (const Finding& f : report.findings) {
    require(!f.id.empty() && !f.title.empty(), "a finding has an id and a title");
    if (f.fix) require(!f.fix->target.empty() && !f.fix->label.empty(), "a fix has a target and a caption");
  }
  const std::string written = dump_compact(to_json(report));
  const auto again = parse_strict(written);
  require(again && dump_compact(*again) == written, "the report reads back as written");
  return 0;
}
