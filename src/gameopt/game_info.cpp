#include "gameopt/game_info.hpp"

#include "common/text.hpp"

namespace quorvel::gameopt {

Json to_json(const GameInfo& game) {
  Json out = Json::object();
  out["id"] = game.id;
  out["name"] = game.name;
  out["launcher"] = game.launcher;
  out["installDir"] = game.installDir;
  out["sizeBytes"] = game.sizeBytes ? Json(*game.sizeBytes) : Json(nullptr);
  out["imageUrl"] = game.imageUrl ? Json(*game.imageUrl) : Json(nullptr);
  out["hasProfile"] = game.hasProfile;
  out["canLaunch"] = game.canLaunch;
  return out;
}

bool game_order(const GameInfo& a, const GameInfo& b) {
  if (a.hasProfile != b.hasProfile) return a.hasProfile;
  // std::string compares its bytes as unsigned char: UTF-8 byte order, which is code point order.
  return to_lower(a.name) < to_lower(b.name);
}

}  // namespace quorvel::gameopt
