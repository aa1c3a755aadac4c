#pragma once

// "presentmon.exe" on the simulated PC: the frame-capture tool, at "<resources>\presentmon.exe"
// (the machine file's "app": {"resources"}, else the folder of the application's executable).
// The file must also exist on the simulated drives (a "files" entry) for a capture to start;
// without it the start fails with ERROR_FILE_NOT_FOUND, as on Windows.
//
// Started with a pipe (Tools::spawn), it writes PresentMon CSV: a header line, then one row per
// frame, each row written once its frame time has passed on the machine's clock (divided by
// "speed"). What it writes comes from the machine file's "presentmon" section:
//
//   "presentmon": {
//     "capture": "C:\\Capturas\\partida.csv",  a file on the simulated drives, written line by
//                                              line (lines before the header at once); its
//                                              frame-time column paces the rows
//     "loop": false,                           after the last row, start again at the first row
//     "pattern": {                             used when there is no "capture"
//       "columns": "FrameTime",                or "MsBetweenPresents" (the older column names)
//       "frame_ms": 8.33, "jitter_ms": 0.6,    steady frame time, +- a deterministic jitter
//       "hitch_every": 900, "hitch_ms": 45,    every Nth frame takes hitch_ms instead (0: never)
//       "gpu_busy_ms": 7.4, "cpu_busy_ms": 5.2, busy times of a steady frame, scaled with it
//       "frames": 0,                           frames before the tool ends (0: until stopped)
//       "application": "jogo.exe", "swap_chain": "0x000001F2A3C4D5E0", "seed": 1
//     },
//     "speed": 1                               rows come this many times faster
//   }
//
// The capture ends (exit code 0) when its rows run out, when the process named by "--process_id"
// ends and the tool was started with "--terminate_on_proc_exit" (a process that did not run at
// the start is not watched), when the stop command
// "presentmon.exe --terminate_existing_session --session_name NAME" names its session (run or
// spawned; rows due before the stop are still delivered), when a new capture of the same
// session starts with "--stop_existing_session", or when it is terminated (the exit code given;
// nothing more is written). A capture of a session that is still running, started without
// "--stop_existing_session", ends at once with exit code 1 and no output. The pipe holds at
// most 64 KiB: a capture nobody reads stops writing until it is read.
//
// Reads and waits sleep on the machine's clock: with a ManualClock that nobody advances, a
// read that waits for the next row returns only once the clock moves (also after a stop or a
// terminate); with auto_advance the rows come as fast as they are read.
//
// A "presentmon" section the emulator cannot read makes a start fail with
// ERROR_BAD_EXE_FORMAT.

#include <nlohmann/json.hpp>

namespace quorvel::platform::sim {

class SimMachine;

// Registers the emulated tool with the machine's tool runner.
void register_presentmon(SimMachine& machine);

// Reads the machine file's "presentmon" section as a start does: MachineFileError for any
// defect (a start answers ERROR_BAD_EXE_FORMAT for it).
void check_presentmon_section(const nlohmann::json& machine);

}  // namespace quorvel::platform::sim
