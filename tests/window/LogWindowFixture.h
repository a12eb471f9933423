// A log window started on a fresh log and configuration directory of its own, with the pane's
// text, the settings file and the engine's log file at hand. The engine's file (in the test
// executable's directory) is removed when the window goes.
#pragma once

#include <QPlainTextEdit>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/window/LogWindowTestAccess.h"

namespace logwindowtest {

using Access = CDlgLogWindowTestAccess;

class LogWindowTest : public uitest::UiTest {
 protected:
  void TearDown() override { CloseWindow(); }

  // The [General] section of the configuration directory's settings file, "key=value" lines.
  void WriteSettings(const std::string& strEntries) {
    WriteWholeFile(m_configDir.Path() / "QuorinLog.ini", "[General]\n" + strEntries);
  }

  CDlgLogWindow& Window() {
    if (!m_pWindow) m_pWindow = std::make_unique<CDlgLogWindow>(L"Host", nullptr);
    return *m_pWindow;
  }

  // Creates, starts and shows the window on the fixture's directories.
  void Open() {
    Window().SetLogPath(m_logDir.Dir(), m_configDir.Dir());
    ASSERT_TRUE(Window().GetSafeHwnd());
    TakeEngineFile();
    m_nBannerLength = PaneText().size();
  }

  // Remembers the engine's file for removal; call once the window has started.
  void TakeEngineFile() { m_strEngineFile = Access::EngineFilePath(Window()); }

  // The pane's lines joined by "\n".
  std::wstring PaneText() {
    auto* pWidget = static_cast<QPlainTextEdit*>(Access::Pane(Window()).GetWidget());
    return pWidget ? pWidget->toPlainText().toStdWString() : std::wstring();
  }

  // The pane's text after the start-up banner.
  std::wstring Printed() { return PaneText().substr(m_nBannerLength); }

  // Pumps the window's thread until the printed text ends in strTail.
  bool WaitForPrintedEnd(const std::wstring& strTail) {
    return uitest::WaitFor([&] { return Printed().ends_with(strTail); });
  }

  // Destroys the window, whose engine then writes what it holds and closes its file, and returns
  // the file's content.
  std::string CloseAndReadEngineFile() {
    const CString strFile = m_strEngineFile;
    m_pWindow.reset();
    if (strFile.empty()) {
      ADD_FAILURE() << "the engine has no log file open";
      return {};
    }
    std::string strContent = ReadWholeFile(platform::ToFileSystemPath(strFile));
    CloseWindow();
    return strContent;
  }

  void CloseWindow() {
    m_pWindow.reset();
    if (!m_strEngineFile.empty()) {
      std::error_code ec;
      std::filesystem::remove(platform::ToFileSystemPath(m_strEngineFile), ec);
      m_strEngineFile.clear();
    }
  }

  TempDir m_logDir;
  TempDir m_configDir;
  std::unique_ptr<CDlgLogWindow> m_pWindow;
  CString m_strEngineFile;
  std::size_t m_nBannerLength = 0;
};

}  // namespace logwindowtest
