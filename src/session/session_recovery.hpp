#pragma once

// How a game session's changes are found again: by the process id together with the executable
// recorded for it, and the plan record of the Store. A session's end and the next start after a
// crash both use it.

#include <memory>

#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "platform/machine.hpp"

namespace quorvel {

// A recorded process, opened with the session's access only while its id still runs the
// executable recorded with it: an id passes to another process once the first one ends, and a
// process that was never changed must not be resumed. The open handle keeps the id from passing
// on while it is used. None when the process is gone, refuses, cannot tell its executable, or
// was recorded without one.
[[nodiscard]] std::unique_ptr<platform::ProcessHandle> open_recorded_process(platform::Processes& processes,
                                                                             const PendingProcess& recorded);

// Undoes what a session left behind when the program ended without finishing it: every recorded
// process that still runs its recorded executable is resumed (`pending_resume`) or given its
// efficiency mode back (`pending_eco`); the plan the session switched from is made active again
// while the session's own plan is still the active one (a plan the user chose since stays).
// Then the lists are emptied and the plan record removed, and the Store saved, only when there
// was something to undo; a failed save is ignored.
void undo_interrupted_session(platform::Machine& machine, Guarded<Store>& store);

}  // namespace quorvel
