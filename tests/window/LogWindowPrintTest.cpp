// Printing through a real log window: the display forms in the pane, the log texts and their
// lengths, the descriptions of codes, the line counter, the hand-off to the window's thread, and
// texts that look like formats.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/Text.h"
#include "platform/WideFormat.h"
#include "tests/support/CaseName.h"
#include "tests/window/LogWindowFixture.h"

namespace {

using logwindowtest::Access;
using logwindowtest::LogWindowTest;

// --- The four display forms ----------------------------------------------------------------------

struct FormCase {
  const char* szName;
  bool bTimeStamped;
  bool bCoded;
  int nCode;
  const wchar_t* szMessage;
  const wchar_t* szAfterPrefix;  // the pane's text after "[000001]:" or "[hh:mm:ss.mmm]:"
  int nLogLength;
};

class DisplayFormTest : public LogWindowTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(DisplayFormTest, ShowsTheLineAndReturnsTheLengthOfTheLogText) {
  const FormCase& c = GetParam();
  WriteSettings(c.bTimeStamped ? "Prefix Time Stamp=1\n" : "Prefix Time Stamp=0\n");
  Open();
  const int nResult = c.bCoded ? Window().Printf(c.nCode, L"%s", c.szMessage)
                               : Window().Printf(L"%s", c.szMessage);
  EXPECT_EQ(nResult, c.nLogLength);
  ASSERT_TRUE(WaitForPrintedEnd(c.szAfterPrefix)) << platform::ToUtf8(Printed());

  const std::wstring strPrinted = Printed();
  if (c.bTimeStamped) {
    EXPECT_TRUE(std::regex_match(platform::ToUtf8(strPrinted.substr(0, 15)),
                                 std::regex(R"(\[\d\d:\d\d:\d\d\.\d\d\d\]:)")))
        << platform::ToUtf8(strPrinted);
    EXPECT_EQ(strPrinted.substr(15), c.szAfterPrefix);
    EXPECT_EQ(Access::PrintCount(Window()), 0) << "time-stamped lines leave the counter alone";
  } else {
    EXPECT_EQ(strPrinted, std::wstring(L"[000001]:") + c.szAfterPrefix);
  }
}

constexpr int E_FAIL_CODE = static_cast<int>(0x80004005u);

INSTANTIATE_TEST_SUITE_P(
    Forms, DisplayFormTest,
    ::testing::Values(
        FormCase{"NumberedWithoutCode", false, false, 0, L"hello", L"\t hello", 5},
        FormCase{"NumberedWithoutCodeAddsNoLineEnd", false, false, 0, L"a\n", L"\t a\n", 2},
        // The only form without a blank after the TAB.
        FormCase{"NumberedWithCode", false, true, 0, L"", L"\t[Info: No Error] \n", 17},
        FormCase{"NumberedWithCodeKeepsOneLineEnd", false, true, 4, L"m\n",
                 L"\t[(Error No = 04, Reason = LOGLEVEL_ERROR] m\n", 44},
        FormCase{"NumberedWithCodeEndsACrWithOneLineBreak", false, true, 4, L"m\r",
                 L"\t[(Error No = 04, Reason = LOGLEVEL_ERROR] m\n", 44},
        FormCase{"StampedWithoutCode", true, false, 0, L"hello", L"\t hello", 5},
        FormCase{"StampedWithCode", true, true, E_FAIL_CODE, L"m",
                 L"\t [(Error No = -2147467259, Reason = Unspecified Failure] m\n", 57}),
    CaseName());

TEST_F(LogWindowTest, MessagesWithoutLineEndsShareALine) {
  Open();
  Window().Printf(L"%d-%s", 7, L"x");
  Window().Printf(L"%s", L"y\n");
  ASSERT_TRUE(WaitForPrintedEnd(L"y\n"));
  EXPECT_EQ(Printed(), L"[000001]:\t 7-x[000002]:\t y\n");
}

// --- Descriptions of codes -----------------------------------------------------------------------

struct CodeCase {
  const char* szName;
  int nCode;
  const wchar_t* szDescription;
};

class ErrorDescriptionTest : public LogWindowTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ErrorDescriptionTest, DescribesTheCode) {
  EXPECT_EQ(Access::ErrorDescription(Window(), GetParam().nCode), GetParam().szDescription);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorDescriptionTest,
    ::testing::Values(
        CodeCase{"Ok", 0, L"Info: No Error"},
        CodeCase{"Normal", 0x1, L"(Error No = 01, Reason = LOGLEVEL_NORMAL"},
        CodeCase{"Warning", 0x2, L"(Error No = 02, Reason = LOGLEVEL_WARNING"},
        CodeCase{"Error", 0x4, L"(Error No = 04, Reason = LOGLEVEL_ERROR"},
        CodeCase{"Debug", 0x8, L"(Error No = 08, Reason = LOGLEVEL_DEBUG"},
        CodeCase{"Debug2", 0x10, L"(Error No = 16, Reason = LOGLEVEL_DEBUG2"},
        CodeCase{"Debug3", 0x20, L"(Error No = 32, Reason = LOGLEVEL_DEBUG3"},
        CodeCase{"Info", 0x40, L"(Error No = 64, Reason = LOGLEVEL_INFO"},
        CodeCase{"DebugF", 0x100, L"(Error No = 256, Reason = LOGLEVEL_DEBUGF"},
        CodeCase{"NotImpl", static_cast<int>(0x80004001u),
                 L"(Error No = -2147467263, Reason = Not implemented"},
        CodeCase{"Pointer", static_cast<int>(0x80004003u),
                 L"(Error No = -2147467261, Reason = Invalid pointer"},
        CodeCase{"Abort", static_cast<int>(0x80004004u),
                 L"(Error No = -2147467260, Reason = Operation abortedv"},
        CodeCase{"Fail", static_cast<int>(0x80004005u),
                 L"(Error No = -2147467259, Reason = Unspecified Failure"},
        CodeCase{"Pending", static_cast<int>(0x8000000Au),
                 L"(Error No = -2147483638, Reason = The data necessary to complete this "
                 L"operation is not yet available"},
        CodeCase{"AccessDenied", static_cast<int>(0x80070005u),
                 L"(Error No = -2147024891, Reason = Access to method denied"},
        CodeCase{"OutOfMemory", static_cast<int>(0x8007000Eu),
                 L"(Error No = -2147024882, Reason = Out of memory"},
        CodeCase{"InvalidArg", static_cast<int>(0x80070057u),
                 L"(Error No = -2147024809, Reason = Invalid argument"},
        CodeCase{"CombinedLevelsAreUnknown", 3, L"(Error No = 03, Reason = Unknown error)"},
        CodeCase{"AllLevelsAreUnknown", 255, L"(Error No = 255, Reason = Unknown error)"},
        CodeCase{"NoLevel", 128, L"(Error No = 128, Reason = Unknown error)"},
        CodeCase{"Negative", -1, L"(Error No = -1, Reason = Unknown error)"}),
    CaseName());

// --- The line counter ----------------------------------------------------------------------------

TEST_F(LogWindowTest, CounterShowsSevenDigitsOnceThenRestartsAtZero) {
  Open();
  Access::SetPrintCount(Window(), 999998);
  for (int i = 0; i < 3; ++i) Window().Printf(L"%s", L"a\n");
  Window().Printf(4, L"%s", L"b");
  ASSERT_TRUE(WaitForPrintedEnd(L"b\n"));
  EXPECT_EQ(Printed(),
            L"[999999]:\t a\n[1000000]:\t a\n[000000]:\t a\n"
            L"[000001]:\t[(Error No = 04, Reason = LOGLEVEL_ERROR] b\n");
}

TEST_F(LogWindowTest, LinesFromSeveralThreadsAllArriveWithDistinctNumbers) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 300;
  Open();
  Window().SetDisplayLogLineCnt(kThreads * kPerThread + 100);

  std::atomic<int> nFinished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        if (t % 2) {
          Window().Printf(L"t%d %d\n", t, i);
        } else {
          Window().Printf(CString(L"t" + std::to_wstring(t) + L" " + std::to_wstring(i) + L"\n"));
        }
      }
      ++nFinished;
    });
  }
  const auto LineCount = [&] {
    const std::wstring strPrinted = Printed();
    return std::count(strPrinted.begin(), strPrinted.end(), L'\n');
  };
  // The window's thread keeps showing lines while the threads print.
  const bool bAllShown = uitest::WaitFor(
      [&] { return nFinished == kThreads && LineCount() == kThreads * kPerThread; });
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(bAllShown) << LineCount() << " lines";

  std::set<int> numbers;
  std::vector<int> nextOfThread(kThreads, 0);
  const std::wregex line(LR"(\[(\d{6})\]:\t t(\d) (\d+))");
  std::wistringstream in(Printed());
  for (std::wstring strLine; std::getline(in, strLine);) {
    std::wsmatch match;
    ASSERT_TRUE(std::regex_match(strLine, match, line)) << platform::ToUtf8(strLine);
    numbers.insert(std::stoi(match[1]));
    const int t = std::stoi(match[2]);
    EXPECT_EQ(std::stoi(match[3]), nextOfThread[t]++) << "one thread's lines keep their order";
  }
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), kThreads * kPerThread);
}

// --- The hand-off message ------------------------------------------------------------------------

TEST_F(LogWindowTest, UpdateMessageWithoutTextChangesNothing) {
  Open();
  EXPECT_EQ(Window().SendMessage(WM_UPDATECTRLDATA, 0, 0), 0);
  EXPECT_TRUE(Window().PostMessage(WM_UPDATECTRLDATA, 0, 0));
  // Messages posted by one thread arrive in order: once this one shows, the empty one was handled.
  auto* pText = new CString(L"marker\n");
  if (!Window().PostMessage(WM_UPDATECTRLDATA, reinterpret_cast<WPARAM>(pText), 0)) delete pText;
  ASSERT_TRUE(WaitForPrintedEnd(L"marker\n"));
  EXPECT_EQ(Printed(), L"marker\n");
}

// A backlog printed line by line, or posted as one text of many lines.
class BacklogTest : public LogWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BacklogTest, WindowHandlesOtherEventsWhileABacklogIsShown) {
  constexpr int kLines = 5000;
  Open();
  // A limit that keeps every line, so that the widget has more to catch up with than one turn adds.
  ASSERT_TRUE(Window().SetDisplayLogLineCnt(2 * kLines));
  std::wstring strLast;
  if (GetParam()) {
    auto* pText = new CString;
    for (int i = 1; i <= kLines; ++i) *pText += platform::Format(L"line %d\n", i);
    if (!Window().PostMessage(WM_UPDATECTRLDATA, reinterpret_cast<WPARAM>(pText), 0)) delete pText;
    strLast = platform::Format(L"line %d\n", kLines);
  } else {
    for (int i = 1; i <= kLines; ++i) Window().Printf(L"%s", L"x\n");
    strLast = platform::Format(L"[%06d]:\t x\n", kLines);
  }
  // Posted after every text: it runs once the window's thread lets other events through.
  std::wstring strPrintedThen;
  bool bRan = false;
  QMetaObject::invokeMethod(
      qApp, [&] { strPrintedThen = Printed(), bRan = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(uitest::WaitFor([&] { return bRan && Printed().ends_with(strLast); }));
  EXPECT_FALSE(strPrintedThen.ends_with(strLast)) << "the backlog held up the window's events";
}

INSTANTIATE_TEST_SUITE_P(Arrivals, BacklogTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Posted" : "Printed"; });

TEST_F(LogWindowTest, TextsForAWindowThatIsGoneAreFreed) {
  Open();
  // The wake message posted for this line goes with the window, unhandled.
  Window().Printf(L"%s", L"lost\n");
  ASSERT_TRUE(Window().DestroyWindow());
  for (int i = 0; i < 3000; ++i) {
    EXPECT_EQ(Window().Printf(L"%s", L"gone\n"), 5);
  }
  EXPECT_FALSE(Access::Pane(Window()).HasQueuedText());
}

// --- Before the window exists --------------------------------------------------------------------

TEST_F(LogWindowTest, PrintfBeforeSetLogPathReturnsTheLengthAndShowsNothing) {
  EXPECT_EQ(Window().Printf(L"%s", L"early"), 5);
  EXPECT_EQ(Window().Printf(8, L"%s", L"early"), 47);
  Open();
  Window().Printf(L"%s", L"marker\n");
  ASSERT_TRUE(WaitForPrintedEnd(L"marker\n"));
  EXPECT_EQ(PaneText().find(L"early"), std::wstring::npos);
}

// --- The pane's line limit -----------------------------------------------------------------------

struct LimitCase {
  const char* szName;
  int nRequested;
  int nLimit;
};

class LineLimitTest : public LogWindowTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LineLimitTest, PaneKeepsAtLeastAThousandLines) {
  Open();
  EXPECT_TRUE(Window().SetDisplayLogLineCnt(GetParam().nRequested));
  const int nLines = GetParam().nLimit + 50;
  for (int i = 1; i <= nLines; ++i) Window().Printf(L"%s", L"x\n");
  ASSERT_TRUE(WaitForPrintedEnd(platform::Format(L"[%06d]:\t x\n", nLines)));
  // Over the limit the pane drops one old line per new one: the limit, and the empty last line.
  EXPECT_EQ(Access::Pane(Window()).GetLineCount(), GetParam().nLimit + 1);
}

INSTANTIATE_TEST_SUITE_P(Limits, LineLimitTest,
                         ::testing::Values(LimitCase{"TenBecomesAThousand", 10, 1000},
                                           LimitCase{"JustBelowBecomesAThousand", 999, 1000},
                                           LimitCase{"AThousandStays", 1000, 1000},
                                           LimitCase{"MoreStays", 1500, 1500}),
                         CaseName());

// --- Texts printed as they stand -----------------------------------------------------------------

// Outside text, either printed as it stands (Printf(CString): "%%" is one "%", every other
// conversion shows as written) or passed as the argument of "%s" (arrives once, unformatted, with
// U+FFFD for a unit that is no character). The pane shows it after "[000001]:\t ", and the log
// file holds its UTF-8 form.
struct TextCase {
  const char* szName;
  bool bAsFormatArgument;
  CString strText;
  CString strShown;
};

class PrintTextTest : public LogWindowTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PrintTextTest, ShowsAndLogsOutsideTextUnformatted) {
  Open();
  const TextCase& c = GetParam();
  const int nLength = c.bAsFormatArgument ? Window().Printf(L"%s", c.strText.c_str())
                                          : Window().Printf(c.strText);
  EXPECT_EQ(nLength, static_cast<int>(c.strShown.size()));
  Window().Printf(L"%s", L"\n");
  ASSERT_TRUE(WaitForPrintedEnd(L"[000002]:\t \n"));
  EXPECT_EQ(Printed(), L"[000001]:\t " + c.strShown + L"[000002]:\t \n");
  EXPECT_NE(CloseAndReadEngineFile().find("DEBUG   " + platform::ToUtf8(c.strShown)),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PrintTextTest,
    ::testing::Values(
        TextCase{"ConversionsWithoutArguments", false, L"%s%n%x", L"%s%n%x"},
        TextCase{"ALonePercent", false, L"%", L"%"},
        TextCase{"DoubledPercentIsOne", false, L"100%% sure", L"100% sure"},
        TextCase{"DoubledPercentBeforeALetter", false, L"%%s", L"%s"},
        TextCase{"OddRunOfPercents", false, L"%%%d", L"%%d"},
        TextCase{"ArgumentConversions", true, L"%n%s%x", L"%n%s%x"},
        TextCase{"ArgumentLonePercent", true, L"%", L"%"},
        TextCase{"ArgumentBraces", true, L"{}", L"{}"},
        TextCase{"ArgumentSurrogate", true, CString{L'a', static_cast<wchar_t>(0xD800), L'b'},
                 L"a\ufffdb"}),
    CaseName());

// --- Long lines ----------------------------------------------------------------------------------

// The pane shows the first MAX_LINE_CHARS characters of a line, the "[000001]:\t " in front of
// the message among them, then a mark that counts the rest; the log file holds the whole text.
constexpr std::size_t kMaxShown = CHistoryLines::MAX_LINE_CHARS;
constexpr std::size_t kPrefix = 11;
constexpr wchar_t kHigh = static_cast<wchar_t>(0xD83D);
constexpr wchar_t kLow = static_cast<wchar_t>(0xDE00);

// Varied letters, so that a cut one place off shows.
CString Letters(std::size_t nCount) {
  CString strText(nCount, L' ');
  for (std::size_t i = 0; i < nCount; ++i) strText[i] = static_cast<wchar_t>(L'a' + i % 26);
  return strText;
}

CString LeftOut(std::size_t nCount) {
  return platform::Format(L" \u2026 [%zu characters left out]", nCount);
}

struct LongLineCase {
  const char* szName;
  CString strMessage;
  CString strShown;  // the pane's text after "[000001]:\t ", before the line end printed after it
};

void PrintTo(const LongLineCase& c, std::ostream* pStream) { *pStream << c.szName; }

class LongLineTest : public LogWindowTest, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineTest, PaneShowsTheLineCutWithACountAndTheLogHoldsItWhole) {
  const LongLineCase& c = GetParam();
  Open();
  EXPECT_EQ(Window().Printf(L"%s\n", c.strMessage.c_str()),
            static_cast<int>(c.strMessage.size() + 1));
  const std::wstring strExpected = L"[000001]:\t " + c.strShown + L"\n";
  ASSERT_TRUE(uitest::WaitFor([&] { return Printed() == strExpected; }))
      << Printed().size() << " characters, ending "
      << platform::ToUtf8(Printed().substr(std::max<std::size_t>(Printed().size(), 60) - 60));
  // The file ends every line with "\r\n".
  const CString strLogged = platform::Replace(c.strMessage + L"\n", L"\n", L"\r\n");
  EXPECT_NE(CloseAndReadEngineFile().find("DEBUG   " + platform::ToUtf8(strLogged)),
            std::string::npos);
}

const CString kFitting = Letters(kMaxShown - kPrefix);

INSTANTIATE_TEST_SUITE_P(
    Lengths, LongLineTest,
    ::testing::ValuesIn(std::vector<LongLineCase>{
        {"ShorterThanTheBound", Letters(kMaxShown - kPrefix - 1), Letters(kMaxShown - kPrefix - 1)},
        {"AsLongAsTheBound", kFitting, kFitting},
        {"OneOverTheBound", Letters(kMaxShown - kPrefix + 1),
         kFitting + L" \u2026 [1 character left out]"},
        {"OneMebibyte", Letters(1 << 20), kFitting + LeftOut((1 << 20) - kFitting.size())},
        // Each line has its own bound.
        {"EveryLineOfATextIsCutOnItsOwn", Letters(kMaxShown) + L"\n" + Letters(kMaxShown + 5),
         kFitting + LeftOut(kPrefix) + L"\n" + Letters(kMaxShown) + LeftOut(5)},
        // A UTF-16 pair in the text shows as one character: it stays whole on either side.
        {"SurrogatePairAcrossTheBound", Letters(kMaxShown - kPrefix - 1) + kHigh + kLow + L"z",
         Letters(kMaxShown - kPrefix - 1) + LeftOut(3)},
        {"SurrogatePairJustInsideTheBound", Letters(kMaxShown - kPrefix - 2) + kHigh + kLow + L"z",
         Letters(kMaxShown - kPrefix - 2) + L"\U0001F600 \u2026 [1 character left out]"},
        // A character beyond the Basic Multilingual Plane is one unit of a CString: it counts once.
        {"AstralCharacterInTheLastPlace", Letters(kMaxShown - kPrefix - 1) + L"\U0001F600",
         Letters(kMaxShown - kPrefix - 1) + L"\U0001F600"},
    }),
    CaseName());

}  // namespace
