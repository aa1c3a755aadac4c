
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

TEST(Win32Text, PathsCrossTheBoundaryAsUtf16AndComeBackUnchanged) {
  struct Row {
    const char* name;
    std::string utf8;
    std::wstring utf16;
  };
  const Row rows[] = {
      {"a user folder with an accent", "C:\\Users\\José\\AppData", L"C:\\Users\\Jos\u00e9\\AppData"},
      {"a character outside the basic plane", "C:\\Jogos\\\xF0\x9F\x8E\xAE", L"C:\\Jogos\\\U0001F3AE"},
      {"forward slashes become separators", "C:/Jogos/x", L"C:\\Jogos\\x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(wide_path(row.utf8), row.utf16);
  }
  EXPECT_EQ(narrow(L"C:\\Users\\Jos\u00e9"), "C:\\Users\\José");
  // A verbatim path keeps its slashes: the system takes it as it stands.
  EXPECT_EQ(wide_path("\\\\?\\C:\\a/b"), L"\\\\?\\C:\\a/b");
  // An unpaired surrogate is replaced in the lossy form and refused by the strict one.
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  EXPECT_EQ(narrow(lone), "a\xEF\xBF\xBD" "b");
  EXPECT_FALSE(narrow_strict(lone));
  const wchar_t field[4] = {L'a', L'b', L'c', L'd'};
  EXPECT_EQ(narrow_field(field, 4), "abcd");
}

TEST(Win32Text, AFolderNamedWithAccentsIsMadeListedAndReadThroughTheSeam) {
  Win32Machine machine;
  const std::string dir = *machine.env().temp_directory() + "José-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(machine.files().create_dir_all(dir + "\\Configurações"));
  ASSERT_TRUE(machine.files().write(dir + "\\Configurações\\Ação.ini", "ok", WriteMode::create_new));
  // The system itself sees the name as UTF-16.
  EXPECT_NE(GetFileAttributesW((wide(dir) + L"\\Configura\u00e7\u00f5es\\A\u00e7\u00e3o.ini").c_str()),
            INVALID_FILE_ATTRIBUTES);
  const auto listed = machine.files().list(dir + "\\Configurações");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, "Ação.ini");
  EXPECT_EQ(*machine.files().read(dir + "\\configurações\\AÇÃO.ini"), "ok");
  ASSERT_TRUE(machine.files().remove_file(dir + "\\Configurações\\Ação.ini"));
  ASSERT_TRUE(machine.files().remove_dir(dir + "\\Configurações"));
  ASSERT_TRUE(machine.files().remove_dir(dir));
}

TEST(Win32Errors, AFailureCarriesTheSystemsCodeAndItsOwnMessage) {
  const OsError error = os_error(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(error.code, 2u);
  ASSERT_FALSE(error.message.empty());
  // The user text is the message without its line break, then the code.
  const std::string text = error.text();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), " (2)");
  // A code the system has no message for still reads as a sentence with its code.
  EXPECT_EQ(os_error(0x2FFFFFFF).text(), "Erro desconhecido 805306367. (805306367)");
}

}  // namespace
}  // namespace quorvel::platform::win32
