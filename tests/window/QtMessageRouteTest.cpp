// Qt's messages routed into a real log window: what the pane and the file show for each kind of
// message and category, Qt's category rules, the handler below the bridge, undoing the route,
// messages from many threads, a window destroyed while they come, and messages that come back
// into the bridge while it handles one.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Text.h"
#include "tests/support/CaseName.h"
#include "tests/window/LogWindowFixture.h"

namespace {

using logwindowtest::Access;
using logwindowtest::LogWindowTest;

// The base rules of SetRules, `quorinlog.test.*=true`, cover both categories, so one is only muted
// where a test appends a rule for it.
Q_LOGGING_CATEGORY(lcNet, "quorinlog.test.net")
Q_LOGGING_CATEGORY(lcMuted, "quorinlog.test.muted")

// --- The handler below the bridge ----------------------------------------------------------------

// What the handler that was installed before the bridge received, from any thread; and what it
// does besides, for the cases that come back into the bridge.
std::mutex g_mtxReceived;
// Guarded by g_mtxReceived for reading and clearing too, since messages may arrive from threads
// that a test started.
std::vector<std::string> g_received;
// Not guarded by the mutex: tests set and empty it only while no other thread raises messages.
std::function<void(const QString&)> g_fnAlsoDo;

// Runs on the thread that raised the message, so a test may check g_received right after a
// qWarning of its own, without pumping.
void RecordingHandler(QtMsgType, const QMessageLogContext&, const QString& strMessage) {
  {
    const std::lock_guard lock(g_mtxReceived);
    g_received.push_back(strMessage.toStdString());
  }
  // Called after the lock is released: the hook may lead back into this handler on the same
  // thread, and std::mutex cannot be locked twice by one thread.
  if (g_fnAlsoDo) g_fnAlsoDo(strMessage);
}

// The handler on top now, without changing it.
QtMessageHandler TopHandler() {
  // Qt has no call that only reads the handler, so this swaps it out and back. In between Qt's
  // default handler is on top, and a message from another thread would miss the chain: call it
  // only when no other thread raises any.
  const QtMessageHandler pfnTop = qInstallMessageHandler(nullptr);
  qInstallMessageHandler(pfnTop);
  return pfnTop;
}

// Puts RecordingHandler in place before a test routes anything, so that it is the "previous
// handler" the bridge finds below itself. A test then compares three places: the pane
// (LinesShowing), the log file (FileLine) and the recorder (TimesReceived).
class QtRouteTest : public LogWindowTest {
 protected:
  void SetUp() override {
    LogWindowTest::SetUp();
    SetRules({});
    // Must come before any RouteQtMessages, or the bridge would sit above the handler of the test
    // program and the recorder would cut it off instead of lying below it.
    m_pfnOriginal = qInstallMessageHandler(&RecordingHandler);
  }

  // Every kind of message of the test's categories on, whatever the system's configuration says,
  // then strExtra.
  static void SetRules(const QString& strExtra) {
    // Each call replaces the rules of the one before, and among matching rules the last one wins.
    // So the base is repeated every time and strExtra follows it:
    // `quorinlog.test.muted.warning=false` then overrides `quorinlog.test.*=true` for warnings
    // alone.
    QLoggingCategory::setFilterRules(
        QStringLiteral("default.debug=true\nquorinlog.test.*=true\n") + strExtra);
  }

  void TearDown() override {
    // The base fixture is torn down while the recorder is still installed. Only once the original
    // handler is back, and Qt no longer calls the recorder, are the hook and the records reset for
    // the next test.
    LogWindowTest::TearDown();
    qInstallMessageHandler(m_pfnOriginal);
    QLoggingCategory::setFilterRules(QString());
    g_fnAlsoDo = nullptr;
    const std::lock_guard lock(g_mtxReceived);
    g_received.clear();
  }

  // How often the handler below the bridge received strText.
  static int TimesReceived(const std::string& strText) {
    // Compares whole texts, so "outer" does not count "outer+".
    const std::lock_guard lock(g_mtxReceived);
    return static_cast<int>(std::count(g_received.begin(), g_received.end(), strText));
  }

  // For counting a family of numbered messages, such as "flap 0 0" to "flap 3 1999", in one pass.
  static int TimesReceivedStartingWith(const std::string& strStart) {
    const std::lock_guard lock(g_mtxReceived);
    return static_cast<int>(
        std::count_if(g_received.begin(), g_received.end(),
                      [&](const std::string& strText) { return strText.starts_with(strStart); }));
  }

  // How often a line of the pane after the banner reads "[nnnnnn]:\t " + strText. Qt's own
  // messages about the window may share the pane, so lines are counted, not the whole text.
  static int LinesShowing(const std::wstring& strPane, const std::wstring& strText) {
    // The search text holds both the end of the counter and the line end, so only a line that
    // reads exactly strText counts: "after" does not match "after the stop". strText may itself
    // contain line breaks.
    int nCount = 0;
    const std::wstring strEnd = L"]:\t " + strText + L"\n";
    for (std::size_t nAt = strPane.find(strEnd); nAt != std::wstring::npos;
         nAt = strPane.find(strEnd, nAt + 1)) {
      ++nCount;
    }
    return nCount;
  }

  // Prints a marker and pumps until it shows: every message raised before is then in the pane.
  bool ShowAllRaisedSoFar() {
    // Counts the markers already there, so that a test can call this repeatedly: with two markers
    // in the pane it waits for the third, not for one left by an earlier call.
    const int nMarkers = LinesShowing(Printed(), L"marker") + 1;
    Window().Printf(L"%s\n", L"marker");
    return uitest::WaitFor([&] { return LinesShowing(Printed(), L"marker") == nMarkers; });
  }

  // The level is padded to eight characters: "ERROR" and "connected" give "  ERROR
  // connected\r\n". The line end is part of the result, so a search for it fails if anything
  // follows the text.
  static std::string FileLine(const char* szLevel, const std::string& strText) {
    std::string strLevel = szLevel;
    strLevel.resize(8, ' ');
    return "  " + strLevel + strText + "\r\n";
  }

  // What SetUp replaced; TearDown installs it again.
  QtMessageHandler m_pfnOriginal = nullptr;
};

// --- Each kind of message, with and without a category -------------------------------------------

struct KindCase {
  const char* szName;
  QtMsgType type;
  bool bInCategory;
  // The file's word for the level, which is not always Qt's: a critical message is logged as
  // ERROR.
  const char* szFileLevel;
  const wchar_t* szShown;  // in the pane after the counter
  const char* szLogged;    // in the file after the level
};

// The text goes through "%s" so that a percent sign in it is not read as a format. Each kind needs
// its own macro, and the qC variants check first whether lcNet is switched on for that kind.
void Raise(QtMsgType type, bool bInCategory, const char* szText) {
  switch (type) {
    case QtDebugMsg:
      if (bInCategory) qCDebug(lcNet, "%s", szText);
      else qDebug("%s", szText);
      break;
    case QtInfoMsg:
      if (bInCategory) qCInfo(lcNet, "%s", szText);
      else qInfo("%s", szText);
      break;
    case QtWarningMsg:
      if (bInCategory) qCWarning(lcNet, "%s", szText);
      else qWarning("%s", szText);
      break;
    case QtCriticalMsg:
      if (bInCategory) qCCritical(lcNet, "%s", szText);
      else qCritical("%s", szText);
      break;
    case QtFatalMsg:
      break;  // only in a process of its own: see QtMessageProcessTest.cpp
  }
}

class QtMessageKindTest : public QtRouteTest, public ::testing::WithParamInterface<KindCase> {};

// The category is added for the pane and the file only: with lcNet both hold "[quorinlog.test.net]
// connected", while the recorder still gets "connected".
TEST_P(QtMessageKindTest, ShowsTheMessageAndLogsItAtItsLevel) {
  const KindCase& c = GetParam();
  Open();
  Window().RouteQtMessages();
  Raise(c.type, c.bInCategory, "connected");
  ASSERT_TRUE(ShowAllRaisedSoFar());
  EXPECT_EQ(LinesShowing(Printed(), c.szShown), 1) << platform::ToUtf8(Printed());
  EXPECT_EQ(TimesReceived("connected"), 1) << "the previous handler gets the bare message";

  const std::string strFile = CloseAndReadEngineFile();
  EXPECT_NE(strFile.find(FileLine(c.szFileLevel, c.szLogged)), std::string::npos) << strFile;
}

// Four kinds, each with and without a category. Messages without one belong to Qt's category
// "default", which is not shown in brackets.
INSTANTIATE_TEST_SUITE_P(
    Kinds, QtMessageKindTest,
    ::testing::Values(
        KindCase{"Debug", QtDebugMsg, false, "DEBUG", L"connected", "connected"},
        KindCase{"Info", QtInfoMsg, false, "INFO", L"connected", "connected"},
        KindCase{"Warning", QtWarningMsg, false, "WARNING", L"connected", "connected"},
        KindCase{"Critical", QtCriticalMsg, false, "ERROR", L"connected", "connected"},
        KindCase{"DebugInCategory", QtDebugMsg, true, "DEBUG", L"[quorinlog.test.net] connected",
                 "[quorinlog.test.net] connected"},
        KindCase{"InfoInCategory", QtInfoMsg, true, "INFO", L"[quorinlog.test.net] connected",
                 "[quorinlog.test.net] connected"},
        KindCase{"WarningInCategory", QtWarningMsg, true, "WARNING",
                 L"[quorinlog.test.net] connected", "[quorinlog.test.net] connected"},
        KindCase{"CriticalInCategory", QtCriticalMsg, true, "ERROR",
                 L"[quorinlog.test.net] connected", "[quorinlog.test.net] connected"}),
    CaseName());

// --- Texts and category names as Qt may hand them over ----------------------------------------

struct TextCase {
  const char* szName;
  // May be null, as in a QMessageLogContext that was given no category.
  const char* szCategory;
  QString strMessage;
  std::wstring strShown;  // in the pane after the counter
  std::string strLogged;  // in the file after the level
};

class QtMessageTextTest : public QtRouteTest, public ::testing::WithParamInterface<TextCase> {};

// Hands the message to Qt directly, because the logging macros would not allow a null category or
// one that is not valid UTF-8.
TEST_P(QtMessageTextTest, ArrivesAsALineOfItsOwn) {
  const TextCase& c = GetParam();
  Open();
  Window().RouteQtMessages();
  // Without a place in the code, so that the file's line is the text alone (see
  // QtMessageContextTest.cpp for the place).
  qt_message_output(QtWarningMsg, QMessageLogContext(nullptr, 0, nullptr, c.szCategory),
                    c.strMessage);
  ASSERT_TRUE(ShowAllRaisedSoFar());
  EXPECT_EQ(LinesShowing(Printed(), c.strShown), 1) << platform::ToUtf8(Printed());
  const std::string strFile = CloseAndReadEngineFile();
  const std::size_t nAt = strFile.find(FileLine("WARNING", c.strLogged));
  ASSERT_NE(nAt, std::string::npos) << strFile;
  // For "done\n" a second line end added by the bridge would give "done\r\n\r\n", so the character
  // after the expected line would be '\r'. Should the line be the last of the file, the index
  // equals size(), where std::string yields a null character.
  EXPECT_NE(strFile[nAt + FileLine("WARNING", c.strLogged).size()], '\r') << "one line end";
}

// The length 12 in EndsAtANul is 6 + 1 + 5 characters; without it fromUtf8 would stop at the null
// and the case would test nothing. A lone surrogate and the byte 0xff have no valid reading, so
// each becomes U+FFFD, which is EF BF BD in the file. "defaults" keeps its brackets: only the
// whole name "default" goes without. A line break inside a message stays one character in the pane
// and becomes "\r\n" in the file.
INSTANTIATE_TEST_SUITE_P(
    Texts, QtMessageTextTest,
    ::testing::Values(
        TextCase{"Empty", "default", QString(), L"", ""},
        TextCase{"NoCategoryAtAll", nullptr, QStringLiteral("bare"), L"bare", "bare"},
        TextCase{"EndsItsOwnLine", "default", QStringLiteral("done\n"), L"done", "done"},
        TextCase{"SpansLines", "default", QStringLiteral("one\ntwo"), L"one\ntwo",
                 "one\r\ntwo"},
        TextCase{"LooksLikeAFormat", "default", QStringLiteral("%s %d %n %%"), L"%s %d %n %%",
                 "%s %d %n %%"},
        TextCase{"EndsAtANul", "default", QString::fromUtf8("before\0after", 12), L"before",
                 "before"},
        TextCase{"NotAsciiAndBeyondTheBmp", "default",
                 QString::fromUtf8("\xed\x95\x9c\xea\xb8\x80 \xf0\x9f\x93\x9c"),
                 L"\uD55C\uAE00 \U0001F4DC", "\xed\x95\x9c\xea\xb8\x80 \xf0\x9f\x93\x9c"},
        TextCase{"LoneSurrogate", "default", QString(QChar(0xD800)) + u'x', L"\uFFFDx",
                 "\xef\xbf\xbdx"},
        TextCase{"CategoryNotUtf8", "net\xff", QStringLiteral("up"), L"[net\uFFFD] up",
                 "[net\xef\xbf\xbd] up"},
        TextCase{"CategoryThatOnlyStartsLikeDefault", "defaults", QStringLiteral("x"),
                 L"[defaults] x", "[defaults] x"}),
    CaseName());

TEST_F(QtRouteTest, ALongMessageShowsItsStartAndIsLoggedWhole) {
  Open();
  Window().RouteQtMessages();
  const std::string strLong(200000, 'x');
  qWarning("%s", strLong.c_str());
  ASSERT_TRUE(ShowAllRaisedSoFar());
  // Uses find and not LinesShowing, since the shown line does not end after the text but goes on
  // with the note on what was left out. The 1000 characters are only a lower bound for the start
  // that has to show.
  EXPECT_NE(Printed().find(L"]:\t " + std::wstring(1000, L'x')), std::wstring::npos);
  EXPECT_NE(Printed().find(L"characters left out]"), std::wstring::npos);
  const std::string strFile = CloseAndReadEngineFile();
  EXPECT_NE(strFile.find(FileLine("WARNING", strLong)), std::string::npos);
}

// --- Qt's category rules -------------------------------------------------------------------------

TEST_F(QtRouteTest, AMessageThatACategoryRuleSwitchesOffNeverArrives) {
  Open();
  Window().RouteQtMessages();
  // Set after the route is in place: the rules act on categories that are already in use, and the
  // bridge needs no notice of the change.
  SetRules(QStringLiteral("quorinlog.test.muted.warning=false"));
  // The macro asks the category first, so no handler is called at all. The critical below still
  // passes, because the rule names only warnings.
  qCWarning(lcMuted, "%s", "muted warning");
  qCCritical(lcMuted, "%s", "critical of the muted category");
  ASSERT_TRUE(ShowAllRaisedSoFar());
  EXPECT_EQ(LinesShowing(Printed(), L"[quorinlog.test.muted] muted warning"), 0);
  EXPECT_EQ(LinesShowing(Printed(), L"[quorinlog.test.muted] critical of the muted category"), 1);
  EXPECT_EQ(TimesReceived("muted warning"), 0);
  EXPECT_EQ(CloseAndReadEngineFile().find("muted warning"), std::string::npos);
}

// --- The previous handler ------------------------------------------------------------------------

struct PreviousCase {
  const char* szName;
  // Passed to RouteQtMessages. Leaving the argument out means true: QtMessageKindTest does so and
  // expects the recorder to be called.
  bool bCallPrevious;
  int nTimesReceived;
};

class QtPreviousHandlerTest : public QtRouteTest,
                              public ::testing::WithParamInterface<PreviousCase> {};

// The pane shows the message in both cases; the flag only decides whether the bridge also calls
// the handler below it.
TEST_P(QtPreviousHandlerTest, GetsEachMessageUnlessTheHostSaysNo) {
  Open();
  Window().RouteQtMessages(GetParam().bCallPrevious);
  qWarning("%s", "for both");
  ASSERT_TRUE(ShowAllRaisedSoFar());
  EXPECT_EQ(LinesShowing(Printed(), L"for both"), 1);
  EXPECT_EQ(TimesReceived("for both"), GetParam().nTimesReceived);
}

INSTANTIATE_TEST_SUITE_P(Previous, QtPreviousHandlerTest,
                         ::testing::Values(PreviousCase{"Called", true, 1},
                                           PreviousCase{"NotCalled", false, 0}),
                         CaseName());

// --- Undoing the route ---------------------------------------------------------------------------

enum class Undo { kStopRouting, kDestroy, kDestroyOnAnotherThread };

struct UndoCase {
  const char* szName;
  Undo undo;
};

class QtRouteUndoTest : public QtRouteTest, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(QtRouteUndoTest, MessagesThenGoToThePreviousHandlerAlone) {
  Open();
  // With false the recorder gets nothing while the route stands, so a message it receives later
  // proves that the bridge is out of the way.
  Window().RouteQtMessages(false);
  EXPECT_NE(TopHandler(), &RecordingHandler);
  qWarning("%s", "while routed");
  ASSERT_TRUE(ShowAllRaisedSoFar());
  EXPECT_EQ(TimesReceived("while routed"), 0);

  switch (GetParam().undo) {
    case Undo::kStopRouting:
      Window().StopRoutingQtMessages();
      break;
    case Undo::kDestroy:
      m_pWindow.reset();
      break;
    case Undo::kDestroyOnAnotherThread:
      // Ownership passes to the thread, which deletes the window; the join makes sure that the
      // destructor has finished before TopHandler is checked.
      std::thread([pWindow = m_pWindow.release()] { delete pWindow; }).join();
      platform::ui::PumpMessages();  // the widget goes on its own thread
      break;
  }
  EXPECT_EQ(TopHandler(), &RecordingHandler);
  qWarning("%s", "after");
  EXPECT_EQ(TimesReceived("after"), 1);
  // Only after kStopRouting is there still a window; the other two ways left m_pWindow empty.
  if (m_pWindow) {
    ASSERT_TRUE(ShowAllRaisedSoFar());
    EXPECT_EQ(LinesShowing(Printed(), L"after"), 0);
    // Once more is not twice: the handler goes on top again, above the same previous one.
    Window().RouteQtMessages(false);
    // Were the second call to put the bridge above itself, the message would show twice, or a
    // single StopRoutingQtMessages would not bring the recorder back on top.
    Window().RouteQtMessages(false);
    qWarning("%s", "routed again");
    ASSERT_TRUE(ShowAllRaisedSoFar());
    EXPECT_EQ(LinesShowing(Printed(), L"routed again"), 1);
    EXPECT_EQ(TimesReceived("routed again"), 0);
    Window().StopRoutingQtMessages();
    EXPECT_EQ(TopHandler(), &RecordingHandler);
  }
}

INSTANTIATE_TEST_SUITE_P(Undo, QtRouteUndoTest,
                         ::testing::Values(UndoCase{"StopRouting", Undo::kStopRouting},
                                           UndoCase{"Destroy", Undo::kDestroy},
                                           UndoCase{"DestroyOnAnotherThread",
                                                    Undo::kDestroyOnAnotherThread}),
                         CaseName());

// --- A handler that the host installs above the bridge's ---------------------------------------

// The host's handler: records each message and hands it on to the handler it replaced, as a host's
// handler that keeps Qt's output does.
std::vector<std::string> g_hostReceived;  // the window's thread only
// What lay below the host's handler when it was installed: the bridge if routed before, otherwise
// the recorder. It is not updated when the route stops.
QtMessageHandler g_pfnBelowHost = nullptr;

void HostHandler(QtMsgType type, const QMessageLogContext& context, const QString& strMessage) {
  g_hostReceived.push_back(strMessage.toStdString());
  // This may still call the bridge after the route was stopped, since nobody can take a handler
  // out from under another one. The bridge then has to pass the message on without showing it.
  if (g_pfnBelowHost) g_pfnBelowHost(type, context, strMessage);
}

enum class Step { kRoute, kStop, kHostOn, kHostOff };

struct ChainCase {
  const char* szName;
  std::vector<Step> steps;  // kHostOff only while the host's handler is on top
};

class QtRouteChainTest : public QtRouteTest, public ::testing::WithParamInterface<ChainCase> {
 protected:
  // The base class takes HostHandler out of Qt first, so it can no longer be called when its state
  // is reset.
  void TearDown() override {
    QtRouteTest::TearDown();
    g_hostReceived.clear();
    g_pfnBelowHost = nullptr;
  }
};

// bRouted and bHostOn keep what should hold after each step. A message with a text of its own then
// has to reach the pane and the host's handler exactly when these say so, and the recorder once in
// every state.
TEST_P(QtRouteChainTest, EveryHandlerGetsEachMessageOnceWhateverTheOrder) {
  Open();
  bool bRouted = false;
  bool bHostOn = false;
  int nStep = 0;
  for (const Step step : GetParam().steps) {
    switch (step) {
      case Step::kRoute:
        Window().RouteQtMessages();
        bRouted = true;
        break;
      case Step::kStop:
        Window().StopRoutingQtMessages();
        bRouted = false;
        break;
      case Step::kHostOn:
        g_pfnBelowHost = qInstallMessageHandler(&HostHandler);
        bHostOn = true;
        break;
      case Step::kHostOff:
        // Puts back what the host found, as a host would, even if that is a bridge whose route has
        // been stopped. The returned handler must be the host's own, or the order of steps in the
        // table is wrong.
        ASSERT_EQ(qInstallMessageHandler(g_pfnBelowHost), &HostHandler);
        bHostOn = false;
        break;
    }
    const std::string strText = "after step " + std::to_string(++nStep);
    qWarning("%s", strText.c_str());
    ASSERT_TRUE(ShowAllRaisedSoFar());
    EXPECT_EQ(LinesShowing(Printed(), platform::FromUtf8(strText)), bRouted ? 1 : 0) << strText;
    EXPECT_EQ(std::count(g_hostReceived.begin(), g_hostReceived.end(), strText), bHostOn ? 1 : 0)
        << strText;
    EXPECT_EQ(TimesReceived(strText), 1) << strText << " at Qt's own handler";
  }
  EXPECT_EQ(TopHandler(), &RecordingHandler) << "Qt has its own handler back in the end";
}

constexpr Step kRoute = Step::kRoute, kStop = Step::kStop, kHostOn = Step::kHostOn,
               kHostOff = Step::kHostOff;

// Each order ends with the route stopped and the host gone, which the last check of the test
// relies on. In HostLeavesWhileTheRouteIsStopped, kHostOff brings the stopped bridge back on top:
// the message after it must reach the recorder but not the pane. In
// RoutedTwiceWhileTheHostIsAbove, a bridge installed again above the host would be in the chain
// twice, and messages would circle between the two.
INSTANTIATE_TEST_SUITE_P(
    Orders, QtRouteChainTest,
    ::testing::Values(
        ChainCase{"RoutedAgainUnderTheHost",
                  {kRoute, kHostOn, kStop, kRoute, kStop, kHostOff, kRoute, kStop}},
        ChainCase{"RoutedTwiceWhileTheHostIsAbove",
                  {kRoute, kHostOn, kRoute, kStop, kHostOff, kRoute, kStop}},
        ChainCase{"HostLeavesWhileTheRouteIsStopped",
                  {kRoute, kHostOn, kStop, kHostOff, kRoute, kStop}},
        ChainCase{"HostComesAndGoesWhileRouted", {kRoute, kHostOn, kHostOff, kStop, kRoute, kStop}},
        ChainCase{"HostBelow", {kHostOn, kRoute, kStop, kRoute, kStop, kHostOff}}),
    CaseName());

TEST_F(QtRouteTest, AWindowThatDoesNotTakeTheMessagesCannotStopThem) {
  Open();
  CDlgLogWindow other(L"Other", nullptr);
  // Tried once before any route exists and again below while Window() holds it; neither may have
  // an effect.
  other.StopRoutingQtMessages();
  Window().RouteQtMessages();
  other.StopRoutingQtMessages();
  qWarning("%s", "still routed");
  ASSERT_TRUE(ShowAllRaisedSoFar());
  EXPECT_EQ(LinesShowing(Printed(), L"still routed"), 1);
}

TEST_F(QtRouteTest, ASecondWindowTakesOverAndTheFirstOneGoesQuietly) {
  Open();
  Window().RouteQtMessages();
  TempDir logDir, configDir;
  auto pSecond = std::make_unique<CDlgLogWindow>(L"Second", nullptr);
  pSecond->SetLogPath(logDir.Dir(), configDir.Dir());
  // Fetched while the second window exists, since the file is removed only after it is gone.
  const CString strSecondFile = Access::EngineFilePath(*pSecond);
  const auto secondPane = [&] {
    auto* pWidget = static_cast<QPlainTextEdit*>(Access::Pane(*pSecond).GetWidget());
    return pWidget->toPlainText().toStdWString();
  };
  // ShowAllRaisedSoFar waits for the fixture's window only, so the second pane needs a wait of its
  // own.
  const auto secondShows = [&](const std::wstring& strText) {
    return uitest::WaitFor([&] { return LinesShowing(secondPane(), strText) == 1; });
  };
  pSecond->RouteQtMessages();
  qWarning("%s", "to the second");
  EXPECT_TRUE(secondShows(L"to the second"));
  ASSERT_TRUE(ShowAllRaisedSoFar());
  // The route moves to the second window; it is not shared between the two.
  EXPECT_EQ(LinesShowing(Printed(), L"to the second"), 0);

  // Closing a window that has lost the route must not take the bridge away from the one that has
  // it now.
  CloseWindow();  // the first one: the second keeps the messages
  qWarning("%s", "still the second");
  EXPECT_TRUE(secondShows(L"still the second"));
  EXPECT_NE(TopHandler(), &RecordingHandler);

  pSecond.reset();
  EXPECT_EQ(TopHandler(), &RecordingHandler);
  qWarning("%s", "the previous handler's");
  EXPECT_EQ(TimesReceived("the previous handler's"), 1);
  std::error_code ec;
  std::filesystem::remove(platform::ToFileSystemPath(strSecondFile), ec);
}

// --- Many threads --------------------------------------------------------------------------------

TEST_F(QtRouteTest, MessagesFromManyThreadsEachArriveOnce) {
  constexpr int kThreads = 8;
  constexpr int kEach = 100;  // with the banner, within the pane's 1000 lines
  Open();
  Window().RouteQtMessages();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) qWarning("thread %d message %d", t, i);
    });
  }
  // Joined before the marker is printed, so that every message was raised ahead of it.
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(ShowAllRaisedSoFar());
  const std::wstring strPane = Printed();
  const std::string strFile = CloseAndReadEngineFile();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const std::string strText = "thread " + std::to_string(t) + " message " + std::to_string(i);
      ASSERT_EQ(LinesShowing(strPane, platform::FromUtf8(strText)), 1) << strText;
      ASSERT_EQ(TimesReceived(strText), 1) << strText;
      const std::string strLine = FileLine("WARNING", strText);
      const std::size_t nAt = strFile.find(strLine);
      // Found once, and not again from the next character on, means exactly once. The line end in
      // strLine keeps "message 1" from matching "message 10".
      ASSERT_NE(nAt, std::string::npos) << strText;
      ASSERT_EQ(strFile.find(strLine, nAt + 1), std::string::npos) << strText;
    }
  }
}

// Looks at the recorder only: which window shows a given message depends on timing, but through
// every change of the route the recorder has to get each one, neither lost nor doubled.
TEST_F(QtRouteTest, EveryMessageReachesThePreviousHandlerOnceWhileTheRouteComesAndGoes) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  Open();
  Window().RouteQtMessages();
  std::atomic<int> nDone{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) qWarning("flap %d %d", t, i);
      ++nDone;
    });
  }
  // The window's thread stops and starts the route, and routes another window for a while, as
  // long as the messages come.
  TempDir logDir, configDir;
  CDlgLogWindow other(L"Other", nullptr);
  other.SetLogPath(logDir.Dir(), configDir.Dir());
  const CString strOtherFile = Access::EngineFilePath(other);
  // Four turns make a cycle: the other window takes the route, Window() takes it back, stops it
  // and starts it again. It repeats until every thread has raised its last message.
  for (int nTurn = 0; nDone < kThreads; ++nTurn) {
    switch (nTurn % 4) {
      case 0:
        other.RouteQtMessages();
        break;
      case 1:
        Window().RouteQtMessages();
        break;
      case 2:
        Window().StopRoutingQtMessages();
        break;
      case 3:
        Window().RouteQtMessages();
        break;
    }
    platform::ui::PumpMessages();
  }
  for (std::thread& thread : threads) thread.join();
  // The loop may end on any turn, with either window holding the route. Stopping both is harmless,
  // as the call does nothing for the one that does not.
  Window().StopRoutingQtMessages();
  other.StopRoutingQtMessages();
  EXPECT_EQ(TopHandler(), &RecordingHandler);
  // The total, 4 * 2000 = 8000, rules out extra messages; the loop below then checks that each
  // text came exactly once.
  EXPECT_EQ(TimesReceivedStartingWith("flap "), kThreads * kEach);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const std::string strText = "flap " + std::to_string(t) + " " + std::to_string(i);
      ASSERT_EQ(TimesReceived(strText), 1) << strText;
    }
  }
  std::error_code ec;
  std::filesystem::remove(platform::ToFileSystemPath(strOtherFile), ec);
}

// --- A window destroyed while other threads raise messages ---------------------------------------

struct RaceCase {
  const char* szName;
  bool bDestroyOnAnotherThread;
};

class QtRouteDestroyRaceTest : public QtRouteTest,
                               public ::testing::WithParamInterface<RaceCase> {};

TEST_P(QtRouteDestroyRaceTest, NoHandlerTouchesTheWindowOnceItsDestructionBegan) {
  constexpr int kRounds = 5;
  constexpr int kThreads = 4;
  for (int nRound = 0; nRound < kRounds; ++nRound) {
    Open();
    // With false, what the recorder counts in this round came past the bridge and not through it.
    Window().RouteQtMessages(false);
    std::atomic<bool> bStop{false};
    std::atomic<int> nRaised{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Bounds a round to 4 * 50000 messages, should bStop come late.
        for (int i = 0; !bStop && i < 50000; ++i) {
          qWarning("racing %d %d", t, i);
          ++nRaised;
        }
      });
    }
    // Makes sure that the threads are in full flow, so that the destruction falls among running
    // handlers.
    ASSERT_TRUE(uitest::WaitFor([&] { return nRaised > 200; }));
    const CString strFile = m_strEngineFile;
    if (GetParam().bDestroyOnAnotherThread) {
      std::thread([pWindow = m_pWindow.release()] { delete pWindow; }).join();
    } else {
      m_pWindow.reset();
    }
    // From here on, every message goes to the previous handler alone.
    const int nRaisedAtEnd = nRaised;
    // More messages have to come through after the window is gone; a handler that still used it
    // would do so here.
    ASSERT_TRUE(uitest::WaitFor([&] { return nRaised > nRaisedAtEnd + 200; }));
    bStop = true;
    for (std::thread& thread : threads) thread.join();
    platform::ui::PumpMessages();
    EXPECT_EQ(TopHandler(), &RecordingHandler) << "round " << nRound;
    EXPECT_GT(TimesReceivedStartingWith("racing "), 200) << "round " << nRound;
    std::error_code ec;
    std::filesystem::remove(platform::ToFileSystemPath(strFile), ec);
    m_strEngineFile.clear();
    // Each round counts from zero, or the messages of earlier rounds would satisfy the check for
    // more than 200.
    const std::lock_guard lock(g_mtxReceived);
    g_received.clear();
  }
}

INSTANTIATE_TEST_SUITE_P(Destroyer, QtRouteDestroyRaceTest,
                         ::testing::Values(RaceCase{"WindowThread", false},
                                           RaceCase{"AnotherThread", true}),
                         CaseName());

// --- Messages that come back into the bridge -----------------------------------------------------

TEST_F(QtRouteTest, APreviousHandlerThatRaisesAMessageItselfNeitherRecursesNorHangs) {
  Open();
  Window().RouteQtMessages();
  g_fnAlsoDo = [](const QString& strMessage) {
    // Raised while Qt is still inside the handler on this thread. Qt does not enter the installed
    // handler again then, so the message does not reach the pane.
    if (strMessage == QLatin1String("outer")) qWarning("%s", "raised by the previous handler");
  };
  qWarning("%s", "outer");
  ASSERT_TRUE(ShowAllRaisedSoFar());
  EXPECT_EQ(LinesShowing(Printed(), L"outer"), 1);
  EXPECT_EQ(LinesShowing(Printed(), L"raised by the previous handler"), 0);
  EXPECT_EQ(TimesReceived("outer"), 1);
}

TEST_F(QtRouteTest, AMessageHandedBackIntoTheBridgeGoesOneLevelDownToThePreviousHandlerAlone) {
  Open();
  Window().RouteQtMessages();
  const QtMessageHandler pfnBridge = TopHandler();
  // A previous handler that hands every message it gets back to the handler above it, with a "+"
  // more: without a bound, this would go round for ever.
  g_fnAlsoDo = [pfnBridge](const QString& strMessage) {
    // Calls the bridge directly and so gets round Qt's own guard against recursion; the bound has
    // to come from the bridge. "outer" goes to the pane and the recorder, "outer+" to the recorder
    // alone, and "outer++" is dropped.
    pfnBridge(QtWarningMsg, QMessageLogContext(), strMessage + u'+');
  };
  qWarning("%s", "outer");
  // Emptied before pumping, so that messages Qt may raise meanwhile are not handed back as well.
  g_fnAlsoDo = nullptr;
  ASSERT_TRUE(ShowAllRaisedSoFar());
  EXPECT_EQ(LinesShowing(Printed(), L"outer"), 1);
  EXPECT_EQ(LinesShowing(Printed(), L"outer+"), 0);
  EXPECT_EQ(TimesReceived("outer"), 1);
  EXPECT_EQ(TimesReceived("outer+"), 1);
  EXPECT_EQ(TimesReceived("outer++"), 0);
}

TEST_F(QtRouteTest, APreviousHandlerMayStopTheRoutingWhileItRuns) {
  Open();
  Window().RouteQtMessages();
  g_fnAlsoDo = [this](const QString& strMessage) {
    // The bridge is still running further up this thread's stack, so stopping must not wait for
    // that call to end, or it would wait for itself.
    if (strMessage == QLatin1String("stop here")) Window().StopRoutingQtMessages();
  };
  qWarning("%s", "stop here");
  g_fnAlsoDo = nullptr;
  EXPECT_EQ(TopHandler(), &RecordingHandler);
  qWarning("%s", "after the stop");
  ASSERT_TRUE(ShowAllRaisedSoFar());
  // The message that triggers the stop was taken while the route stood, so it still shows.
  EXPECT_EQ(LinesShowing(Printed(), L"stop here"), 1);
  EXPECT_EQ(LinesShowing(Printed(), L"after the stop"), 0);
  EXPECT_EQ(TimesReceived("after the stop"), 1);
}

TEST_F(QtRouteTest, APreviousHandlerMayDestroyTheWindow) {
  Open();
  Window().RouteQtMessages();
  g_fnAlsoDo = [this](const QString& strMessage) {
    // Deletes the window from inside a message that the bridge is handling: once the previous
    // handler returns, the bridge may not touch the window any more.
    if (strMessage == QLatin1String("last words")) m_pWindow.reset();
  };
  qWarning("%s", "last words");
  g_fnAlsoDo = nullptr;
  EXPECT_FALSE(m_pWindow);
  EXPECT_EQ(TopHandler(), &RecordingHandler);
  qWarning("%s", "after the window");
  // There is no pane left to look at, so the recorder alone shows that messages still flow.
  EXPECT_EQ(TimesReceived("after the window"), 1);
}

}  // namespace
