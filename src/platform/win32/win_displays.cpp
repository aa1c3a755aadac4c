// Displays, their modes and the desktop's input settings through user32.

#include <memory>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

// The four fields a DisplayMode carries. Other dmFields bits are masked off both when a mode is
// read and when one is set.
constexpr DWORD kModeFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;

// Each of these structures tells the system its own size, so a packing option that changed one
// stops the build here.
static_assert(sizeof(STICKYKEYS) == 8 && sizeof(FILTERKEYS) == 24 && sizeof(TOGGLEKEYS) == 8);

// Shared by current_settings and enum_settings, which differ only in the index. A device Windows
// does not know and an index past the last mode both end as nullopt.
std::optional<DisplayMode> settings(std::string_view device, DWORD mode_index) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsW(wide(device).c_str(), mode_index, &mode)) return std::nullopt;
  // A value counts only if its bit is set in the masked fields.
  return DisplayMode{mode.dmFields & kModeFields, mode.dmBitsPerPel, mode.dmPelsWidth, mode.dmPelsHeight,
                     mode.dmDisplayFrequency};
}

// SystemParametersInfoW; its failure is the thread's last error.
OsStatus spi(UINT action, UINT ui_param, void* pv_param, UINT win_ini) {
  if (!SystemParametersInfoW(action, ui_param, pv_param, win_ini)) return fail_last();
  return {};
}

class WinDisplays final : public Displays {
 public:
  // Callers count index up from 0 until nullopt. Without a parent the call lists display adapters;
  // with an adapter's name as parent it lists that adapter's monitors.
  std::optional<DisplayDevice> enum_display_device(std::optional<std::string_view> parent, std::uint32_t index,
                                                   std::uint32_t flags) override {
    const std::wstring parent_name = parent ? wide(*parent) : std::wstring();
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    // An absent parent must go as a null pointer, not as an empty name: null is what asks for the
    // adapters.
    if (!EnumDisplayDevicesW(parent ? parent_name.c_str() : nullptr, index, &device, flags)) return std::nullopt;
    return DisplayDevice{narrow_field(device.DeviceName, std::size(device.DeviceName)),
                         narrow_field(device.DeviceString, std::size(device.DeviceString)), device.StateFlags,
                         narrow_field(device.DeviceID, std::size(device.DeviceID))};
  }

  std::optional<DisplayMode> current_settings(std::string_view device) override {
    return settings(device, ENUM_CURRENT_SETTINGS);
  }

  // Start at 0 and count up: index 0 makes Windows refresh the mode list it keeps for the later
  // ones. ENUM_CURRENT_SETTINGS is the top DWORD value, so 0xFFFFFFFF here answers the current
  // mode, not a listed one.
  std::optional<DisplayMode> enum_settings(std::string_view device, std::uint32_t mode_index) override {
    return settings(device, mode_index);
  }

  // Lays the caller's fields over the current mode. At 1920x1080, 32 bits and 60 Hz, a mode naming
  // only 144 Hz asks for 1920x1080, 32 bits, 144 Hz.
  std::int32_t change_display_settings_ex(std::string_view device, const DisplayMode& mode,
                                          std::uint32_t flags) override {
    const std::wstring name = wide(device);
    DEVMODEW wanted{};
    wanted.dmSize = sizeof wanted;
    // The fields not named keep their current values, named here from the current mode: left to
    // the system, a mode naming only its refresh rate is refused by some (Wine answers
    // DISP_CHANGE_BADMODE for it).
    DEVMODEW current{};
    current.dmSize = sizeof current;
    // All four or none: if the current mode cannot be read or lacks one of them, only the fields
    // the caller named are sent.
    if (EnumDisplaySettingsW(name.c_str(), ENUM_CURRENT_SETTINGS, &current) &&
        (current.dmFields & kModeFields) == kModeFields) {
      wanted.dmFields = kModeFields;
      wanted.dmBitsPerPel = current.dmBitsPerPel;
      wanted.dmPelsWidth = current.dmPelsWidth;
      wanted.dmPelsHeight = current.dmPelsHeight;
      wanted.dmDisplayFrequency = current.dmDisplayFrequency;
    }
    // Added to the bits above, not assigned, or the values copied from the current mode would be
    // ignored.
    wanted.dmFields |= mode.fields & kModeFields;
    if (mode.fields & DM_BITSPERPEL) wanted.dmBitsPerPel = mode.bits_per_pel;
    if (mode.fields & DM_PELSWIDTH) wanted.dmPelsWidth = mode.pels_width;
    if (mode.fields & DM_PELSHEIGHT) wanted.dmPelsHeight = mode.pels_height;
    if (mode.fields & DM_DISPLAYFREQUENCY) wanted.dmDisplayFrequency = mode.display_frequency;
    // The answer is a DISP_CHANGE_ code, where 0 is success and failures are negative; it is not a
    // last-error code.
    return ChangeDisplaySettingsExW(name.c_str(), &wanted, nullptr, flags, nullptr);
  }

  OsResult<MouseParams> get_mouse() override {
    int params[3] = {};
    if (auto done = spi(SPI_GETMOUSE, 0, params, 0); !done) return os_fail(done.error());
    return MouseParams{params[0], params[1], params[2]};
  }

  // win_ini takes the SPIF_ flags: with 0 the change is neither written to the user's profile nor
  // announced to other windows. The other setters pass it on the same way.
  OsStatus set_mouse(const MouseParams& params, std::uint32_t win_ini) override {
    int values[3] = {params[0], params[1], params[2]};
    return spi(SPI_SETMOUSE, 0, values, win_ini);
  }

  OsResult<std::uint32_t> get_sticky_keys() override {
    // The size goes in twice, in the structure and as the call's parameter; the get and set calls
    // for all three key settings do this.
    STICKYKEYS keys{sizeof keys, 0};
    if (auto done = spi(SPI_GETSTICKYKEYS, sizeof keys, &keys, 0); !done) return os_fail(done.error());
    return keys.dwFlags;
  }

  // Replaces the whole flags word. To change one bit, start from what get_sticky_keys answers, or
  // the user's other choices are lost.
  OsStatus set_sticky_keys(std::uint32_t flags, std::uint32_t win_ini) override {
    STICKYKEYS keys{sizeof keys, flags};
    return spi(SPI_SETSTICKYKEYS, sizeof keys, &keys, win_ini);
  }

  OsResult<FilterKeys> get_filter_keys() override {
    FILTERKEYS keys{};
    keys.cbSize = sizeof keys;
    if (auto done = spi(SPI_GETFILTERKEYS, sizeof keys, &keys, 0); !done) return os_fail(done.error());
    return FilterKeys{keys.dwFlags, keys.iWaitMSec, keys.iDelayMSec, keys.iRepeatMSec, keys.iBounceMSec};
  }

  OsStatus set_filter_keys(const FilterKeys& given, std::uint32_t win_ini) override {
    // Positional, so the order must stay that of FILTERKEYS. All five values are overwritten, not
    // just those that differ.
    FILTERKEYS keys{sizeof keys, given.flags, given.wait_msec, given.delay_msec, given.repeat_msec, given.bounce_msec};
    return spi(SPI_SETFILTERKEYS, sizeof keys, &keys, win_ini);
  }

  OsResult<std::uint32_t> get_toggle_keys() override {
    TOGGLEKEYS keys{sizeof keys, 0};
    if (auto done = spi(SPI_GETTOGGLEKEYS, sizeof keys, &keys, 0); !done) return os_fail(done.error());
    return keys.dwFlags;
  }

  OsStatus set_toggle_keys(std::uint32_t flags, std::uint32_t win_ini) override {
    TOGGLEKEYS keys{sizeof keys, flags};
    return spi(SPI_SETTOGGLEKEYS, sizeof keys, &keys, win_ini);
  }

  // Best effort: the result is dropped. The timeout applies to each window in turn, so three slow
  // windows at 100 ms can hold the caller for about 300 ms.
  void broadcast_setting_change(std::string_view area, std::uint32_t timeout_ms) override {
    const std::wstring text = wide(area);
    // The call returns before text goes out of scope, so the pointer stays good for the windows
    // that read it.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                        timeout_ms, nullptr);
  }
};

}  // namespace

std::unique_ptr<Displays> make_displays() { return std::make_unique<WinDisplays>(); }

}  // namespace quorvel::platform::win32
