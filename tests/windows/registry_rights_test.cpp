// The registry writer on the real Windows calls, under Wine, against a key whose access list
// grants its writers only what setting a value needs, as the system's own keys under the machine
// root grant administrators (owned by TrustedInstaller, no full control).

#include <gtest/gtest.h>

#include <string>

#include "lib/registry_writer.hpp"
#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_text.hpp"

namespace quorvel {
// Before windows.h, which makes the root's name a macro.
constexpr auto kUserRoot = RegistryHive::HKEY_CURRENT_USER;
}  // namespace quorvel

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <sddl.h>

namespace quorvel {
namespace {

// Gives the key the access list `sddl` describes; false when the system refuses.
bool set_access_list(HKEY root, const std::wstring& path, const wchar_t* sddl) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  bool set = false;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    set = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    LocalFree(descriptor);
  }
  RegCloseKey(key);
  return set;
}

TEST(RegistryRights, AValueIsSetWhereOnlySettingValuesIsGranted) {
  const std::wstring parent = L"Software\\QuorvelDireitos-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring path = parent + L"\\Trancada";
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(created);
  // Everyone may read the key and set its values (KEY_READ | KEY_SET_VALUE), nothing more.
  ASSERT_TRUE(set_access_list(HKEY_CURRENT_USER, path, L"D:P(A;;0x2001B;;;WD)"));

  HKEY full = nullptr;
  const LSTATUS full_open = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &full);
  if (full_open == ERROR_SUCCESS) RegCloseKey(full);
  const bool enforced = full_open == ERROR_ACCESS_DENIED;

  platform::win32::Win32Machine machine;
  const std::string key = platform::win32::narrow(path);
  const Status written = write_registry_value(machine.registry(), kUserRoot, key, "Valor", RegData::dword(7));
  const Status deleted_missing = write_registry_value(machine.registry(), kUserRoot, key, "Falta", std::nullopt);
  const auto read = read_registry_value(machine.registry(), kUserRoot, key, "Valor");

  // Put full control back so that the key can go.
  EXPECT_TRUE(set_access_list(HKEY_CURRENT_USER, path, L"D:P(A;;KA;;;WD)"));
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, parent.c_str()), ERROR_SUCCESS);

  if (!enforced) GTEST_SKIP() << "this system opens the key with full control despite its access list";
  EXPECT_TRUE(written) << written.error().text;
  EXPECT_TRUE(deleted_missing) << deleted_missing.error().text;
  EXPECT_EQ(read, RegData::dword(7));
}

}  // namespace
}  // namespace quorvel
