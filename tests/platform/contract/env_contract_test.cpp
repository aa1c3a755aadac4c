/*
 * Checks how the machine's environment answers: variable lookup, and the folders Windows names,
 * whose paths are then looked up through files() to prove that they exist.
 */
#include <string>

#include "common/text.hpp"
#include "contract/contract_pc.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;

using EnvContract = Contract;

TEST_F(EnvContract, VariablesAreFoundIgnoringCase) {
  const auto upper = machine_.env().var("USERPROFILE");
  ASSERT_TRUE(upper);
  // Comparing the two results whole shows that both spellings reach the same value, not merely
  // that both exist.
  EXPECT_EQ(machine_.env().var("userprofile"), upper);
  EXPECT_FALSE(machine_.env().var("QUORVEL_NAO_EXISTE"));
}

TEST_F(EnvContract, TheFoldersWindowsNamesAreWholePathsThatExist) {
  Env& env = machine_.env();
  for (KnownFolder folder : {KnownFolder::roaming_app_data, KnownFolder::local_app_data, KnownFolder::profile,
                             KnownFolder::windows}) {
    SCOPED_TRACE(static_cast<int>(folder));
    const auto path = env.known_folder(folder);
    ASSERT_TRUE(path) << path.error().text();
    // The shortest whole path, such as "C:\", has three characters; this also keeps substr and
    // back() below within the string.
    ASSERT_GE(path->size(), 3u);
    EXPECT_EQ(path->substr(1, 2), ":\\");
    EXPECT_NE(path->back(), '\\');
    const auto info = machine_.files().metadata(*path);
    ASSERT_TRUE(info) << *path;
    EXPECT_TRUE(info->is_directory());
  }
  const auto temp = env.temp_directory();
  ASSERT_TRUE(temp);
  // The temp folder ends in a backslash where the known folders must not, so joining a file name
  // differs between them.
  EXPECT_EQ(temp->back(), '\\');
  EXPECT_TRUE(machine_.files().metadata(*temp)->is_directory());
  const auto system = env.system_directory();
  ASSERT_TRUE(system);
  EXPECT_TRUE(ends_with_ignore_ascii_case(*system, "\\system32")) << *system;
  const auto resources = env.resource_directory();
  ASSERT_TRUE(resources);
  EXPECT_TRUE(machine_.files().metadata(*resources)) << *resources;
}

}  // namespace
}  // namespace quorvel::testing
