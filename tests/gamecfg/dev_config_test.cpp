/*
 * Runs the quorvel-dev executable through the shell, feeding a settings file to its config command
 * on standard input and checking the exit code and the exact bytes printed. run_dev passes both
 * streams through files in a ScratchFolder, which removes itself when the test ends.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace quorvel::gamecfg {
namespace {

struct DevRun {
  // Holds -1 when the process didn't end by a normal exit, such as after a signal.
  int exit_code;
  std::string out;
};

// Owns one folder on disk and can't be copied, since a second owner would delete it while the
// first still uses it.
class ScratchFolder {
 public:
  ScratchFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("quorvel-dev-config-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    // With an error code, remove_all reports failure without throwing, which in a destructor would
    // end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// quorvel-dev with `input` on standard input, as a user would pipe a game's file into it.
DevRun run_dev(const ScratchFolder& dir, const std::string& args, const std::string& input) {
  const auto in = dir.path() / "in.txt";
  const auto out = dir.path() / "out.txt";
  // The temporary stream closes at the end of this statement, so the input is fully written before
  // the command opens it.
  std::ofstream(in, std::ios::binary) << input;
  // The paths are quoted against spaces; args is left bare so that the shell splits it into words.
  const std::string command =
      std::string("'") + QUORVEL_DEV_EXE + "' config " + args + " < '" + in.string() + "' > '" + out.string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream result(out, std::ios::binary);
  std::stringstream bytes;
  bytes << result.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, bytes.str()};
}

TEST(DevConfigCommand, GetAndSetOnStandardInput) {
  const ScratchFolder dir;
  const std::string ini = "\xEF\xBB\xBF[SystemSettings]\r\nBloom=True\r\n";

  const DevRun found = run_dev(dir, "get Ini SystemSettings/Bloom", ini);
  EXPECT_EQ(found.exit_code, 0);
  EXPECT_EQ(found.out, "True\n");

  const DevRun absent = run_dev(dir, "get ini SystemSettings/Missing", ini);
  EXPECT_EQ(absent.exit_code, 1);
  EXPECT_EQ(absent.out, "");

  const DevRun set = run_dev(dir, "set Ini SystemSettings/Bloom False", ini);
  EXPECT_EQ(set.exit_code, 0);
  EXPECT_EQ(set.out, "\xEF\xBB\xBF[SystemSettings]\r\nBloom=False\r\n");

  // Nothing added around the edit: no final line break, no re-encoding of other bytes.
  const std::string xml = "<VSync value=\"1\" />\r\n<Other value=\"\xFF\" />";
  const DevRun xml_set = run_dev(dir, "set XmlValueAttribute VSync 0", xml);
  EXPECT_EQ(xml_set.exit_code, 0);
  EXPECT_EQ(xml_set.out, "<VSync value=\"0\" />\r\n<Other value=\"\xFF\" />");

  // Wrong usage, here an unknown format and a missing key, exits with 2, apart from the 1 for a
  // value not found.
  EXPECT_EQ(run_dev(dir, "set Yaml a b", xml).exit_code, 2);
  EXPECT_EQ(run_dev(dir, "get Ini", xml).exit_code, 2);
}

}  // namespace
}  // namespace quorvel::gamecfg
