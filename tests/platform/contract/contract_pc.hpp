#pragma once

// What every backend of the platform seam promises, written once against platform::Machine and
// run on each: the simulated PC (Linux) and the real Windows calls (under Wine). A backend's test
// program defines make_contract_pc(); the cases here must pass on both, so the simulated PC and
// Windows can't drift apart.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/machine.hpp"

namespace quorvel::testing {

class ContractPc {
 public:
  virtual ~ContractPc() = default;

  virtual platform::Machine& machine() = 0;

  // An empty folder of the running test's own (a Windows path without a trailing separator),
  // removed or forgotten when the test ends.
  virtual std::string scratch_dir() = 0;

  // A registry key path under the current user's root for the running test alone; it does not
  // exist yet.
  virtual std::string scratch_key() = 0;

  // A program that writes each of its arguments on a line of its own (with "\r\n" on Windows
  // and "\n" elsewhere: the contract compares lines), writes "err" to standard error and ends with
  // `exit_code`.
  virtual platform::Command echo_command(const std::vector<std::string>& args, std::uint32_t exit_code) = 0;

  // A program that runs until it is ended, writing nothing. `children` of its own like it are
  // started first, so that ending a program and its children can be checked.
  virtual platform::Command endless_command(int children = 0) = 0;

  // Whether the file system refuses to write or delete a read-only file. Windows does; Wine run
  // by root does not (it keeps the flag as a Unix permission, which root passes).
  virtual bool honours_read_only() { return true; }

  // Whether the performance counters are the full PDH: rate counters, wildcard instances, the
  // array call, PDH_CSTATUS_NO_OBJECT for an unknown object. Wine's PDH knows two counters that
  // always read 0, answers PDH_CSTATUS_NO_COUNTER for every unknown name and lacks
  // PdhGetFormattedCounterArrayW (calling it ends the program).
  virtual bool full_performance_counters() { return true; }

  // Whether Direct3D 12 makes a device on an adapter. Wine's needs Vulkan: without it,
  // D3D12CreateDevice ends the program.
  virtual bool has_direct3d12() { return true; }

  // Whether gdi32 has D3DKMTQueryAdapterInfo (Wine 8's lacks it).
  virtual bool has_kmt_adapter_queries() { return true; }

  // Whether the sticky, filter and toggle keys can be set. Wine reads them as 0 and refuses
  // every change with ERROR_INVALID_SPI_VALUE.
  virtual bool accessibility_keys_settable() { return true; }

  // Whether the system does to another process all the seam says: efficiency mode, a trim
  // refused without its right, and the refusals for ending or suspending one that has ended
  // (ERROR_ACCESS_DENIED, STATUS_PROCESS_IS_TERMINATING). Windows does; Wine 8 answers
  // ERROR_INVALID_FUNCTION for efficiency mode, success for a trim without the right and
  // success for an ended process.
  virtual bool keeps_process_state() { return true; }

  // A program of this machine that exists and runs long enough to be found and handled (a
  // process of its own, not this test program): started by the backend's own means, ended when
  // the test ends. Answers its process id.
  virtual std::uint32_t start_background_process() = 0;

  // The network, where Wine is not Windows.
  // Whether bind() refuses an address that is not this PC's with WSAEADDRNOTAVAIL (Wine binds
  // any address).
  virtual bool refuses_foreign_address() { return true; }
  // Whether a receive after a datagram the peer's port refused answers WSAECONNRESET (Wine
  // answers WSAECONNREFUSED, and only from the second receive).
  virtual bool reports_refused_datagrams() { return true; }
  // Whether the best route to 127.0.0.1 is the loopback adapter's (Wine answers the interface of
  // the default route).
  virtual bool routes_loopback_by_loopback_adapter() { return true; }
  // Whether this PC may send an ICMP echo. Windows lets every user; Wine needs a raw socket
  // (root) or a ping socket the host allows, and answers ERROR_ACCESS_DENIED without them.
  virtual bool sends_icmp_echo() { return true; }
  // The GUID of a wireless interface that takes settings, or none. Wine's WLAN API opens a client
  // that lists no interfaces (its WlanSetInterface is a stub that ends the calling process).
  virtual std::optional<std::string> wireless_interface() { return std::nullopt; }
};

[[nodiscard]] std::unique_ptr<ContractPc> make_contract_pc();

// The lines a program wrote, its line ends ("\r\n" or "\n") taken off.
[[nodiscard]] std::vector<std::string> output_lines(const std::string& text);

class Contract : public ::testing::Test {
 protected:
  std::unique_ptr<ContractPc> pc_ = make_contract_pc();
  platform::Machine& machine_ = pc_->machine();
};

}  // namespace quorvel::testing
