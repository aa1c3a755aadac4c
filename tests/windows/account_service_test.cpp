// The local account service on Windows: its data folder under a user folder whose name the ANSI
// code page may lack, its listening socket, and the owner-only access lists of its secrets.

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <aclapi.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "account_service.hpp"
#include "platform/win32/win_test_support.hpp"
#include "service_os.hpp"

namespace quorvel::account {
namespace {

namespace fs = std::filesystem;

fs::path fresh_folder(const std::wstring& name) {
  const fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  return dir;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

BOOL option(SOCKET sock, int name) {
  BOOL on = FALSE;
  int length = sizeof on;
  EXPECT_EQ(getsockopt(sock, SOL_SOCKET, name, reinterpret_cast<char*>(&on), &length), 0) << WSAGetLastError();
  return on;
}

// SQLite takes UTF-8 file names: a folder named "José" (or "データ") must hold the database that
// the service reopens, not one under a mangled name.
TEST(AccountServiceWindows, KeepsItsDataUnderAUserFolderOfAnyName) {
  const fs::path root = fresh_folder(L"quorvel-account-Jos\u00e9-\u30c7\u30fc\u30bf");
  const fs::path dir = root / L"quorvel-account";
  Options options;
  options.data_dir = dir;
  std::string secret;
  {
    AccountService service(options);
    EXPECT_EQ(service.data().dir, fs::absolute(dir));
    EXPECT_TRUE(fs::is_regular_file(dir / L"accounts.sqlite3"));
    secret = read_text(dir / L"signing-secret");
    EXPECT_EQ(secret.size(), 65u);
  }
  {
    // Started again: the same secret and the same database, nothing made anew.
    AccountService again(options);
    EXPECT_EQ(read_text(dir / L"signing-secret"), secret);
    EXPECT_EQ(again.data().signing_secret.size(), 32u);
  }
  {
    // A build's own public key replaces the one the folder made.
    Options built = options;
    built.public_key = "sb_publishable_" + std::string(31, 'w');
    AccountService with_key(built);
    EXPECT_EQ(with_key.data().public_key, built.public_key);
    EXPECT_EQ(read_text(dir / L"public-key"), built.public_key + "\n");
  }
  for (const auto& entry : fs::directory_iterator(root)) {
    EXPECT_EQ(entry.path().filename(), fs::path(L"quorvel-account")) << os::path_text(entry.path());
  }
  fs::remove_all(root);
}

// With SO_REUSEADDR another program could bind the service's port and receive its requests
// (passwords among them); SO_EXCLUSIVEADDRUSE keeps the port to the service alone, and a second
// service on the same port is refused.
TEST(AccountServiceWindows, ThePortIsTheServicesAlone) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  const SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(sock, INVALID_SOCKET);
  os::exclusive_port(sock);
  EXPECT_TRUE(option(sock, SO_EXCLUSIVEADDRUSE));
  EXPECT_FALSE(option(sock, SO_REUSEADDR));
  closesocket(sock);
  WSACleanup();

  const fs::path root = fresh_folder(L"quorvel-account-port");
  {
    Options first_options;
    first_options.data_dir = root / L"first";
    AccountService first(first_options);
    Options second_options;
    second_options.data_dir = root / L"second";
    second_options.port = first.port();
    try {
      AccountService second(second_options);
      ADD_FAILURE() << "a second service listened on " << first.port();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "the account service cannot listen on 127.0.0.1:" + std::to_string(first.port()));
    }
  }
  fs::remove_all(root);
}

// The signing secret is its user's alone: a protected access list with one entry, the current
// user's, and nothing inherited from the folders above.
TEST(AccountServiceWindows, TheSecretIsReadableByItsUserAlone) {
  const fs::path root = fresh_folder(L"quorvel-account-acl");
  const fs::path dir = root / L"data";
  os::make_private_folder(dir);
  ASSERT_TRUE(os::create_private_file(dir / L"signing-secret", "secret\n"));
  EXPECT_FALSE(os::create_private_file(dir / L"signing-secret", "other\n"));
  os::append_private_file(dir / L"outbox.jsonl", "{\"a\":1}\n");
  os::append_private_file(dir / L"outbox.jsonl", "{\"b\":2}\n");
  EXPECT_EQ(read_text(dir / L"signing-secret"), "secret\n");
  EXPECT_EQ(read_text(dir / L"outbox.jsonl"), "{\"a\":1}\n{\"b\":2}\n");

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
  CloseHandle(token);
  PSID me = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;

  for (const fs::path& path : {dir, dir / L"signing-secret", dir / L"outbox.jsonl"}) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &descriptor),
              ERROR_SUCCESS);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    ASSERT_NE(dacl, nullptr);
    if (platform::win32::under_wine() && (control & SE_DACL_PROTECTED) == 0) {
      LocalFree(descriptor);
      GTEST_SKIP() << "Wine keeps a file's access list only as Unix mode bits";
    }
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << os::path_text(path);
    ASSERT_EQ(dacl->AceCount, 1) << os::path_text(path);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), me)) << os::path_text(path);
    LocalFree(descriptor);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace quorvel::account
