/*
 * Checks that a level value maps to one fixed name, the same in its narrow and wide forms, and
 * that a value matching no level gives "UNKNOWN".
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/LogEngine.h"
#include "platform/Text.h"

namespace {

struct LevelCase {
  UINT nLevel;
  const char* szName;
};

class LevelNameTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelNameTest, NarrowAndWideNamesAgree) {
  EXPECT_STREQ(GetLevelName(GetParam().nLevel), GetParam().szName);
  EXPECT_EQ(platform::ToUtf8(GetLevelNameW(GetParam().nLevel)), GetParam().szName);
}

// The test names are built from the level number, since several cases share the name "UNKNOWN" and
// test names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelNameTest,
    ::testing::Values(LevelCase{LOGLEVEL_NORMAL, "NORMAL"}, LevelCase{LOGLEVEL_WARNING, "WARNING"},
                      LevelCase{LOGLEVEL_ERROR, "ERROR"}, LevelCase{LOGLEVEL_DEBUG, "DEBUG"},
                      LevelCase{LOGLEVEL_DEBUG2, "DEBUG2"}, LevelCase{LOGLEVEL_DEBUG3, "DEBUG3"},
                      LevelCase{LOGLEVEL_INFO, "INFO"}, LevelCase{256, "DEBUGF"},
                      // Values that equal no level are not split into bits.
                      LevelCase{3, "UNKNOWN"}, LevelCase{0, "UNKNOWN"}, LevelCase{128, "UNKNOWN"},
                      LevelCase{512, "UNKNOWN"}, LevelCase{0xFFFFFFFFu, "UNKNOWN"}),
    [](const auto& level) { return "Level" + std::to_string(level.param.nLevel); });

TEST(LevelName, EveryNameLeavesABlankInTheEightColumnField) {
  // Tries all 32 single-bit values, named or not. Seven characters at most, as in "WARNING", leave
  // one blank before the text.
  for (UINT nBit = 0; nBit < 32; ++nBit) EXPECT_LE(std::string(GetLevelName(1u << nBit)).size(), 7u);
}

}  // namespace
