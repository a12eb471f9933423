// A Qt host's texts and the leveled forms of a real log window: Qt's text types printed as they
// stand, each call a line of its own, and the level reaching the file's filter and syslog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <cwchar>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "tests/support/CaseName.h"
#include "tests/support/Rsyslogd.h"
#include "tests/window/LogWindowFixture.h"
#include "window/LogWindowQt.h"

namespace {

using logwindowtest::LogWindowTest;
using namespace std::string_view_literals;

// The file ends its lines with CR LF, the pane with LF: compared as LF.
template <typename Text>
Text WithLf(Text strText) {
  using Char = typename Text::value_type;
  const Char kCrLf[] = {'\r', '\n', 0};
  for (std::size_t n; (n = strText.find(kCrLf)) != Text::npos;) strText.erase(n, 1);
  return strText;
}

// A QString of UTF-16 units as they are, lone surrogates and NULs included.
QString Utf16(std::u16string_view units) {
  return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

// What one call printed: the pane's text after the banner, and the file's line after the banner
// without its time stamp ("LEVEL   text").
struct Outcome {
  std::wstring strPane;
  std::string strFile;
};

struct TextCase {
  const char* szName;
  std::function<int(CDlgLogWindow&)> fnPrint;
  const wchar_t* szLogged;  // the text handed to the log, line end included
  const char* szLevel;      // the file line's level column
};

void PrintTo(const TextCase& c, std::ostream* pStream) { *pStream << c.szName; }

class QtTextTest : public LogWindowTest, public ::testing::WithParamInterface<TextCase> {
 protected:
  Outcome PrintOne(const std::function<int(CDlgLogWindow&)>& fnPrint, int& nResult) {
    Open();
    nResult = fnPrint(Window());
    Window().Printf(L"%s", L"<end>\n");
    EXPECT_TRUE(WaitForPrintedEnd(L"]:\t <end>\n"));
    Outcome printed{WithLf(Printed()), {}};
    const std::string strFile = WithLf(CloseAndReadEngineFile());
    // The banner's last line is a row of stars; the printed line follows it.
    std::size_t nStart = strFile.rfind("*******\n");
    nStart = nStart == std::string::npos ? 0 : nStart + 8;
    const std::regex kStamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  )");
    printed.strFile = std::regex_replace(strFile.substr(nStart), kStamp, "");
    return printed;
  }
};

TEST_P(QtTextTest, PrintsTheTextAsItStandsOnALineOfItsOwn) {
  int nResult = 0;
  const Outcome printed = PrintOne(GetParam().fnPrint, nResult);
  const std::wstring strLogged = WithLf(std::wstring(GetParam().szLogged));
  EXPECT_EQ(nResult, static_cast<int>(std::wcslen(GetParam().szLogged)));
  EXPECT_EQ(platform::ToUtf8(printed.strPane),
            platform::ToUtf8(L"[000001]:\t " + strLogged + L"[000002]:\t <end>\n"));
  EXPECT_EQ(printed.strFile, std::string(GetParam().szLevel) + platform::ToUtf8(strLogged) +
                                 "DEBUG   <end>\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QtTextTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        // No "%" of a text is a conversion: none reads an argument that was never passed.
        {"QString", [](CDlgLogWindow& w) { return w.Printf(QString("100%d %x %s %n")); },
         L"100%d %x %s %n\n", "DEBUG   "},
        {"QStringWithOwnLineEnd", [](CDlgLogWindow& w) { return w.Printf(QString("a%%b\n")); },
         L"a%%b\n", "DEBUG   "},
        {"QStringNulAndLoneSurrogates",
         [](CDlgLogWindow& w) { return w.Printf(Utf16(u"a\0b\xD800" u"c\xDC00\xD83D\xDE42"sv)); },
         L"a\uFFFDb\uFFFDc\uFFFD\U0001F642\n", "DEBUG   "},
        {"QStringView", [](CDlgLogWindow& w) { return w.Printf(QStringView(u"%s 東京")); },
         L"%s \u6771\u4eac\n", "DEBUG   "},
        {"QByteArrayIsUtf8",
         [](CDlgLogWindow& w) { return w.Printf(QByteArray("Gr\xc3\xbc\xc3\x9f" "e %d")); },
         L"Gr\u00fc\u00dfe %d\n", "DEBUG   "},
        {"QByteArrayNulAndNotUtf8",
         [](CDlgLogWindow& w) { return w.Printf(QByteArray("a\0b\xff%s\xc3", 7)); },
         L"a\uFFFDb\uFFFD%s\uFFFD\n", "DEBUG   "},
        {"QByteArrayFromToUtf8",
         [](CDlgLogWindow& w) { return w.Printf(QString("100%d %x").toUtf8()); },
         L"100%d %x\n", "DEBUG   "},
        {"QLatin1String", [](CDlgLogWindow& w) { return w.Printf(QLatin1String("caf\xe9 %p")); },
         L"caf\u00e9 %p\n", "DEBUG   "},
        {"QLatin1StringNul",
         [](CDlgLogWindow& w) { return w.Printf(QLatin1String("a\0b", 3)); }, L"a\uFFFDb\n",
         "DEBUG   "},
        {"LogQString", [](CDlgLogWindow& w) { return w.Log(LOGLEVEL_ERROR, QString("x%sy")); },
         L"x%sy\n", "ERROR   "},
        {"LogQStringView",
         [](CDlgLogWindow& w) { return w.Log(LOGLEVEL_INFO, QStringView(u"v%%")); }, L"v%%\n",
         "INFO    "},
        {"LogQByteArray",
         [](CDlgLogWindow& w) { return w.Log(LOGLEVEL_WARNING, QByteArray("b\xff%d")); },
         L"b\uFFFD%d\n", "WARNING "},
        {"LogQLatin1String",
         [](CDlgLogWindow& w) { return w.Log(LOGLEVEL_NORMAL, QLatin1String("\xb5s")); },
         L"\u00b5s\n", "NORMAL  "},
        {"LogWide", [](CDlgLogWindow& w) { return w.Log(LOGLEVEL_ERROR, L"%d items", 3); },
         L"3 items\n", "ERROR   "},
        {"LogUtf8", [](CDlgLogWindow& w) { return w.Log(LOGLEVEL_WARNING, "%s!\n", "caf\xc3\xa9"); },
         L"caf\u00e9!\n", "WARNING "},
        {"LogUtf8CrLf", [](CDlgLogWindow& w) { return w.Log(LOGLEVEL_INFO, "a\r\n"); },
         L"a\r\n", "INFO    "},
        {"PrintLeveled",
         [](CDlgLogWindow& w) { return w.Print(LOGLEVEL_ERROR, "{} of {}", 2, QString("Zo\u00eb")); },
         L"2 of Zo\u00eb\n", "ERROR   "},
        // The Parts' own Print adds no line end.
        {"PrintQtArguments",
         [](CDlgLogWindow& w) {
           return w.Print("{}|{}|{}|{:>4}|{:.2}\n", QString("%d"), QStringView(u"\u00e9"),
                          QByteArray("b\0", 2), QLatin1String("\xe9"), Utf16(u"ab\xD800"));
         },
         L"%d|\u00e9|b\uFFFD|   \u00e9|ab\n", "DEBUG   "},
        {"PrintLoneSurrogateArgument",
         [](CDlgLogWindow& w) { return w.Print(LOGLEVEL_INFO, "<{}>", Utf16(u"\xDC00")); },
         L"<\uFFFD>\n", "INFO    "},
    }),
    CaseName());

// The level filters the file as the engine's own messages are filtered; the pane shows all.
TEST_F(LogWindowTest, LeveledFormsPassTheLevelMaskAtTheirLevel) {
  WriteSettings("LOG_LEVEL=" + std::to_string(LOGLEVEL_ERROR | LOGLEVEL_WARNING) + "\n");
  Open();
  Window().Log(LOGLEVEL_ERROR, L"%s", L"error kept");
  Window().Log(LOGLEVEL_INFO, "%s", "info left out");
  Window().Print(LOGLEVEL_WARNING, "{}", "warning kept");
  Window().Log(LOGLEVEL_DEBUG, QString("debug left out"));
  Window().Printf(QString("printf left out"));
  Window().Log(LOGLEVEL_WARNING, QString("end"));
  ASSERT_TRUE(WaitForPrintedEnd(L"]:\t end\n"));
  EXPECT_EQ(Printed(),
            L"[000001]:\t error kept\n[000002]:\t info left out\n[000003]:\t warning kept\n"
            L"[000004]:\t debug left out\n[000005]:\t printf left out\n[000006]:\t end\n");
  const std::string strFile = WithLf(CloseAndReadEngineFile());
  EXPECT_NE(strFile.find("ERROR   error kept\n"), std::string::npos) << strFile;
  EXPECT_NE(strFile.find("WARNING warning kept\n"), std::string::npos) << strFile;
  EXPECT_EQ(strFile.find("left out"), std::string::npos) << strFile;
}

// rsyslog's line: PRI|APP-NAME|PROCID|TIMESTAMP|HOSTNAME|MSG.
TEST_F(LogWindowTest, LeveledFormsReachSyslogWithTheirSeverity) {
  Rsyslogd collector;
  ASSERT_TRUE(collector.Start());
  WriteSettings("Syslog Target=tcp://127.0.0.1:" + std::to_string(collector.TcpPort()) +
                "\nSyslog Facility=local3\n");
  Open();
  Window().Log(LOGLEVEL_ERROR, L"%s", L"e");
  Window().Log(LOGLEVEL_WARNING, QString("w"));
  Window().Print(LOGLEVEL_INFO, "{}", "i");
  Window().Log(LOGLEVEL_NORMAL, "%s", "n");
  Window().Printf(QString("d"));
  ASSERT_TRUE(collector.WaitForLines(10));  // the banner's five lines, then the messages
  std::vector<std::string> lines = collector.Lines();
  lines.erase(lines.begin(), lines.end() - 5);
  std::vector<std::string> priAndText;
  for (const std::string& strLine : lines) {
    priAndText.push_back(strLine.substr(0, strLine.find('|')) + " " +
                         strLine.substr(strLine.rfind('|') + 1));
  }
  // local3 (19 x 8) with err 3, warning 4, info 6, notice 5, debug 7.
  EXPECT_EQ(priAndText, (std::vector<std::string>{"155 e", "156 w", "158 i", "157 n", "159 d"}));
}

}  // namespace
