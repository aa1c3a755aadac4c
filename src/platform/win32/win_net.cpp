// Not built yet on Windows: every call answers ERROR_CALL_NOT_IMPLEMENTED.

#include <memory>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

class WinNet final : public Net {
 public:
  OsResult<std::vector<AdapterAddresses>> ipv4_adapters() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<std::uint32_t> best_interface(const Ipv4&) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<std::vector<IpAddress>> resolve(std::string_view, std::uint16_t) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<std::unique_ptr<IcmpHandle>> open_icmp() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<std::unique_ptr<UdpSocket>> open_udp() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<std::unique_ptr<WlanClient>> open_wlan(std::uint32_t) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
};

}  // namespace

std::unique_ptr<Net> make_net() { return std::make_unique<WinNet>(); }

}  // namespace quorvel::platform::win32
