// Paths made absolute: the current directory in front of a relative one, "." components and
// doubled separators out, ".." left where it is.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

struct AbsoluteCase {
  const char* szName;
  const wchar_t* szPath;
  const wchar_t* szExpected;  // "@" stands for the current directory, a temporary one
};

class AbsolutePathTest : public ::testing::TestWithParam<AbsoluteCase> {};

TEST_P(AbsolutePathTest, NamesTheSamePlaceFromAnywhere) {
  TempDir dir;
  const std::filesystem::path previous = std::filesystem::current_path();
  const std::filesystem::path base = std::filesystem::canonical(dir.Path());
  std::filesystem::current_path(base);
  const CString strResult = platform::AbsolutePath(GetParam().szPath);
  std::filesystem::current_path(previous);

  CString strExpected = GetParam().szExpected;
  if (const std::size_t nAt = strExpected.find(L'@'); nAt != CString::npos) {
    strExpected.replace(nAt, 1, platform::FromUtf8(base.string()));
  }
  EXPECT_EQ(platform::ToUtf8(strResult), platform::ToUtf8(strExpected));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AbsolutePathTest,
    ::testing::Values(
        AbsoluteCase{"AbsoluteStaysAsItIs", L"/var/log/app.log", L"/var/log/app.log"},
        AbsoluteCase{"DotsAndDoubledSeparatorsGo", L"/opt//app/./Log/.//", L"/opt/app/Log/"},
        // Through a link "a/.." is not where "a" sits.
        AbsoluteCase{"DotDotStays", L"/opt/app/../Log/", L"/opt/app/../Log/"},
        AbsoluteCase{"Root", L"/./", L"/"},
        AbsoluteCase{"RelativeStartsFromTheCurrentDirectory", L"./logs/./x.log", L"@/logs/x.log"},
        AbsoluteCase{"RelativeDirectoryKeepsItsSeparator", L"logs/", L"@/logs/"},
        AbsoluteCase{"DotIsTheCurrentDirectory", L".", L"@"},
        AbsoluteCase{"EmptyIsTheCurrentDirectory", L"", L"@"}),
    CaseName());

}  // namespace
