#pragma once

// A command's answer on a known simulated PC, kept where the interface's tests read it
// (tests/fixtures/wire/NAME.json): compared with the file, or written there when
// QUORVEL_WRITE_WIRE_FIXTURES is set.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/json.hpp"

namespace quorvel::testing {

inline void expect_wire_fixture(const std::string& name, const Json& answer) {
  const std::string path = std::string(QUORVEL_SOURCE_DIR) + "/tests/fixtures/wire/" + name + ".json";
  const std::string text = dump_pretty(answer) + "\n";
  if (std::getenv("QUORVEL_WRITE_WIRE_FIXTURES")) {
    std::ofstream(path) << text;
    return;
  }
  std::ifstream in(path);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), text) << "the answer of " << name << " changed; QUORVEL_WRITE_WIRE_FIXTURES=1 rewrites " << path;
}

}  // namespace quorvel::testing
