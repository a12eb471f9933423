// Qt's messages with the place in the code that raised them, as Qt gives it to a host built with
// QT_MESSAGELOGCONTEXT (this file is, whatever the build type): the log file's line has the file,
// line and function after the text, the pane's line has the text alone, and a message that comes
// without them is logged as it always was.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QtGlobal>

#include <string>

#include "platform/Text.h"
#include "tests/support/CaseName.h"
#include "tests/window/LogWindowFixture.h"

#ifndef QT_MESSAGELOGCONTEXT
#error "compiled with QT_MESSAGELOGCONTEXT, so that Qt's macros pass their place in the code"
#endif

namespace {

using logwindowtest::LogWindowTest;

Q_LOGGING_CATEGORY(lcNet, "quorinlog.test.net")

class QtContextTest : public LogWindowTest {
 protected:
  void SetUp() override {
    LogWindowTest::SetUp();
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=true\nquorinlog.test.*=true"));
    // Below the bridge, in place of Qt's, which would print every message on standard error.
    m_pfnOriginal = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                              const QString&) {});
  }

  void TearDown() override {
    LogWindowTest::TearDown();
    qInstallMessageHandler(m_pfnOriginal);
    QLoggingCategory::setFilterRules(QString());
  }

  // How many lines of the pane after the banner read "[nnnnnn]:\t " + strText, to their end.
  int LinesShowing(const std::wstring& strText) {
    const std::wstring strPane = Printed();
    const std::wstring strLine = L"]:\t " + strText + L"\n";
    int nCount = 0;
    for (std::size_t nAt = strPane.find(strLine); nAt != std::wstring::npos;
         nAt = strPane.find(strLine, nAt + 1)) {
      ++nCount;
    }
    return nCount;
  }

  // Prints a marker and pumps until it shows: every message raised before is then in the pane.
  bool ShowAllRaisedSoFar() {
    Window().Printf(L"%s\n", L"marker");
    return WaitForPrintedEnd(L"]:\t marker\n");
  }

  QtMessageHandler m_pfnOriginal = nullptr;
};

// The place a Qt macro passes: this file, the line of the call, the function around it.
struct Raised {
  int nLine;
  std::string strFunction;
};

// Each raises "connected" on the line that returns, and says where.
Raised RaiseDebug() { qDebug("%s", "connected"); return {__LINE__, Q_FUNC_INFO}; }
Raised RaiseWarning() { qWarning() << "connected"; return {__LINE__, Q_FUNC_INFO}; }
Raised RaiseCritical() { qCritical("%s", "connected"); return {__LINE__, Q_FUNC_INFO}; }
Raised RaiseInfoInCategory() { qCInfo(lcNet) << "connected"; return {__LINE__, Q_FUNC_INFO}; }

struct MacroCase {
  const char* szName;
  Raised (*pfnRaise)();
  const char* szLevel;   // the file's level column
  std::string strShown;  // the text in the pane and in the file
};

class QtContextMacroTest : public QtContextTest, public ::testing::WithParamInterface<MacroCase> {};

TEST_P(QtContextMacroTest, TheFileHasWhereTheMessageWasRaisedAndThePaneDoesNot) {
  const MacroCase& c = GetParam();
  Open();
  Window().RouteQtMessages();
  const Raised raised = c.pfnRaise();
  ASSERT_TRUE(ShowAllRaisedSoFar());
  EXPECT_EQ(LinesShowing(platform::FromUtf8(c.strShown)), 1) << platform::ToUtf8(Printed());
  EXPECT_EQ(Printed().find(L"QtMessageContextTest"), std::wstring::npos)
      << platform::ToUtf8(Printed());

  std::string strLevel = c.szLevel;
  strLevel.resize(8, ' ');
  const std::string strLine = "  " + strLevel + c.strShown + " (" + __FILE__ + ":" +
                              std::to_string(raised.nLine) + ", " + raised.strFunction + ")\r\n";
  const std::string strFile = CloseAndReadEngineFile();
  EXPECT_NE(strFile.find(strLine), std::string::npos) << strLine << "\nin\n" << strFile;
}

INSTANTIATE_TEST_SUITE_P(
    Macros, QtContextMacroTest,
    ::testing::Values(MacroCase{"Debug", &RaiseDebug, "DEBUG", "connected"},
                      MacroCase{"Warning", &RaiseWarning, "WARNING", "connected"},
                      MacroCase{"Critical", &RaiseCritical, "ERROR", "connected"},
                      MacroCase{"InfoInCategory", &RaiseInfoInCategory, "INFO",
                                "[quorinlog.test.net] connected"}),
    CaseName());

// Contexts as a host's handler or Qt itself may hand them over: partly known, not known at all,
// and texts of other shapes.
struct ContextCase {
  const char* szName;
  const char* szFile;
  int nLine;
  const char* szFunction;
  const char* szCategory;
  QString strMessage;
  std::wstring strShown;  // in the pane after the counter
  std::string strLogged;  // in the file after the level column, before the line end
};

class QtContextGivenTest : public QtContextTest,
                           public ::testing::WithParamInterface<ContextCase> {};

TEST_P(QtContextGivenTest, TheFileShowsWhatIsKnown) {
  const ContextCase& c = GetParam();
  Open();
  Window().RouteQtMessages();
  qt_message_output(QtWarningMsg, QMessageLogContext(c.szFile, c.nLine, c.szFunction, c.szCategory),
                    c.strMessage);
  ASSERT_TRUE(ShowAllRaisedSoFar());
  EXPECT_EQ(LinesShowing(c.strShown), 1) << platform::ToUtf8(Printed());
  const std::string strLine = "  WARNING " + c.strLogged + "\r\n";
  const std::string strFile = CloseAndReadEngineFile();
  const std::size_t nAt = strFile.find(strLine);
  ASSERT_NE(nAt, std::string::npos) << strLine << "\nin\n" << strFile;
  // One line end, and the marker's line, with its time stamp, right after it.
  EXPECT_EQ(strFile.compare(nAt + strLine.size(), 2, "20"), 0) << strFile;
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, QtContextGivenTest,
    ::testing::Values(
        ContextCase{"All", "src/net.cpp", 42, "void Net::open()", "default",
                    QStringLiteral("up"), L"up", "up (src/net.cpp:42, void Net::open())"},
        ContextCase{"NoFunction", "src/net.cpp", 42, nullptr, "default", QStringLiteral("up"),
                    L"up", "up (src/net.cpp:42)"},
        ContextCase{"NoLine", "src/net.cpp", 0, "void Net::open()", "default",
                    QStringLiteral("up"), L"up", "up (src/net.cpp, void Net::open())"},
        // What a host built without QT_MESSAGELOGCONTEXT gives: the line as it always was.
        ContextCase{"NoneAtAll", nullptr, 0, nullptr, "default", QStringLiteral("up"), L"up",
                    "up"},
        ContextCase{"NoneAndNoCategory", nullptr, 0, nullptr, nullptr, QStringLiteral("up"),
                    L"up", "up"},
        ContextCase{"EmptyFile", "", 0, nullptr, "default", QStringLiteral("up"), L"up", "up"},
        ContextCase{"InCategory", "src/net.cpp", 7, "f()", "quorinlog.test.net",
                    QStringLiteral("up"), L"[quorinlog.test.net] up",
                    "[quorinlog.test.net] up (src/net.cpp:7, f())"},
        // After the last line's text, before the one line end.
        ContextCase{"SpansLines", "src/net.cpp", 7, "f()", "default", QStringLiteral("one\ntwo"),
                    L"one\ntwo", "one\r\ntwo (src/net.cpp:7, f())"},
        ContextCase{"EndsItsOwnLine", "src/net.cpp", 7, "f()", "default",
                    QStringLiteral("done\n"), L"done", "done (src/net.cpp:7, f())"},
        ContextCase{"Empty", "src/net.cpp", 7, "f()", "default", QString(), L"",
                    "(src/net.cpp:7, f())"},
        ContextCase{"FileAndFunctionNotUtf8", "src/n\xff" "et.cpp", 7, "f\xc3()", "default",
                    QStringLiteral("up"), L"up",
                    "up (src/n\xef\xbf\xbd" "et.cpp:7, f\xef\xbf\xbd())"}),
    CaseName());

}  // namespace
