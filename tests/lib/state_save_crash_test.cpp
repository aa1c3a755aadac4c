#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

#include "lib/state_store.hpp"
#include "support/pc_child.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

constexpr const char* kDataDir = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop";
constexpr const char* kStateFile = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop\\quorvel-state.json";

// Runs the save child on the test PC until it stops after its `step`-th change to the disk;
// answers the wait status.
int run_child(const testing::TestMachine& pc, int step) {
  return testing::run_pc_child(pc.dir.path() / "pc", {QUORVEL_STATE_SAVE_CHILD, kDataDir, std::to_string(step)});
}

// A real process saving the Store is killed after each change the save makes to the disk, one
// point after the other until the save ends by itself: whatever point it died at, the state
// file is whole, either the one from before the save or the new one.
TEST(StateSaveCrash, AKillAtAnyPointOfASaveLeavesTheOldOrTheNewStateFile) {
  testing::TestMachine pc = testing::make_test_machine();
  ASSERT_TRUE(pc->files().create_dir_all(kDataDir));
  Store old_store = default_store();
  old_store.path = kStateFile;
  old_store.backups["game_mode"] = Backup{1, SortedJson::array({SortedJson{{"data", 0}, {"type", "dword"}}})};
  Store new_store = old_store;
  new_store.backups["background_apps_off"] = Backup{2, SortedJson::array({nullptr, nullptr})};
  const std::string old_text = render_store(old_store);
  const std::string new_text = render_store(new_store);

  int killed = 0;
  bool ended = false;
  for (int step = 1; step <= 50 && !ended; ++step) {
    SCOPED_TRACE("killed after change " + std::to_string(step));
    ASSERT_TRUE(save_store(pc->files(), old_store));
    const int status = run_child(pc, step);
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      ended = true;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
      ++killed;
    }
    const auto text = pc->files().read(kStateFile);
    ASSERT_TRUE(text) << "the state file is gone: " << text.error().text();
    if (ended) {
      EXPECT_EQ(*text, new_text);
    } else {
      EXPECT_TRUE(*text == old_text || *text == new_text) << *text;
    }
    // What the next start reads.
    EXPECT_TRUE(parse_store(*text));
  }
  EXPECT_TRUE(ended);
  EXPECT_GE(killed, 3) << "the temporary file's writes and the rename are each a point";
}

}  // namespace
}  // namespace quorvel
