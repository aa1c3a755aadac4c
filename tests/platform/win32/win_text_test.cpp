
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
    EXPECT_EQ(wide_path(row.utf8), L"\\\\?\\" + row.utf16);
  }
  EXPECT_EQ(narrow(L"C:\\Users\\Jos\u00e9"), "C:\\Users\\José");
  // An unpaired surrogate is replaced in the lossy form and refused by the strict one.
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  EXPECT_EQ(narrow(lone), "a\xEF\xBF\xBD" "b");
  EXPECT_FALSE(narrow_strict(lone));
  const wchar_t field[4] = {L'a', L'b', L'c', L'd'};
  EXPECT_EQ(narrow_field(field, 4), "abcd");
}

// Every path reaches the file calls verbatim, so none stops at 260 characters whether or not
// the PC allows long paths; the prefix turns off the system's own clean-up, so the path is
// made whole first, as that clean-up would have made it.
TEST(Win32Text, PathsReachTheFileCallsWholeAndVerbatim) {
  wchar_t current[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
  ASSERT_GT(length, 2u);
  std::wstring here(current, length);
  if (here.back() != L'\\') here.push_back(L'\\');
  const std::wstring drive = here.substr(0, 2);
  const std::string long_name(300, 'a');
  struct Row {
    const char* name;
    std::string path;
    std::wstring verbatim;
  };
  const Row rows[] = {
      {"a drive path", "C:\\Jogos\\x.ini", L"\\\\?\\C:\\Jogos\\x.ini"},
      {"a drive's root", "D:\\", L"\\\\?\\D:\\"},
      {"forward slashes", "C:/Jogos/Steam/x.ini", L"\\\\?\\C:\\Jogos\\Steam\\x.ini"},
      {"dot and dot-dot", "C:\\Jogos\\.\\Steam\\..\\Epic\\x.ini", L"\\\\?\\C:\\Jogos\\Epic\\x.ini"},
      {"dot-dot above the root", "C:\\..\\..\\x.ini", L"\\\\?\\C:\\x.ini"},
      {"doubled separators", "C:\\Jogos\\\\x.ini", L"\\\\?\\C:\\Jogos\\x.ini"},
      {"trailing dots and blanks of a name", "C:\\Jogos\\x. .", L"\\\\?\\C:\\Jogos\\x"},
      {"a share", "\\\\servidor\\jogos\\x.ini", L"\\\\?\\UNC\\servidor\\jogos\\x.ini"},
      {"a share with slashes and dot-dot", "//servidor/jogos/a/../x.ini", L"\\\\?\\UNC\\servidor\\jogos\\x.ini"},
      {"a relative path", "pasta\\..\\x.ini", L"\\\\?\\" + here + L"x.ini"},
      {"a path from the drive's root", "\\Jogos\\x.ini", L"\\\\?\\" + drive + L"\\Jogos\\x.ini"},
      {"already verbatim, slashes kept", "\\\\?\\C:\\a/b\\..\\c", L"\\\\?\\C:\\a/b\\..\\c"},
      {"already verbatim on a share", "\\\\?\\UNC\\servidor\\jogos\\x", L"\\\\?\\UNC\\servidor\\jogos\\x"},
      {"a device", "\\\\.\\pipe\\quorvel", L"\\\\.\\pipe\\quorvel"},
      {"longer than the old limit", "C:\\" + long_name + "\\" + long_name, L"\\\\?\\C:\\" + wide(long_name) + L"\\" + wide(long_name)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(wide_path(row.path), row.verbatim);
  }
  // The root no folder is made or removed above.
  EXPECT_EQ(verbatim_root_length(L"\\\\?\\C:\\Jogos"), 7u);
  EXPECT_EQ(verbatim_root_length(L"\\\\?\\UNC\\servidor\\jogos\\x"), 23u);
  EXPECT_EQ(verbatim_root_length(L"\\\\?\\UNC\\servidor\\jogos"), 22u);
  EXPECT_EQ(verbatim_root_length(L"C:\\Jogos"), 0u);
  // A program started keeps its path as given.
  EXPECT_EQ(wide_program_path("C:/Jogos/jogo.exe"), L"C:\\Jogos\\jogo.exe");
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
