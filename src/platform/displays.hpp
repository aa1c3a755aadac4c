#pragma once

// Displays attached to the desktop, their modes and refresh-rate changes, and the desktop's
// input settings (mouse, accessibility keys) with the broadcast that tells windows a setting
// changed: the user32 calls. Texts come back as UTF-8, decoded from the system's UTF-16 up to
// the first NUL with unpaired surrogates replaced by U+FFFD. All calls are safe from several
// threads.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace quorvel::platform {

namespace disp {
// DISPLAY_DEVICEW StateFlags.
inline constexpr std::uint32_t DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x1;
inline constexpr std::uint32_t DISPLAY_DEVICE_MULTI_DRIVER = 0x2;
inline constexpr std::uint32_t DISPLAY_DEVICE_PRIMARY_DEVICE = 0x4;
inline constexpr std::uint32_t DISPLAY_DEVICE_ACTIVE = 0x1;  // on a monitor device
// EnumDisplayDevicesW dwFlags: DeviceID becomes the device interface name
// ("\\?\DISPLAY#GSM5BBF#5&1a2b3c4d&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"),
// whose second and third "#" pieces name the monitor's key under Enum\DISPLAY.
inline constexpr std::uint32_t EDD_GET_DEVICE_INTERFACE_NAME = 0x1;
// DEVMODEW dmFields.
inline constexpr std::uint32_t DM_BITSPERPEL = 0x40000;
inline constexpr std::uint32_t DM_PELSWIDTH = 0x80000;
inline constexpr std::uint32_t DM_PELSHEIGHT = 0x100000;
inline constexpr std::uint32_t DM_DISPLAYFREQUENCY = 0x400000;
// ChangeDisplaySettingsExW flags.
inline constexpr std::uint32_t CDS_UPDATEREGISTRY = 0x1;
inline constexpr std::uint32_t CDS_TEST = 0x2;
// ChangeDisplaySettingsExW results.
inline constexpr std::int32_t DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr std::int32_t DISP_CHANGE_RESTART = 1;
inline constexpr std::int32_t DISP_CHANGE_FAILED = -1;
inline constexpr std::int32_t DISP_CHANGE_BADMODE = -2;
inline constexpr std::int32_t DISP_CHANGE_NOTUPDATED = -3;
inline constexpr std::int32_t DISP_CHANGE_BADFLAGS = -4;
inline constexpr std::int32_t DISP_CHANGE_BADPARAM = -5;
}  // namespace disp

namespace spi {
// SystemParametersInfoW fWinIni flags: write the user's profile, then tell every window.
inline constexpr std::uint32_t SPIF_UPDATEINIFILE = 0x1;
inline constexpr std::uint32_t SPIF_SENDCHANGE = 0x2;
// The hot-key-active bit of the three accessibility flag words (SKF_HOTKEYACTIVE,
// FKF_HOTKEYACTIVE, TKF_HOTKEYACTIVE): the keyboard shortcut that turns the feature on.
inline constexpr std::uint32_t HOTKEYACTIVE = 0x4;
}  // namespace spi

// SPI_GETMOUSE / SPI_SETMOUSE: the two acceleration thresholds and the acceleration level
// (0 means no acceleration: "Enhance pointer precision" off).
using MouseParams = std::array<std::int32_t, 3>;

// FILTERKEYS (cbSize 24), as far as its fields go; STICKYKEYS and TOGGLEKEYS (cbSize 8) carry
// only their flag word.
struct FilterKeys {
  std::uint32_t flags = 0;
  std::uint32_t wait_msec = 0;
  std::uint32_t delay_msec = 0;
  std::uint32_t repeat_msec = 0;
  std::uint32_t bounce_msec = 0;

  bool operator==(const FilterKeys&) const = default;
};

// What EnumDisplayDevicesW fills into a DISPLAY_DEVICEW.
struct DisplayDevice {
  std::string device_name;    // DeviceName (at most 32 UTF-16 units): "\\.\DISPLAY1", or "\\.\DISPLAY1\Monitor0"
  std::string device_string;  // DeviceString (at most 128 units): the adapter's or the monitor's description
  std::uint32_t state_flags = 0;
  std::string device_id;      // DeviceID (at most 128 units)
};

// The fields of a DEVMODEW that the program reads or sets.
struct DisplayMode {
  std::uint32_t fields = 0;  // dmFields: which of the values below are given (disp::DM_*)
  std::uint32_t bits_per_pel = 0;
  std::uint32_t pels_width = 0;
  std::uint32_t pels_height = 0;
  std::uint32_t display_frequency = 0;
};

class Displays {
 public:
  virtual ~Displays() = default;

  // EnumDisplayDevicesW(parent, index, &device, flags). With no parent: the display adapters'
  // outputs in the system's order, attached to the desktop or not. With an output's device
  // name: the monitors on that output; with disp::EDD_GET_DEVICE_INTERFACE_NAME their
  // DeviceID is the monitor's device interface name. None when there is no device at that
  // index (the enumeration's end) or the call fails.
  virtual std::optional<DisplayDevice> enum_display_device(std::optional<std::string_view> parent,
                                                           std::uint32_t index, std::uint32_t flags) = 0;

  // EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS): the mode the output runs at now.
  // None when the call fails (an unknown device, an output that is not active).
  virtual std::optional<DisplayMode> current_settings(std::string_view device) = 0;

  // EnumDisplaySettingsW(device, mode_index): the modes the output offers, one index each,
  // in the driver's order. None past the last mode or when the call fails.
  virtual std::optional<DisplayMode> enum_settings(std::string_view device, std::uint32_t mode_index) = 0;

  // ChangeDisplaySettingsExW(device, &mode, NULL, flags, NULL). Fields not named in
  // mode.fields keep their current values. Answers the call's result (disp::DISP_CHANGE_*):
  // DISP_CHANGE_BADMODE for a mode the output does not offer, DISP_CHANGE_BADPARAM for an
  // unknown device; with CDS_TEST nothing changes.
  virtual std::int32_t change_display_settings_ex(std::string_view device, const DisplayMode& mode,
                                                  std::uint32_t flags) = 0;

  // The input settings: SystemParametersInfoW with uiParam 0 for the mouse and the structure's
  // size for the accessibility keys, as their documentation asks. A getter reads the current
  // user's setting (fWinIni 0); a setter changes it with `win_ini` (spi::SPIF_*), a structure's
  // other fields written as given. A failure carries the last Windows error.

  // SPI_GETMOUSE into three ints.
  virtual OsResult<MouseParams> get_mouse() = 0;
  // SPI_SETMOUSE.
  virtual OsStatus set_mouse(const MouseParams& params, std::uint32_t win_ini) = 0;
  // SPI_GETSTICKYKEYS into a STICKYKEYS (cbSize 8): its dwFlags.
  virtual OsResult<std::uint32_t> get_sticky_keys() = 0;
  // SPI_SETSTICKYKEYS with dwFlags = `flags`.
  virtual OsStatus set_sticky_keys(std::uint32_t flags, std::uint32_t win_ini) = 0;
  // SPI_GETFILTERKEYS into a FILTERKEYS (cbSize 24, the other fields zero before the call).
  virtual OsResult<FilterKeys> get_filter_keys() = 0;
  // SPI_SETFILTERKEYS with the whole structure (its time values as given).
  virtual OsStatus set_filter_keys(const FilterKeys& keys, std::uint32_t win_ini) = 0;
  // SPI_GETTOGGLEKEYS into a TOGGLEKEYS (cbSize 8): its dwFlags.
  virtual OsResult<std::uint32_t> get_toggle_keys() = 0;
  // SPI_SETTOGGLEKEYS with dwFlags = `flags`.
  virtual OsStatus set_toggle_keys(std::uint32_t flags, std::uint32_t win_ini) = 0;

  // SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, area as a NUL-terminated UTF-16
  // text, SMTO_ABORTIFHUNG, timeout_ms, no result word): every top-level window hears that a
  // setting of that area changed. Returns once every window answered or timed out; the outcome
  // is not reported.
  virtual void broadcast_setting_change(std::string_view area, std::uint32_t timeout_ms) = 0;
};

}  // namespace quorvel::platform
