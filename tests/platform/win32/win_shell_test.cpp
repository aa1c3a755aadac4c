#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_launch.hpp"
#include "platform/win32/win_text.hpp"
#include "win_test_support.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <shellapi.h>

namespace quorvel::platform::win32 {
namespace {

using namespace std::chrono_literals;

// A finished run of contract_child.exe "echo CODE", its handle opened again with `access`.
HANDLE ended_child(std::uint32_t code, DWORD access) {
  std::wstring line = L"\"" + wide(child_program()) + L"\" echo " + std::to_wstring(code);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    return nullptr;
  }
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  HANDLE again = nullptr;
  DuplicateHandle(GetCurrentProcess(), info.hProcess, GetCurrentProcess(), &again, access, FALSE, 0);
  CloseHandle(info.hProcess);
  return again;
}

TEST(Win32Shell, AShellFailureIsTheSystemsErrorOrTheOneItsCodeStandsFor) {
  struct Row {
    const char* name;
    std::uintptr_t instance;
    std::uint32_t last_error;
    std::uint32_t code;
  };
  const Row rows[] = {
      {"the last error wins", SE_ERR_NOASSOC, ERROR_CANCELLED, ERROR_CANCELLED},
      {"file not found", SE_ERR_FNF, 0, ERROR_FILE_NOT_FOUND},
      {"path not found", SE_ERR_PNF, 0, ERROR_PATH_NOT_FOUND},
      {"access denied", SE_ERR_ACCESSDENIED, 0, ERROR_ACCESS_DENIED},
      {"out of memory", 0, 0, ERROR_NOT_ENOUGH_MEMORY},
      {"not a program", ERROR_BAD_FORMAT, 0, ERROR_BAD_EXE_FORMAT},
      {"no association", SE_ERR_NOASSOC, 0, ERROR_NO_ASSOCIATION},
      {"an incomplete association", SE_ERR_ASSOCINCOMPLETE, 0, ERROR_NO_ASSOCIATION},
      {"a DDE failure", SE_ERR_DDEBUSY, 0, ERROR_DDE_FAIL},
      {"a missing library", SE_ERR_DLLNOTFOUND, 0, ERROR_DLL_NOT_FOUND},
      {"a sharing violation", SE_ERR_SHARE, 0, ERROR_SHARING_VIOLATION},
      {"a code of no meaning", 20, 0, ERROR_GEN_FAILURE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(shell_error(row.instance, row.last_error), row.code);
  }
}

TEST(Win32Shell, TheElevationsAnswerFollowsWhatTheShellHandedBack) {
  // Declined: nothing started, and the shell's own error comes back.
  const auto declined = elevation_result(false, ERROR_CANCELLED, SE_ERR_ACCESSDENIED, nullptr);
  ASSERT_FALSE(declined);
  EXPECT_EQ(declined.error().code, static_cast<std::uint32_t>(ERROR_CANCELLED));
  EXPECT_EQ(elevation_result(false, 0, SE_ERR_FNF, nullptr).error().code, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  // Started, but no process to wait for.
  const auto no_process = elevation_result(true, 0, 42, nullptr);
  ASSERT_TRUE(no_process);
  EXPECT_EQ(*no_process, std::nullopt);
  // Started and ended: its code, or 1 when the code can't be read.
  HANDLE full = ended_child(4, PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(*elevation_result(true, 0, 42, full), std::optional<std::uint32_t>(4));
  HANDLE unreadable = ended_child(4, SYNCHRONIZE);
  ASSERT_NE(unreadable, nullptr);
  EXPECT_EQ(*elevation_result(true, 0, 42, unreadable), std::optional<std::uint32_t>(1));
}

TEST(Win32Shell, RunAsAdministratorWaitsForTheProgramAndAnswersItsCode) {
  // Wine asks no one: the program just runs, so a declined prompt (ERROR_CANCELLED) can only
  // be shown on Windows.
  Win32Machine machine;
  const auto ran = machine.shell().run_as_admin(child_program(), "echo 7 \"com espaço\" José");
  ASSERT_TRUE(ran) << ran.error().text();
  EXPECT_EQ(*ran, std::optional<std::uint32_t>(7));
  // Nothing to start: the shell's own error (Windows says ERROR_FILE_NOT_FOUND, Wine
  // ERROR_INVALID_WINDOW_HANDLE from the message it could not show).
  const auto missing = machine.shell().run_as_admin(child_program() + ".falta.exe", "");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().code, 0u);
  EXPECT_FALSE(missing.error().message.empty());
}

TEST(Win32Shell, OpeningAFileThatDoesNotExistFailsWithTheSystemsError) {
  Win32Machine machine;
  const auto opened = machine.shell().open(*machine.env().temp_directory() + "quorvel-falta\\nada.txt");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(is_missing(opened.error())) << opened.error().text();
}

TEST(Win32Shell, AdministratorRightsAreThoseOfThisProcesssToken) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
  CloseHandle(token);
  Win32Machine machine;
  EXPECT_EQ(machine.shell().is_admin(), elevation.TokenIsElevated != 0);
}

TEST(Win32Shell, ARestrictedSearchNoLongerLoadsALibraryPlantedBesideTheProgram) {
  // quorvel_planted.dll lies beside this test program, where Windows looks first by default.
  HMODULE planted = LoadLibraryW(L"quorvel_planted.dll");
  ASSERT_NE(planted, nullptr) << "the planted library is not beside the test program";
  FreeLibrary(planted);
  Win32Machine machine;
  ASSERT_TRUE(machine.shell().restrict_library_loading());
  EXPECT_EQ(LoadLibraryW(L"quorvel_planted.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The system's own still load.
  HMODULE system = LoadLibraryW(L"version.dll");
  EXPECT_NE(system, nullptr);
  if (system != nullptr) FreeLibrary(system);
}

// The installers' folders under the temporary folder.
std::set<std::string> installer_folders(Win32Machine& machine) {
  std::set<std::string> names;
  const auto listed = machine.files().list(*machine.env().temp_directory());
  if (!listed) return names;
  for (const DirEntry& entry : *listed) {
    if (entry.name.rfind("quorvel-update-", 0) == 0) names.insert(entry.name);
  }
  return names;
}

// The file's bytes as its owner reads them back.
std::string read_back(InstallerFile& file) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const auto got = file.read(out.size(), buffer, sizeof buffer);
    EXPECT_TRUE(got);
    if (!got || *got == 0) return out;
    out.append(buffer, *got);
  }
}

TEST(Win32Shell, AnInstallerIsWrittenToANewFolderOfItsOwnAndStartedFromThere) {
  Win32Machine machine;
  const std::string temp = *machine.env().temp_directory();
  const auto bytes = machine.files().read(child_program());
  ASSERT_TRUE(bytes) << bytes.error().text();
  const std::string marker = temp + "quorvel-instalou " + std::to_string(GetCurrentProcessId()) + ".txt";
  (void)machine.files().remove_file(marker);
  const std::set<std::string> before = installer_folders(machine);

  auto file = machine.shell().create_installer_file();
  ASSERT_TRUE(file) << file.error().text();
  // Written in pieces, as a download arrives, and read back whole.
  for (std::size_t at = 0; at < bytes->size(); at += 100'000) {
    ASSERT_TRUE((*file)->append(std::string_view(*bytes).substr(at, 100'000)));
  }
  EXPECT_EQ(read_back(**file), *bytes);
  std::set<std::string> made;
  for (const std::string& name : installer_folders(machine)) {
    if (!before.contains(name)) made.insert(name);
  }
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made.begin()->size(), std::string("quorvel-update-").size() + 16);
  const std::string program = temp + *made.begin() + "\\quorvel-setup.exe";
  // Nobody else writes to it while it is held.
  const HANDLE other = CreateFileW(wide(program).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);

  // Sealed: the same file, now held for reading only, and still nobody else's to write.
  const auto written_to = (*file)->identity();
  ASSERT_TRUE(written_to) << written_to.error().text();
  ASSERT_TRUE((*file)->seal());
  EXPECT_EQ((*file)->identity().value_or(FileIdentity{}), *written_to);
  EXPECT_FALSE((*file)->append("x"));
  const HANDLE late = CreateFileW(wide(program).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(late, INVALID_HANDLE_VALUE);
  if (late != INVALID_HANDLE_VALUE) CloseHandle(late);

  ASSERT_TRUE((*file)->start("mark \"" + marker + "\""));
  file->reset();  // started: the file stays for the installer
  // It is not waited for: the mark shows that it ran, with the parameters given.
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!machine.files().metadata(marker) && std::chrono::steady_clock::now() < give_up) Sleep(20);
  EXPECT_TRUE(machine.files().metadata(marker)) << "the installer did not run";
  EXPECT_EQ(*machine.files().read(program), *bytes);

  // The installer ends at once; its file goes once it has.
  while (!machine.files().remove_file(program) && std::chrono::steady_clock::now() < give_up) Sleep(20);
  EXPECT_TRUE(machine.files().remove_dir(temp + *made.begin()));
  (void)machine.files().remove_file(marker);
}

TEST(Win32Shell, AnInstallerThatIsDroppedOrCannotStartLeavesNothingBehind) {
  Win32Machine machine;
  const std::set<std::string> before = installer_folders(machine);
  {
    auto dropped = machine.shell().create_installer_file();
    ASSERT_TRUE(dropped);
    ASSERT_TRUE((*dropped)->append("um download que não terminou"));
  }
  EXPECT_EQ(installer_folders(machine), before);
  {
    auto file = machine.shell().create_installer_file();
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->append("isto não é um programa"));
    EXPECT_EQ((*file)->start("").error().code, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED)) << "not sealed yet";
    ASSERT_TRUE((*file)->seal());
    const auto started = (*file)->start("");
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().code, 0u);
    EXPECT_FALSE(started.error().message.empty());
    // Nothing more goes into a file that was handed to the system.
    EXPECT_FALSE((*file)->append("x"));
  }
  EXPECT_EQ(installer_folders(machine), before);
}

// Wine answers for itself through ntdll; Windows has no such function.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The installer's folder while its file is held: nobody renames or replaces it (Wine keeps share
// modes as Windows does), and its access list lets no one of the user add a library beside the
// installer. Wine keeps a file's access list only as Unix mode bits, and a process run by root
// passes them: that the planting itself is refused only a real PC shows.
TEST(Win32Shell, TheInstallersFolderIsHeldAndTakesNoLibrary_PlantingRefusedOnlyOnARealPc) {
  Win32Machine machine;
  const std::string temp = *machine.env().temp_directory();
  const std::set<std::string> before = installer_folders(machine);
  auto file = machine.shell().create_installer_file();
  ASSERT_TRUE(file) << file.error().text();
  ASSERT_TRUE((*file)->append("MZ"));
  std::string name;
  for (const std::string& found : installer_folders(machine)) {
    if (!before.contains(found)) name = found;
  }
  ASSERT_FALSE(name.empty());
  const std::wstring folder = wide(temp + name);

  // Renamed away, to put a folder of the same name with other contents in its place: refused.
  EXPECT_FALSE(MoveFileExW(folder.c_str(), (folder + L"-trocada").c_str(), 0));
  EXPECT_EQ(GetFileAttributesW((folder + L"-trocada").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE((*file)->seal());
  EXPECT_FALSE(MoveFileExW(folder.c_str(), (folder + L"-trocada").c_str(), 0)) << "sealed, it is still held";
  EXPECT_FALSE(RemoveDirectoryW(folder.c_str()));

  if (under_wine()) {
    file->reset();
    EXPECT_EQ(installer_folders(machine), before);
    GTEST_SKIP() << "Wine keeps no access list: the planting refused is for a real Windows PC";
  }
  // A library the installer would load from its own folder.
  const HANDLE planted = CreateFileW((folder + L"\\version.dll").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(planted, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  if (planted != INVALID_HANDLE_VALUE) {
    CloseHandle(planted);
    DeleteFileW((folder + L"\\version.dll").c_str());
  }
  file->reset();
  EXPECT_EQ(installer_folders(machine), before);
}

}  // namespace
}  // namespace quorvel::platform::win32
