// Delivery Optimization's download mode as PowerShell prints it, on the default PC: any output
// (and exit code) gives none or the printed text trimmed, 1 to 29 bytes of valid UTF-8.

#include <string>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "fuzz_input.hpp"
#include "net/net_status.hpp"
#include "scripted_pc.hpp"

namespace {

quorvel::fuzz::ScriptedPc& pc() {
  static quorvel::fuzz::ScriptedPc machine;
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput in(data, size);
  const std::uint32_t exit_code = in.byte() % 2;
  const std::string out(in.rest());
  pc().script({{"powershell.exe", {}, {fuzz::printed(out, exit_code)}}});
  const auto mode = read_delivery_mode(pc());
  require(pc().answered()[0].answered.size() == 1, "PowerShell runs once");
  const std::string printed(trim(utf8_lossy(out)));
  if (printed.empty() || printed.size() > 29) {
    require(!mode, "nothing, or an error message, gives no mode");
  } else {
    require(mode && *mode == printed, "the mode is the printed text, trimmed");
    require(utf8_lossy(*mode) == *mode, "the mode is valid UTF-8");
  }
  return 0;
}
