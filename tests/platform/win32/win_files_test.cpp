#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

// An event that closes itself.
struct Event {
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Event() { CloseHandle(h); }
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void set() const { SetEvent(h); }
  [[nodiscard]] bool wait() const { return WaitForSingleObject(h, 60'000) == WAIT_OBJECT_0; }
};

// What an antivirus, the search indexer or a backup agent does to a file just written: opens
// it without delete sharing, on a thread of its own, until `release` says so.
class Holder {
 public:
  template <class Release>
  Holder(const std::string& path, Release release)
      : thread_([this, path, release] {
          const HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
          opened_ = file != INVALID_HANDLE_VALUE;
          held_.set();
          release();
          if (opened_) CloseHandle(file);
        }) {}
  ~Holder() { thread_.join(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // Waits until the file is held; false when it could not be opened.
  [[nodiscard]] bool held() const { return held_.wait() && opened_; }

 private:
  Event held_;
  bool opened_ = false;
  std::thread thread_;
};

class WinFilesReplace : public ::testing::Test {
 protected:
  Win32Machine machine_;
  Files& files_ = machine_.files();
  std::string dir_ = *machine_.env().temp_directory() + "quorvel-replace-" + std::to_string(GetCurrentProcessId());
  std::string state_ = dir_ + "\\quorvel-state.json";
  std::string fresh_ = dir_ + "\\quorvel-state.tmp";

  // The old state file and the new one beside it, as a save leaves them before its rename.
  void prepare() {
    ASSERT_TRUE(files_.create_dir_all(dir_));
    ASSERT_TRUE(files_.write(state_, "velho", WriteMode::create_or_truncate));
    ASSERT_TRUE(files_.write(fresh_, "novo", WriteMode::create_or_truncate));
  }
  void TearDown() override {
    (void)files_.remove_file(state_);
    (void)files_.remove_file(fresh_);
    (void)files_.remove_dir(dir_);
  }
  std::string content(const std::string& path) {
    auto text = files_.read(path);
    return text ? *text : "<" + text.error().text() + ">";
  }
};

// A file held for a moment is replaced once it is released: the rename waits for it.
TEST_F(WinFilesReplace, AFileHeldForAMomentIsReplacedOnceReleased) {
  for (const bool hold_new : {true, false}) {
    SCOPED_TRACE(hold_new ? "the new file held" : "the old file held");
    prepare();
    OsStatus renamed;
    {
      // The hold's length is what this case is about: shorter than the rename's patience.
      Holder holder(hold_new ? fresh_ : state_, [] { Sleep(200); });
      ASSERT_TRUE(holder.held());
      renamed = files_.rename(fresh_, state_);
    }
    ASSERT_TRUE(renamed) << renamed.error().text();
    EXPECT_EQ(content(state_), "novo");
    EXPECT_TRUE(is_missing(files_.metadata(fresh_).error()));
  }
}

// One held for longer than the rename waits: the system's refusal is the answer, and both
// files are as they were.
TEST_F(WinFilesReplace, AFileHeldLongerThanTheWaitIsRefusedAndTheOldFileStays) {
  for (const bool hold_new : {true, false}) {
    SCOPED_TRACE(hold_new ? "the new file held" : "the old file held");
    prepare();
    Event returned;
    OsStatus renamed;
    {
      Holder holder(hold_new ? fresh_ : state_, [&] { ASSERT_TRUE(returned.wait()); });
      ASSERT_TRUE(holder.held());
      renamed = files_.rename(fresh_, state_);
      returned.set();
    }
    ASSERT_FALSE(renamed);
    const std::uint32_t code = renamed.error().code;
    EXPECT_TRUE(code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) << code;
    EXPECT_EQ(renamed.error().text(), os_error(code).text());
    EXPECT_EQ(content(state_), "velho");
    EXPECT_EQ(content(fresh_), "novo");
  }
}

// GetTempPathW and the variables often answer 8.3 short names; the seam gives the long ones
// back, for comparing folders by what they name.
TEST(WinFiles, AShortNameComesBackAsTheLongOne) {
  Win32Machine machine;
  Files& files = machine.files();
  const std::string dir =
      *machine.env().temp_directory() + "Pasta de jogos salvos " + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(files.create_dir_all(dir + "\\Configurações"));
  std::wstring short_form(MAX_PATH, L'\0');
  const DWORD length = GetShortPathNameW(wide(dir).c_str(), short_form.data(), MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  short_form.resize(length);
  const std::string short_dir = narrow(short_form);
  ASSERT_NE(short_dir.find('~'), std::string::npos) << short_dir;  // Wine makes short names too
  const auto whole = files.long_path(short_dir + "\\Configurações");
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_EQ(*whole, narrow(wide_program_path(dir)) + "\\Configurações");
  EXPECT_TRUE(is_missing(files.long_path(short_dir + "\\falta").error()));
  ASSERT_TRUE(files.remove_dir(dir + "\\Configurações"));
  ASSERT_TRUE(files.remove_dir(dir));
}

}  // namespace
}  // namespace quorvel::platform::win32
