// The UTF-8 print forms of a real log window: each one against the wide form of the same message,
// in the pane and in the log file.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "tests/support/CaseName.h"
#include "tests/window/LogWindowFixture.h"

namespace {

using logwindowtest::LogWindowTest;

constexpr const char* kGreeting = "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x99\x82";
constexpr const wchar_t* kWideGreeting = L"Gr\u00fc\u00dfe \u6771\u4eac \U0001F642";
constexpr int kErrorCode = 4;

std::string Letters(std::size_t nCount) {
  std::string strText(nCount, ' ');
  for (std::size_t i = 0; i < nCount; ++i) strText[i] = static_cast<char>('a' + i % 26);
  return strText;
}

const std::string kLong = Letters(300000);
const CString kWideLong = platform::FromUtf8(kLong);

// One message printed in a UTF-8 form and in the wide form; each returns what Printf returned.
struct EquivalenceCase {
  const char* szName;
  std::function<int(CDlgLogWindow&)> fnUtf8;
  std::function<int(CDlgLogWindow&)> fnWide;
};

void PrintTo(const EquivalenceCase& c, std::ostream* pStream) { *pStream << c.szName; }

// What one printed message came to: Printf's result, the pane's text after the banner and the
// log file's lines after it, without their time stamps.
struct Outcome {
  int nResult = 0;
  std::wstring strPane;
  std::string strFile;
};

class Utf8EquivalenceTest : public LogWindowTest,
                            public ::testing::WithParamInterface<EquivalenceCase> {
 protected:
  Outcome PrintInFreshWindow(const std::function<int(CDlgLogWindow&)>& fnPrint) {
    Outcome outcome;
    Open();
    outcome.nResult = fnPrint(Window());
    // Behind the message, so that once it shows the message has been shown too.
    Window().Printf(L"%s", L"<end>\n");
    EXPECT_TRUE(WaitForPrintedEnd(L"]:\t <end>\n")) << Printed().size();
    outcome.strPane = Printed();
    const std::regex kStamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  )");
    const std::string strFile = std::regex_replace(CloseAndReadEngineFile(), kStamp, "");
    outcome.strFile = strFile.substr(std::min(strFile.find("DEBUG   "), strFile.size()));
    return outcome;
  }
};

TEST_P(Utf8EquivalenceTest, ShowsAndLogsWhatTheWideFormDoes) {
  const Outcome utf8 = PrintInFreshWindow(GetParam().fnUtf8);
  const Outcome wide = PrintInFreshWindow(GetParam().fnWide);
  EXPECT_EQ(utf8.nResult, wide.nResult);
  EXPECT_TRUE(utf8.strPane == wide.strPane)
      << platform::ToUtf8(utf8.strPane.substr(0, 200)) << "\n/\n"
      << platform::ToUtf8(wide.strPane.substr(0, 200));
  EXPECT_TRUE(utf8.strFile == wide.strFile)
      << utf8.strFile.substr(0, 200) << "\n/\n" << wide.strFile.substr(0, 200);
  EXPECT_FALSE(wide.strFile.empty());
  EXPECT_TRUE(wide.strPane.starts_with(L"[000001]:\t")) << platform::ToUtf8(wide.strPane);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8EquivalenceTest,
    ::testing::ValuesIn(std::vector<EquivalenceCase>{
        {"PrintfLine",
         [](CDlgLogWindow& w) { return w.Printf("%s connected on port %d\n", "server", 8080); },
         [](CDlgLogWindow& w) { return w.Printf(L"%s connected on port %d\n", L"server", 8080); }},
        {"PrintfWithoutLineEnd", [](CDlgLogWindow& w) { return w.Printf("%d-%s", 7, "x"); },
         [](CDlgLogWindow& w) { return w.Printf(L"%d-%s", 7, L"x"); }},
        {"PrintfPercent", [](CDlgLogWindow& w) { return w.Printf("100%%\n"); },
         [](CDlgLogWindow& w) { return w.Printf(L"100%%\n"); }},
        {"PrintfNonAscii", [](CDlgLogWindow& w) { return w.Printf("%s\n", kGreeting); },
         [](CDlgLogWindow& w) { return w.Printf(L"%s\n", kWideGreeting); }},
        {"PrintfNonAsciiFormat", [](CDlgLogWindow& w) { return w.Printf("\xe6\x9d\xb1 %d", 1); },
         [](CDlgLogWindow& w) { return w.Printf(L"\u6771 %d", 1); }},
        {"PrintfWideArgument", [](CDlgLogWindow& w) { return w.Printf("<%ls>", kWideGreeting); },
         [](CDlgLogWindow& w) { return w.Printf(L"<%s>", kWideGreeting); }},
        {"PrintfLineEnds", [](CDlgLogWindow& w) { return w.Printf("a\r\nb\nc\r"); },
         [](CDlgLogWindow& w) { return w.Printf(L"a\r\nb\nc\r"); }},
        {"PrintfNotUtf8", [](CDlgLogWindow& w) { return w.Printf("%s|%d\n", "a\xff\xc3" "b", 1); },
         [](CDlgLogWindow& w) { return w.Printf(L"%s|%d\n", L"a\ufffd\ufffdb", 1); }},
        // A UTF-8 text carries its length: a zero byte in it is no character, and the rest of the
        // text and its line end show.
        {"PrintfNul", [](CDlgLogWindow& w) { return w.Printf("a%cb\n", '\0'); },
         [](CDlgLogWindow& w) { return w.Printf(L"a%cb\n", L'\ufffd'); }},
        {"PrintfLong", [](CDlgLogWindow& w) { return w.Printf("%s\n", kLong.c_str()); },
         [](CDlgLogWindow& w) { return w.Printf(L"%s\n", kWideLong.c_str()); }},
        {"PrintfCoded",
         [](CDlgLogWindow& w) { return w.Printf(kErrorCode, "order %d %s", 17, kGreeting); },
         [](CDlgLogWindow& w) { return w.Printf(kErrorCode, L"order %d %s", 17, kWideGreeting); }},
        {"PrintfCodedEndingInCr", [](CDlgLogWindow& w) { return w.Printf(0, "m\r"); },
         [](CDlgLogWindow& w) { return w.Printf(0, L"m\r"); }},
        {"TextAsItStands",
         [](CDlgLogWindow& w) { return w.Printf(std::string_view("100%% %s %d\n")); },
         [](CDlgLogWindow& w) { return w.Printf(CString(L"100%% %s %d\n")); }},
        {"TextAsItStandsNotUtf8",
         [](CDlgLogWindow& w) { return w.Printf(std::string("\xf0\x9f%%\n")); },
         [](CDlgLogWindow& w) { return w.Printf(CString(L"\ufffd\ufffd%%\n")); }},
        {"TextAsItStandsWithNul",
         [](CDlgLogWindow& w) { return w.Printf(std::string_view("a\0b%%\n", 6)); },
         [](CDlgLogWindow& w) { return w.Printf(CString(L"a\ufffdb%%\n")); }},
        {"PrintLine",
         [](CDlgLogWindow& w) { return w.Print("{} connected on port {}\n", "server", 8080); },
         [](CDlgLogWindow& w) { return w.Printf(L"%s connected on port %d\n", L"server", 8080); }},
        {"PrintNonAscii", [](CDlgLogWindow& w) { return w.Print("{} {:.2f}", kGreeting, 1.5); },
         [](CDlgLogWindow& w) { return w.Printf(L"%s %.2f", kWideGreeting, 1.5); }},
        {"PrintSpecs", [](CDlgLogWindow& w) { return w.Print("{:>6}|{:#x}\n", "abc", 255); },
         [](CDlgLogWindow& w) { return w.Printf(L"%6s|%#x\n", L"abc", 255); }},
        {"PrintPercentAndBraces", [](CDlgLogWindow& w) { return w.Print("{}%% {{}}\n", 5); },
         [](CDlgLogWindow& w) { return w.Printf(L"%d%%%% {}\n", 5); }},
        {"PrintArgumentWithNul",
         [](CDlgLogWindow& w) { return w.Print("{}|{}\n", std::string_view("a\0b", 3), 1); },
         [](CDlgLogWindow& w) { return w.Printf(L"a\ufffdb|%d\n", 1); }},
        // The note of an error that {fmt} finds as it runs keeps the line end after it.
        {"PrintRunTimeError", [](CDlgLogWindow& w) { return w.Print("w={:{}}\n", 5, -1); },
         [](CDlgLogWindow& w) { return w.Printf(L"w={:{}} [negative width]\n"); }},
        {"PrintLong", [](CDlgLogWindow& w) { return w.Print("{}\n", kLong); },
         [](CDlgLogWindow& w) { return w.Printf(L"%s\n", kWideLong.c_str()); }},
    }),
    CaseName());

TEST_F(LogWindowTest, Utf8FormsShareTheLineCounterWithTheWideOnes) {
  Open();
  Window().Printf("%s\n", "a");
  Window().Printf(L"%s\n", L"b");
  Window().Print("{}\n", "c");
  Window().Printf(kErrorCode, "%s", "d");
  Window().Printf(std::string_view("e\n"));
  ASSERT_TRUE(WaitForPrintedEnd(L"e\n"));
  EXPECT_EQ(Printed(),
            L"[000001]:\t a\n[000002]:\t b\n[000003]:\t c\n"
            L"[000004]:\t[(Error No = 04, Reason = LOGLEVEL_ERROR] d\n[000005]:\t e\n");
}

// A text as it stands is capped as the formatted forms are: its first whole characters up to the
// limit's bytes (here the limit falls inside a two-byte character, which goes whole).
TEST_F(LogWindowTest, TextAsItStandsPastTheLimitKeepsItsFirstWholeCharacters) {
  Open();
  std::string strText = "a";
  while (strText.size() < platform::kMaxFormattedUnits + 1024) strText += "\u00e9";
  EXPECT_EQ(Window().Printf(std::string_view(strText)),
            static_cast<int>(1 + (platform::kMaxFormattedUnits - 2) / 2));
}

}  // namespace
