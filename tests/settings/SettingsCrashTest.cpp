// A settings writer killed in the middle of a write leaves the old file or the new one whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/PrivateProfile.h"
#include "tests/support/TempDir.h"

namespace {

TEST(SettingsCrash, WriterKilledMidWriteLeavesTheOldOrTheNewFile) {
  TempDir dir;
  const std::string strPath = (dir.Path() / "QuorinLog.ini").string();
  const CString strFile = platform::FromUtf8(strPath);
  // Values large enough that a write takes a while; each round kills the writer at another point.
  const CString strA(200000, L'a'), strB(200000, L'b');
  ASSERT_TRUE(platform::WritePrivateProfileString(L"General", L"Big", strA.c_str(), strFile.c_str()));
  ASSERT_TRUE(platform::WritePrivateProfileString(L"General", L"LOG_LEVEL", L"7", strFile.c_str()));

  for (int nRound = 0; nRound < 8; ++nRound) {
    int toParent[2];
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(toParent[0]);
      for (int i = 0;; ++i) {
        platform::WritePrivateProfileString(L"General", L"Big", (i % 2 ? strA : strB).c_str(),
                                            strFile.c_str());
        const char chDone = 'w';
        if (::write(toParent[1], &chDone, 1) != 1) ::_exit(1);
      }
    }
    ::close(toParent[1]);
    char chDone;
    for (int i = 0; i <= nRound; ++i) ASSERT_EQ(::read(toParent[0], &chDone, 1), 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(toParent[0]);

    std::vector<wchar_t> buffer(strA.size() + 2);
    platform::GetPrivateProfileString(L"General", L"Big", L"", buffer.data(),
                                      static_cast<UINT>(buffer.size()), strFile.c_str());
    const CString strRead(buffer.data());
    EXPECT_TRUE(strRead == strA || strRead == strB) << "round " << nRound << ": " << strRead.size();
    EXPECT_EQ(platform::GetPrivateProfileInt(L"General", L"LOG_LEVEL", 0, strFile.c_str()), 7);
  }
}

}  // namespace
