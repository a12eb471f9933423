#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "engine/LogEngine.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "tests/support/CaseName.h"

namespace {

std::vector<CString> g_messages;
void RecordMessage(const CString& strText) { g_messages.push_back(strText); }

CString ExecutableDir() {
  char szExe[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", szExe, sizeof szExe - 1);
  std::string strExe(szExe, n > 0 ? static_cast<std::size_t>(n) : 0);
  return platform::FromUtf8(strExe.substr(0, strExe.rfind('/') + 1));
}

struct CapacityCase {
  const char* szName;
  int nExtra;  // capacity minus the length of the executable's directory
  bool bResult;
  const wchar_t* szMessage;  // null: no message
};

class DefaultLogDirTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(DefaultLogDirTest, DirectoryOfTheExecutableWithLogAppended) {
  const CString strExeDir = ExecutableDir();
  ASSERT_LT(strExeDir.size() + 12, 200u) << "the table assumes a short build path";
  const int nCapacity = static_cast<int>(strExeDir.size()) + GetParam().nExtra;
  std::vector<wchar_t> buffer(static_cast<std::size_t>(nCapacity) + 1, L'#');
  g_messages.clear();
  const auto pfnPrevious = platform::SetMessageBoxHandler(RecordMessage);
  const bool bResult = GetDefaultLogDir(buffer.data(), nCapacity);
  platform::SetMessageBoxHandler(pfnPrevious);

  EXPECT_EQ(bResult, GetParam().bResult);
  if (bResult) {
    EXPECT_EQ(CString(buffer.data()), strExeDir + L"./Log/");
  }
  EXPECT_EQ(g_messages.empty(), GetParam().szMessage == nullptr);
  if (GetParam().szMessage && !g_messages.empty()) {
    EXPECT_EQ(g_messages[0], GetParam().szMessage);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, DefaultLogDirTest,
    ::testing::Values(
        CapacityCase{"Roomy", 100, true, nullptr},
        // The directory with "./Log/" and its terminator just fit.
        CapacityCase{"ExactFit", 7, true, nullptr},
        CapacityCase{"NoRoomForTheTerminator", 6, false, nullptr},
        // Only the file name of the executable's path is cut: the directory is still right.
        CapacityCase{"DirectoryJustFits", 1, false, nullptr},
        // The cut reaches into the directory, which would then name another one.
        CapacityCase{"DirectoryDoesNotFit", -3, false,
                     L"The length of the module directory is too long"}),
    CaseName());

}  // namespace
