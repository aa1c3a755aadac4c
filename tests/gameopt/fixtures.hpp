#pragma once

// The game library's fixture files (tests/fixtures/gameopt), and a simulated PC described by a
// few of its files and registry values.

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "common/hex.hpp"
#include "common/utf.hpp"

namespace quorvel::gameopt::testing {

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUORVEL_TESTDATA_DIR) + "/gameopt/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A machine file built up entry by entry.
struct Pc {
  nlohmann::json machine = {{"drives", {"C", "D", "E"}}, {"files", nlohmann::json::object()},
                            {"registry", nlohmann::json::object()}};

  // Text that is not UTF-8 goes into the machine file as its bytes.
  Pc& file(const std::string& path, const std::string& text = "") {
    if (is_valid_utf8(text)) {
      machine["files"][path] = {{"text", text}};
    } else {
      machine["files"][path] = {{"hex", hex_encode(text)}};
    }
    return *this;
  }
  Pc& folder(const std::string& path) {
    machine["files"][path] = {{"dir", true}};
    return *this;
  }
  Pc& value(const std::string& key, const std::string& name, const nlohmann::json& data) {
    machine["registry"][key][name] = data;
    return *this;
  }
  Pc& env(const std::string& name, const nlohmann::json& data) {
    machine["env"][name] = data;
    return *this;
  }
};

}  // namespace quorvel::gameopt::testing
