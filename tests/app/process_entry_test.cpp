#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/process_entry.hpp"

namespace quorvel {
namespace {

TEST(ProcessEntry, OnlyTheExactSwitchAsFirstArgumentIsTheElevatedInstance) {
  const std::pair<std::vector<std::string>, bool> rows[] = {
      {{"quorvel.exe"}, false},
      {{"quorvel.exe", "--quorvel-elevated"}, true},
      {{"quorvel.exe", "--quorvel-elevated", "7b7d"}, true},
      {{"quorvel.exe", "--QUORVEL-ELEVATED", "7b7d"}, false},
      {{"quorvel.exe", "--quorvel-elevated=1"}, false},
      {{"quorvel.exe", "--autostart", "--quorvel-elevated"}, false},
  };
  for (const auto& [args, elevated] : rows) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(is_elevated_instance(args), elevated);
  }
}

}  // namespace
}  // namespace quorvel
