// The UTF-8 forms of logging: C's printf conventions and {fmt}'s placeholders, each against the
// wide form that the same message takes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"
#include "platform/Text.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kGreeting = "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x99\x82";
constexpr const wchar_t* kWideGreeting = L"Gr\u00fc\u00dfe \u6771\u4eac \U0001F642";

// Varied letters, so that a piece lost or repeated shows.
std::string Letters(std::size_t nCount) {
  std::string strText(nCount, ' ');
  for (std::size_t i = 0; i < nCount; ++i) strText[i] = static_cast<char>('a' + i % 26);
  return strText;
}

const std::string kLong = Letters(300000);  // past every buffer's first size
const CString kWideLong = platform::FromUtf8(kLong);

// One message logged in a UTF-8 form and in the wide form; both must queue strExpected.
struct EquivalenceCase {
  const char* szName;
  std::function<void(CLogEngine&)> fnUtf8;
  std::function<void(CLogEngine&)> fnWide;
  CString strExpected;
};

void PrintTo(const EquivalenceCase& c, std::ostream* pStream) { *pStream << c.szName; }

class Utf8EquivalenceTest : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P(Utf8EquivalenceTest, QueuesTheTextThatTheWideFormQueues) {
  HeldCallback::Reset();
  CLogEngine engine(16);
  engine.SetCallback(HeldCallback::Callback);
  GetParam().fnUtf8(engine);
  GetParam().fnWide(engine);
  ASSERT_TRUE(HeldCallback::WaitReceived(2));
  const std::vector<CString> texts = HeldCallback::Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0] == texts[1]) << platform::ToUtf8(texts[0]) << " / "
                                    << platform::ToUtf8(texts[1]);
  EXPECT_TRUE(texts[1] == GetParam().strExpected) << platform::ToUtf8(texts[1]);
}

constexpr UINT kInfo = LOGLEVEL_INFO;

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8EquivalenceTest,
    ::testing::ValuesIn(std::vector<EquivalenceCase>{
        {"PrintfTextAndNumber", [](CLogEngine& e) { e.Log(kInfo, "%s=%d", "x", 5); },
         [](CLogEngine& e) { e.Log(kInfo, L"%s=%d", L"x", 5); }, L"x=5"},
        {"PrintfPercent", [](CLogEngine& e) { e.Log(kInfo, "%d%%", 50); },
         [](CLogEngine& e) { e.Log(kInfo, L"%d%%", 50); }, L"50%"},
        {"PrintfNonAscii", [](CLogEngine& e) { e.Log(kInfo, "<%s>", kGreeting); },
         [](CLogEngine& e) { e.Log(kInfo, L"<%s>", kWideGreeting); },
         CString(L"<") + kWideGreeting + L">"},
        {"PrintfWideArgument", [](CLogEngine& e) { e.Log(kInfo, "<%ls>", kWideGreeting); },
         [](CLogEngine& e) { e.Log(kInfo, L"<%s>", kWideGreeting); },
         CString(L"<") + kWideGreeting + L">"},
        {"PrintfNumbers", [](CLogEngine& e) { e.Log(kInfo, "%-4d|%05.1f|%#x", 3, 2.25, 255); },
         [](CLogEngine& e) { e.Log(kInfo, L"%-4d|%05.1f|%#x", 3, 2.25, 255); },
         L"3   |002.2|0xff"},
        {"PrintfLineEnds", [](CLogEngine& e) { e.Log(kInfo, "a\nb\r\nc\r"); },
         [](CLogEngine& e) { e.Log(kInfo, L"a\nb\r\nc\r"); }, L"a\r\nb\r\nc\r"},
        // One U+FFFD for each byte outside a well-formed sequence, as a narrow argument of the
        // wide form shows it; the rest of the message stays.
        {"PrintfNotUtf8", [](CLogEngine& e) { e.Log(kInfo, "%s|%d", "a\xff\xc3" "b", 1); },
         [](CLogEngine& e) { e.Log(kInfo, L"%S|%d", "a\xff\xc3" "b", 1); },
         L"a\ufffd\ufffdb|1"},
        {"PrintfNotUtf8InTheFormat", [](CLogEngine& e) { e.Log(kInfo, "\xe6\x9d%d", 1); },
         [](CLogEngine& e) { e.Log(kInfo, L"\ufffd\ufffd%d", 1); }, L"\ufffd\ufffd1"},
        {"PrintfLong", [](CLogEngine& e) { e.Log(kInfo, "%s!", kLong.c_str()); },
         [](CLogEngine& e) { e.Log(kInfo, L"%s!", kWideLong.c_str()); }, kWideLong + L"!"},
        {"PrintfNoConversion", [](CLogEngine& e) { e.Log(kInfo, "plain"); },
         [](CLogEngine& e) { e.Log(kInfo, L"plain"); }, L"plain"},
        {"PrintTextAndNumber", [](CLogEngine& e) { e.Print(kInfo, "{}={}", "x", 5); },
         [](CLogEngine& e) { e.Log(kInfo, L"%s=%d", L"x", 5); }, L"x=5"},
        {"PrintSpecs", [](CLogEngine& e) { e.Print(kInfo, "{:<4}|{:05.1f}|{:#x}", 3, 2.25, 255); },
         [](CLogEngine& e) { e.Log(kInfo, L"%-4d|%05.1f|%#x", 3, 2.25, 255); },
         L"3   |002.2|0xff"},
        {"PrintBracesAndPercent", [](CLogEngine& e) { e.Print(kInfo, "{{}} {}%", 50); },
         [](CLogEngine& e) { e.Log(kInfo, L"{} %d%%", 50); }, L"{} 50%"},
        {"PrintNonAscii", [](CLogEngine& e) { e.Print(kInfo, "<{}>", kGreeting); },
         [](CLogEngine& e) { e.Log(kInfo, L"<%s>", kWideGreeting); },
         CString(L"<") + kWideGreeting + L">"},
        // A zero byte of a text that carries its length is no character either.
        {"PrintNotUtf8",
         [](CLogEngine& e) { e.Print(kInfo, "{}|{}", std::string_view("a\xff\0b", 4), 1); },
         [](CLogEngine& e) { e.Log(kInfo, L"a\ufffd%cb|%d", L'\ufffd', 1); },
         L"a\ufffd\ufffdb|1"},
        {"PrintLong", [](CLogEngine& e) { e.Print(kInfo, "{}!", kLong); },
         [](CLogEngine& e) { e.Log(kInfo, L"%s!", kWideLong.c_str()); }, kWideLong + L"!"},
    }),
    CaseName());

// A formatter of the caller's that counts its calls, or that logs.
struct Counted {
  static inline std::atomic<int> s_nFormatted{0};
};

struct Nested {
  CLogEngine* pEngine;
};

// A formatter of the caller's that fails.
struct Throwing {};

}  // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<int> {
  auto format(const Counted&, fmt::format_context& ctx) const {
    return fmt::formatter<int>::format(++Counted::s_nFormatted, ctx);
  }
};

template <>
struct fmt::formatter<Nested> : fmt::formatter<std::string_view> {
  auto format(const Nested& nested, fmt::format_context& ctx) const {
    nested.pEngine->Print(LOGLEVEL_INFO, "inner {}", 1);
    nested.pEngine->Log(LOGLEVEL_INFO, "inner %d", 2);
    return fmt::formatter<std::string_view>::format("nested", ctx);
  }
};

template <>
struct fmt::formatter<Throwing> : fmt::formatter<int> {
  auto format(const Throwing&, fmt::format_context&) const -> fmt::format_context::iterator {
    throw std::runtime_error("no value");
  }
};

namespace {

TEST(LogEngineUtf8, NothingIsFormattedForAFilteredLevel) {
  HeldCallback::Reset();
  CLogEngine engine(16);
  engine.SetCallback(HeldCallback::Callback);
  engine.m_nLevelMask = LOGLEVEL_ERROR;
  Counted::s_nFormatted = 0;
  engine.Print(LOGLEVEL_INFO, "{}", Counted{});
  engine.Log(LOGLEVEL_INFO, "%s", "filtered");
  engine.Print(LOGLEVEL_ERROR, "{}", Counted{});
  ASSERT_TRUE(HeldCallback::WaitReceived(1));
  EXPECT_EQ(Counted::s_nFormatted, 1);
  EXPECT_EQ(HeldCallback::Texts(), std::vector<CString>{L"1"});
}

TEST(LogEngineUtf8, FormatterThatLogsQueuesItsMessagesFirst) {
  HeldCallback::Reset();
  CLogEngine engine(16);
  engine.SetCallback(HeldCallback::Callback);
  engine.Print(LOGLEVEL_INFO, "outer {} {}", Nested{&engine}, kGreeting);
  ASSERT_TRUE(HeldCallback::WaitReceived(3));
  EXPECT_EQ(HeldCallback::Texts(),
            (std::vector<CString>{L"inner 1", L"inner 2",
                                  CString(L"outer nested ") + kWideGreeting}));
}

// An error that {fmt} finds only at run time, or a formatter of the caller's that throws, shows
// the format and the error instead of throwing; the note goes before the format's line end, so
// that the line still ends.
TEST(LogEngineUtf8, RunTimeFormatErrorShowsTheFormat) {
  HeldCallback::Reset();
  CLogEngine engine(16);
  engine.SetCallback(HeldCallback::Callback);
  EXPECT_NO_THROW(engine.Print(LOGLEVEL_INFO, "w={:{}}", 5, -1));
  EXPECT_NO_THROW(engine.Print(LOGLEVEL_INFO, "w={:{}}\n", 5, -1));
  EXPECT_NO_THROW(engine.Print(LOGLEVEL_INFO, fmt::runtime("{} {}\r\n"), 1));
  EXPECT_NO_THROW(engine.Print(LOGLEVEL_INFO, "v={}\n", Throwing{}));
  EXPECT_NO_THROW(engine.Print(LOGLEVEL_INFO, "a\nb={}\n\n", Throwing{}));
  ASSERT_TRUE(HeldCallback::WaitReceived(5));
  EXPECT_EQ(HeldCallback::Texts(),
            (std::vector<CString>{L"w={:{}} [negative width]", L"w={:{}} [negative width]\r\n",
                                  L"{} {} [argument not found]\r\n", L"v={} [no value]\r\n",
                                  L"a\r\nb={}\r\n [no value]\r\n"}));
}

// A zero byte inside a UTF-8 text ends nothing: the rest of the text and its line end reach the
// file, and the next message starts a line of its own.
TEST(LogEngineUtf8, NulInsideATextKeepsTheRestOfTheLine) {
  TempDir dir;
  {
    CLogEngine engine(16);
    ASSERT_TRUE(engine.OpenLogFile(L"App", dir.Dir().c_str()));
    engine.Print(LOGLEVEL_INFO, "{}|{}\n", std::string_view("a\0b", 3), 1);
    engine.Log(LOGLEVEL_INFO, "c%cd\n", '\0');
    engine.Log(LOGLEVEL_INFO, L"next\n");
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u);
  const std::regex kStamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  )");
  EXPECT_EQ(std::regex_replace(ReadWholeFile(files[0]), kStamp, ""),
            "INFO    a\xef\xbf\xbd" "b|1\r\nINFO    c\xef\xbf\xbd" "d\r\nINFO    next\r\n");
}

// The three forms of one message make the same line in the file, byte for byte after the stamp.
TEST(LogEngineUtf8, FileLinesOfTheThreeFormsAreTheSame) {
  TempDir dir;
  {
    CLogEngine engine(16);
    ASSERT_TRUE(engine.OpenLogFile(L"App", dir.Dir().c_str()));
    engine.Log(LOGLEVEL_WARNING, "%s %d\n", kGreeting, 7);
    engine.Print(LOGLEVEL_WARNING, "{} {}\n", kGreeting, 7);
    engine.Log(LOGLEVEL_WARNING, L"%s %d\n", kWideGreeting, 7);
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u);
  const std::string strLine = std::string("WARNING ") + kGreeting + " 7\r\n";
  const std::regex kStamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  )");
  EXPECT_EQ(std::regex_replace(ReadWholeFile(files[0]), kStamp, ""), strLine + strLine + strLine);
}

TEST(LogEngineUtf8, ThreadsLogInBothFormsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 400;
  HeldCallback::Reset();
  CLogEngine engine(kThreads * kPerThread + 16);
  engine.SetCallback(HeldCallback::Callback);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&engine, t] {
      for (int i = 0; i < kPerThread; ++i) {
        if (i % 2) {
          engine.Log(LOGLEVEL_INFO, "t%d %d %s", t, i, kGreeting);
        } else {
          engine.Print(LOGLEVEL_INFO, "t{} {} {}", t, i, kGreeting);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(HeldCallback::WaitReceived(kThreads * kPerThread));
  std::vector<int> nextOfThread(kThreads, 0);
  for (const CString& strText : HeldCallback::Texts()) {
    int t = -1;
    int i = -1;
    wchar_t szRest[16] = {};
    ASSERT_EQ(std::swscanf(strText.c_str(), L"t%d %d %15l[^\n]", &t, &i, szRest), 3)
        << platform::ToUtf8(strText);
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, nextOfThread[t]++) << "one thread's messages keep their order";
    EXPECT_EQ(CString(szRest), kWideGreeting);
  }
}

}  // namespace
