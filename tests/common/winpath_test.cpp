/*
 * Checks Windows path handling done purely on text, so the rows need no real drive or share. Paths
 * are taken apart into prefix, root and name, and join and with_extension rebuild them under the
 * same rules. A part that does not exist is an empty optional, which differs from an empty string.
 */
#include <gtest/gtest.h>

#include "common/winpath.hpp"

namespace quorvel::winpath {
namespace {

struct PathRow {
  const char* path;
  bool absolute;
  std::optional<std::string_view> name;
  std::optional<std::string_view> ext;
  std::optional<std::string_view> parent_path;
};

TEST(WindowsPath, FormsOfPrefixRootAndName) {
  // Absolute needs both a prefix and a root: C:relative.txt lacks the root and \rooted lacks the
  // drive. \\server\share is a prefix as a whole and so has no name, but \\server without a share
  // is read as a rooted path named server. A final . is skipped, giving Temp as the name, while a
  // final .. is kept and has no name. The dot that opens .bashrc starts no extension.
  const PathRow rows[] = {
      {"C:\\Users\\x\\quorvel-state.json", true, "quorvel-state.json", "json", "C:\\Users\\x"},
      {"C:/Users/x/", true, "x", std::nullopt, "C:/Users"},
      {"C:\\", true, std::nullopt, std::nullopt, std::nullopt},
      {"C:", false, std::nullopt, std::nullopt, std::nullopt},
      {"C:relative.txt", false, "relative.txt", "txt", "C:"},
      {"\\rooted\\no-drive.txt", false, "no-drive.txt", "txt", "\\rooted"},
      {"relative\\file", false, "file", std::nullopt, "relative"},
      {"\\\\server\\share\\dir\\a.txt", true, "a.txt", "txt", "\\\\server\\share\\dir"},
      {"\\\\server\\share", true, std::nullopt, std::nullopt, std::nullopt},
      {"\\\\server", false, "server", std::nullopt, "\\"},
      {"\\\\?\\C:\\Temp\\quorvel-elev-1-2.txt", true, "quorvel-elev-1-2.txt", "txt", "\\\\?\\C:\\Temp"},
      {"\\\\?\\UNC\\server\\share\\f.txt", true, "f.txt", "txt", "\\\\?\\UNC\\server\\share\\"},
      {"C:\\Temp\\..", true, std::nullopt, std::nullopt, "C:\\Temp"},
      {"C:\\Temp\\.", true, "Temp", std::nullopt, "C:\\"},
      {"C:\\Temp\\.bashrc", true, ".bashrc", std::nullopt, "C:\\Temp"},
      {"C:\\Temp\\archive.tar.gz", true, "archive.tar.gz", "gz", "C:\\Temp"},
      {"", false, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(is_absolute(r.path), r.absolute);
    EXPECT_EQ(file_name(r.path), r.name);
    EXPECT_EQ(extension(r.path), r.ext);
    EXPECT_EQ(parent(r.path), r.parent_path);
  }
}

TEST(WindowsPath, JoinKeepsOneSeparatorAndHonoursRootedTails) {
  EXPECT_EQ(join("C:\\Windows\\System32", "powercfg.exe"), "C:\\Windows\\System32\\powercfg.exe");
  EXPECT_EQ(join("C:\\Windows\\System32\\", "WindowsPowerShell\\v1.0\\powershell.exe"),
            "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  // No separator is added after a bare drive, since C:\x would mean the root of the drive and not
  // its current directory.
  EXPECT_EQ(join("C:", "x"), "C:x");
  EXPECT_EQ(join("C:\\a", "D:\\b"), "D:\\b");
  // A rooted tail replaces the directories but keeps the drive of the base, whereas a tail with
  // its own drive, as in the line above, replaces everything.
  EXPECT_EQ(join("C:\\a\\b", "\\c"), "C:\\c");
  EXPECT_EQ(join("", "x"), "x");
}

TEST(WindowsPath, ExtensionReplacement) {
  EXPECT_EQ(with_extension("C:\\d\\quorvel-state.json", "tmp"), "C:\\d\\quorvel-state.tmp");
  EXPECT_EQ(with_extension("C:\\d\\noext", "tmp"), "C:\\d\\noext.tmp");
  // Just the last extension is affected, and an empty one takes the dot away with it.
  EXPECT_EQ(with_extension("C:\\d\\a.b.c", ""), "C:\\d\\a.b");
  // A root has no file name to attach an extension to, so it comes back unchanged.
  EXPECT_EQ(with_extension("C:\\", "tmp"), "C:\\");
}

}  // namespace
}  // namespace quorvel::winpath
