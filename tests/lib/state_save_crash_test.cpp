#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <utility>

#include "lib/state_store.hpp"
#include "platform/sim/sim_files.hpp"
#include "support/pc_child.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

constexpr const char* kDataDir = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop";
constexpr const char* kStateFile = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop\\quorvel-state.json";

// The Store on disk before a save, and the one the save writes: one more backup.
std::pair<Store, Store> old_and_new_store() {
  Store old_store = default_store();
  old_store.path = kStateFile;
  old_store.backups["game_mode"] = Backup{1, SortedJson::array({SortedJson{{"data", 0}, {"type", "dword"}}})};
  Store new_store = old_store;
  new_store.backups["background_apps_off"] = Backup{2, SortedJson::array({nullptr, nullptr})};
  return {old_store, new_store};
}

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
  const auto [old_store, new_store] = old_and_new_store();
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

// The power goes at each change a save makes to the disk, one point after the other, and once
// more right after a save that answered success: the bytes not yet flushed are lost, as on a
// PC switched off, and whatever point it went at, the next start loads the Store from before
// the save or the new one. Unlike a killed process, this is what only a flush survives.
TEST(StateSaveCrash, APowerCutAtAnyPointOfASaveLeavesTheOldOrTheNewStateFile) {
  testing::TestMachine pc = testing::make_test_machine();
  platform::sim::SimFiles& disk = pc->sim_files();
  ASSERT_TRUE(pc->files().create_dir_all(kDataDir));
  const auto [old_store, new_store] = old_and_new_store();
  const std::string old_text = render_store(old_store);
  const std::string new_text = render_store(new_store);

  int cut = 0;
  bool ended = false;
  for (int step = 1; step <= 50 && !ended; ++step) {
    SCOPED_TRACE("power cut after change " + std::to_string(step));
    ASSERT_TRUE(save_store(pc->files(), old_store));
    disk.cut_power_after(step);
    const Status saved = save_store(pc->files(), new_store);
    if (saved) {
      ended = true;
      disk.cut_power_after(0);
    } else {
      ++cut;
      EXPECT_EQ(saved.error().text, "Não foi possível salvar o estado: O dispositivo não está pronto. (21)");
    }
    disk.restore_power();
    const std::string loaded = render_store(load_store(*pc, kDataDir));
    if (ended) {
      EXPECT_EQ(loaded, new_text);
    } else {
      EXPECT_TRUE(loaded == old_text || loaded == new_text) << loaded;
    }
    // An unreadable file would have been set aside and the default Store loaded instead.
    const auto names = pc->files().list(kDataDir);
    ASSERT_TRUE(names);
    for (const platform::DirEntry& entry : *names) {
      EXPECT_FALSE(entry.name.starts_with(kRejectedStatePrefix)) << entry.name;
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_GE(cut, 4) << "the temporary file's opening, writing and flushing and the rename are each a point";
}

}  // namespace
}  // namespace quorvel
