// Not built yet on Windows: every call answers ERROR_CALL_NOT_IMPLEMENTED.

#include <memory>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

class WinDisplays final : public Displays {
 public:
  std::optional<DisplayDevice> enum_display_device(std::optional<std::string_view>, std::uint32_t, std::uint32_t) override {
    return std::nullopt;
  }
  std::optional<DisplayMode> current_settings(std::string_view) override { return std::nullopt; }
  std::optional<DisplayMode> enum_settings(std::string_view, std::uint32_t) override { return std::nullopt; }
  std::int32_t change_display_settings_ex(std::string_view, const DisplayMode&, std::uint32_t) override {
    return DISP_CHANGE_FAILED;
  }
  OsResult<MouseParams> get_mouse() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsStatus set_mouse(const MouseParams&, std::uint32_t) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<std::uint32_t> get_sticky_keys() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsStatus set_sticky_keys(std::uint32_t, std::uint32_t) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<FilterKeys> get_filter_keys() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsStatus set_filter_keys(const FilterKeys&, std::uint32_t) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<std::uint32_t> get_toggle_keys() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsStatus set_toggle_keys(std::uint32_t, std::uint32_t) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  void broadcast_setting_change(std::string_view, std::uint32_t) override {}
};

}  // namespace

std::unique_ptr<Displays> make_displays() { return std::make_unique<WinDisplays>(); }

}  // namespace quorvel::platform::win32
