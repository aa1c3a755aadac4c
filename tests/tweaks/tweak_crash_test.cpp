#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

#include "support/pc_child.hpp"
#include "support/tweak_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TweakPc;

// Runs the apply child on the test PC's state folder until it stops at `step`; answers the
// wait status.
int run_child(const TweakPc& t, const std::string& id, const std::string& step) {
  return testing::run_pc_child(t.pc.state_dir() / "pc", {QUORVEL_TWEAK_APPLY_CHILD, testing::kDataDir, id, step},
                               {std::string("QUORVEL_SIM_ELEVATED_EXE=") + QUORVEL_APP_EXE});
}

// A real process applying a tweak is killed at each point of the apply; whatever it left, the
// next start's revert-all puts the PC back exactly as it was and leaves no backup.
TEST(TweakCrash, ARevertAfterACrashAtAnyStepLeavesThePcAsItWas) {
  for (const TweakDef& row : tweak_catalogue()) {
    for (const char* step : {"backup_taken", "backup_saved", "changed"}) {
      SCOPED_TRACE(std::string(row.id) + " killed at " + step);
      TweakPc t;
      const json before = t.snapshot();
      const int status = run_child(t, std::string(row.id), step);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;

      const json saved = t.saved_backups();
      if (std::string_view(step) == "backup_taken") {
        EXPECT_EQ(saved, nullptr);
      } else {
        EXPECT_TRUE(saved.contains(row.id)) << saved;
      }
      EXPECT_EQ(t.snapshot() == before, std::string_view(step) != "changed");

      // The next start: the Store as the state file has it.
      Guarded<Store> next(load_store(*t.pc, testing::kDataDir));
      const RevertAllResult reverted = [&] {
        auto held = next.lock();
        return revert_all_tweaks(*t.pc, held);
      }();
      EXPECT_TRUE(reverted.errors.empty()) << reverted.errors.front();
      EXPECT_EQ(t.snapshot(), before);
      EXPECT_TRUE(t.saved_backups() == nullptr || t.saved_backups() == json::object());
    }
  }
}

}  // namespace
}  // namespace quorvel
