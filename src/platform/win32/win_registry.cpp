// The registry through advapi32, always in the 64-bit view.

#include <cstdint>
#include <memory>

#include "platform/win32/seam_names.hpp"
#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_registry_read.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

// These are predefined handles, which need no closing, unlike the keys opened beneath them. A hive
// that is_local_machine rejects maps to the current user's root.
HKEY root_of(RegistryHive hive) {
  return is_local_machine(hive) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Owns an open key and closes it exactly once, hence no copies. What its methods may do is bounded
// by the access the key was opened with.
class WinRegistryKey final : public RegistryKey {
 public:
  explicit WinRegistryKey(HKEY key) : key_(key) {}
  ~WinRegistryKey() override { RegCloseKey(key_); }
  WinRegistryKey(const WinRegistryKey&) = delete;
  WinRegistryKey& operator=(const WinRegistryKey&) = delete;

  OsResult<RegistryValue> query_value(std::string_view name) override {
    const std::wstring wname = wide(name);
    DWORD size = 0;
    DWORD type = 0;
    // With no data buffer the call succeeds and tells only the type and size. A missing value
    // already fails here.
    LSTATUS status = RegQueryValueExW(key_, wname.c_str(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return fail_code(static_cast<std::uint32_t>(status));
    RegistryValue value;
    // The size is just a first guess. If it was 8 and the value has since grown to 20 bytes, the
    // first read answers ERROR_MORE_DATA with 20 and the helper reads again into 20 bytes. Each
    // read also refreshes the type, so type and data come from the same call.
    status = static_cast<LSTATUS>(read_registry_data(value.data, size, [&](std::uint8_t* buffer, std::uint32_t& length) {
      // DWORD and std::uint32_t are distinct types on Windows, so the size goes through a local
      // whose address the call accepts.
      DWORD bytes = length;
      const LSTATUS read = RegQueryValueExW(key_, wname.c_str(), nullptr, &type, buffer, &bytes);
      length = bytes;
      return static_cast<std::uint32_t>(read);
    }));
    if (status != ERROR_SUCCESS) return fail_code(static_cast<std::uint32_t>(status));
    value.type = type;
    return value;
  }

  OsStatus set_value(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) override {
    // The bytes are stored as given: for string types the caller's data must already include the
    // terminating null.
    const LSTATUS status = RegSetValueExW(key_, wide(name).c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    if (status != ERROR_SUCCESS) return fail_code(static_cast<std::uint32_t>(status));
    return {};
  }

  OsStatus delete_value(std::string_view name) override {
    const LSTATUS status = RegDeleteValueW(key_, wide(name).c_str());
    if (status != ERROR_SUCCESS) return fail_code(static_cast<std::uint32_t>(status));
    return {};
  }

  OsResult<std::vector<std::string>> subkey_names() override {
    DWORD max_name = 0;
    LSTATUS status = RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, &max_name, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return fail_code(static_cast<std::uint32_t>(status));
    std::vector<std::string> names;
    // The reported maximum leaves out the terminator, so a longest name of 12 characters needs 13.
    std::wstring buffer(max_name + 1, L'\0');
    for (DWORD index = 0;; ++index) {
      // Set afresh for each call, which takes the capacity with the terminator and answers the
      // length without it.
      DWORD length = static_cast<DWORD>(buffer.size());
      status = RegEnumKeyExW(key_, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) return names;
      if (status == ERROR_MORE_DATA) {
        // A longer name was added since the size query: read this index again.
        buffer.resize(buffer.size() * 2);
        // Cancels the loop's own increment. At index 0 the unsigned value wraps around and the
        // increment brings it back to 0.
        --index;
        continue;
      }
      if (status != ERROR_SUCCESS) return fail_code(static_cast<std::uint32_t>(status));
      names.push_back(narrow(std::wstring_view(buffer.data(), length)));
    }
  }

  OsResult<std::vector<std::pair<std::string, RegistryValue>>> values() override {
    DWORD max_name = 0;
    DWORD max_data = 0;
    LSTATUS status = RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &max_name,
                                      &max_data, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return fail_code(static_cast<std::uint32_t>(status));
    std::vector<std::pair<std::string, RegistryValue>> out;
    std::wstring name(max_name + 1, L'\0');
    for (DWORD index = 0;; ++index) {
      DWORD name_length = 0;
      DWORD type = 0;
      RegistryValue value;
      // The largest data size serves as the hint for each value, so a second read is needed only
      // if something grew. A hint of 0 still gives a one-byte buffer.
      status = static_cast<LSTATUS>(read_registry_data(value.data, max_data, [&](std::uint8_t* buffer, std::uint32_t& length) {
        // Restored on every pass, since the previous call overwrote it and the name buffer may
        // have doubled, say from 11 to 22 characters.
        name_length = static_cast<DWORD>(name.size());
        DWORD bytes = length;
        const LSTATUS read = RegEnumValueW(key_, index, name.data(), &name_length, nullptr, &type, buffer, &bytes);
        // A name that grew since the size query makes the same answer as grown data: both get room
        // (a name is at most 16383 characters).
        if (read == ERROR_MORE_DATA && name.size() < 32768) name.resize(name.size() * 2);
        length = bytes;
        return static_cast<std::uint32_t>(read);
      }));
      // The helper hands back any status other than success or more data unchanged, so the end of
      // the list arrives here. A key without values gives an empty list.
      if (status == ERROR_NO_MORE_ITEMS) return out;
      if (status != ERROR_SUCCESS) return fail_code(static_cast<std::uint32_t>(status));
      value.type = type;
      // The length excludes the terminator; the key's default value has an empty name.
      out.emplace_back(narrow(std::wstring_view(name.data(), name_length)), std::move(value));
    }
  }

 private:
  HKEY key_;
};

class WinRegistry final : public Registry {
 public:
  OsResult<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive, std::string_view path, std::uint32_t access) override {
    HKEY key = nullptr;
    // Without the 64-bit flag, a 32-bit process would be redirected to the 32-bit view for keys
    // such as HKLM\Software. A key that doesn't exist is an error here, while create_key makes it.
    const LSTATUS status = RegOpenKeyExW(root_of(hive), wide(path).c_str(), 0, access | KEY_WOW64_64KEY, &key);
    if (status != ERROR_SUCCESS) return fail_code(static_cast<std::uint32_t>(status));
    return std::make_unique<WinRegistryKey>(key);
  }

  OsResult<std::unique_ptr<RegistryKey>> create_key(RegistryHive hive, std::string_view path,
                                                    std::uint32_t access) override {
    HKEY key = nullptr;
    // Opens the key if it exists already, and otherwise creates it with any missing parents. The
    // answer doesn't tell which happened, as the disposition pointer is null. A new key is kept
    // across restarts.
    const LSTATUS status = RegCreateKeyExW(root_of(hive), wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          access | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return fail_code(static_cast<std::uint32_t>(status));
    return std::make_unique<WinRegistryKey>(key);
  }
};

}  // namespace

std::unique_ptr<Registry> make_registry() { return std::make_unique<WinRegistry>(); }

}  // namespace quorvel::platform::win32
