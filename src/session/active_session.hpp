#pragma once

// The running game session as the program keeps it while a known game runs, and the names it
// puts into efficiency mode.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "lib/state_store.hpp"

namespace quorvel {

// One sampling tick of a session.
struct SessionSample {
  float cpu = 0;             // global CPU usage, percent
  float ram = 0;             // physical memory in use, percent of the total
  std::optional<float> gpu;  // GPU utilization, percent; none without a GPU query or value

  bool operator==(const SessionSample&) const = default;
};

struct ActiveSession {
  // The five fields the page sees.
  std::string game;                // the game's display name, as the executable map gives it
  std::uint64_t startedAt = 0;     // Unix seconds
  std::vector<std::string> frozen; // executable names frozen, as the snapshot spelled them, each once
  std::uint32_t efficiency = 0;    // processes put into efficiency mode (the length of ecoPids)
  bool wifiMatch = false;          // the Wi-Fi match mode is on for this session

  // What never leaves the program. The processes are kept with their executable so that the end
  // touches an id only while it still runs what the session changed.
  std::vector<PendingProcess> frozenPids;  // suspended by this session, in the order suspended
  std::vector<PendingProcess> ecoPids;     // put into efficiency mode by this session
  std::vector<SessionSample> samples;      // one per tick, oldest first
  std::vector<std::string> tweaks;         // ids of the tweaks applied when the session started
  std::optional<std::string> previousPlan; // the plan active before the session switched plans
  bool profileApplied = false;             // the game's profile optimization was applied at the start

  bool operator==(const ActiveSession&) const = default;
};

// {game, startedAt, frozen, efficiency, wifiMatch}: the "session-started" payload and the answer
// of get_session.
[[nodiscard]] Json to_json(const ActiveSession& session);

// What a session puts into efficiency mode: everyday applications that keep running beside a
// game, compared whole with the lower-cased running name.
inline constexpr auto efficiency_apps = std::to_array<std::string_view>({
    "code.exe", "chrome.exe", "msedge.exe", "notion.exe", "googledrivefs.exe", "opera.exe", "brave.exe",
    "teams.exe", "slack.exe", "figma.exe", "firefox.exe", "vivaldi.exe", "spotify.exe", "dropbox.exe",
    "ms-teams.exe", "whatsapp.exe", "telegram.exe", "onedrive.exe", "obsidian.exe"});
static_assert(efficiency_apps.size() == 19);

[[nodiscard]] bool is_efficiency_app(std::string_view lowered);

}  // namespace quorvel
