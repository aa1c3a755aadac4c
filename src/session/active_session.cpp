/*
 * Renders a session as JSON without its process lists, samples or previous plan, and looks running
 * names up in efficiency_apps.
 */
#include "session/active_session.hpp"

#include <algorithm>

namespace quorvel {

Json to_json(const ActiveSession& s) {
  Json j = Json::object();
  j["game"] = s.game;
  j["startedAt"] = s.startedAt;
  j["frozen"] = s.frozen;
  j["efficiency"] = s.efficiency;
  j["wifiMatch"] = s.wifiMatch;
  return j;
}

bool is_efficiency_app(std::string_view lowered) {
  return std::find(efficiency_apps.begin(), efficiency_apps.end(), lowered) != efficiency_apps.end();
}

}  // namespace quorvel
