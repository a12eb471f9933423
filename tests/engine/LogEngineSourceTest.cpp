// Messages logged with their code location: where the location goes in the file's line for each
// shape of text and each part of the location known, what the other outputs get, and records that
// come back to the pool without the location they carried.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"
#include "platform/Text.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

// What the callback output was handed, field by field.
struct Seen {
  CString strText;
  std::string strFile;
  int nLine;
  std::string strFunc;
};

std::mutex g_mtxSeen;
std::vector<Seen> g_seen;

void Capture(LogRecord* pRecord) {
  const std::lock_guard lock(g_mtxSeen);
  g_seen.push_back({pRecord->m_strLogMsg, pRecord->m_strCodeFile, pRecord->m_nCodeLine,
                    pRecord->m_strCodeFunc});
}

// An engine with a file of its own in a fresh directory and the capturing callback.
class SourceEngine {
 public:
  explicit SourceEngine(UINT nPoolSize) : m_engine(nPoolSize) {
    {
      const std::lock_guard lock(g_mtxSeen);
      g_seen.clear();
    }
    m_engine.SetCallback(Capture);
    EXPECT_TRUE(m_engine.OpenLogFile(L"App", m_dir.Dir().c_str()));
  }

  CLogEngine& operator*() { return m_engine; }
  CLogEngine* operator->() { return &m_engine; }

  // The file's content without the time stamp at the start of each record's line, once everything
  // logged is written.
  std::string Lines() {
    EXPECT_TRUE(m_engine.Flush());
    const std::string strFile =
        ReadWholeFile(platform::ToUtf8(CLogEngineTestAccess::FileLogPath(m_engine)));
    static const std::regex kStamp(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  )");
    return std::regex_replace(strFile, kStamp, "$1");
  }

  static std::vector<Seen> SeenByCallback() {
    const std::lock_guard lock(g_mtxSeen);
    return g_seen;
  }

 private:
  TempDir m_dir;
  CLogEngine m_engine;
};

constexpr const char* kFile = "/src/app/net.cpp";
constexpr const char* kFunc = "bool net::Link::Open(int)";

struct LocationCase {
  const char* szName;
  CString strText;
  const char* szFile;
  int nLine;
  const char* szFunc;
  std::string strFileLine;  // after its time stamp
  // What the record carries.
  std::string strCodeFile;
  int nCodeLine;
  std::string strCodeFunc;
};

class LocationLineTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationLineTest, TheFileHasItAfterTheTextAndTheCallbackApart) {
  const LocationCase& c = GetParam();
  SourceEngine engine(16);
  engine->LogWithSource(LOGLEVEL_INFO, c.strText, c.szFile, c.nLine, c.szFunc);
  EXPECT_EQ(engine.Lines(), "INFO    " + c.strFileLine);

  const std::vector<Seen> seen = SourceEngine::SeenByCallback();
  ASSERT_EQ(seen.size(), 1u);
  // The text the callback gets is the one that Log(L"%s") would have queued, location or not.
  EXPECT_TRUE(seen[0].strText == NormalizeLineEnds(c.strText.c_str()))
      << platform::ToUtf8(seen[0].strText);
  EXPECT_EQ(seen[0].strFile, c.strCodeFile);
  EXPECT_EQ(seen[0].nLine, c.nCodeLine);
  EXPECT_EQ(seen[0].strFunc, c.strCodeFunc);
}

const std::string kAt = "(/src/app/net.cpp:42, bool net::Link::Open(int))";

INSTANTIATE_TEST_SUITE_P(
    TextShapes, LocationLineTest,
    ::testing::Values(
        LocationCase{"NoLineEnd", L"opened", kFile, 42, kFunc, "opened " + kAt, kFile, 42, kFunc},
        LocationCase{"LineFeed", L"opened\n", kFile, 42, kFunc, "opened " + kAt + "\r\n", kFile,
                     42, kFunc},
        LocationCase{"CrLf", L"opened\r\n", kFile, 42, kFunc, "opened " + kAt + "\r\n", kFile, 42,
                     kFunc},
        LocationCase{"TwoLines", L"one\ntwo\n", kFile, 42, kFunc, "one\r\ntwo " + kAt + "\r\n",
                     kFile, 42, kFunc},
        LocationCase{"TwoLinesWithoutAnEnd", L"one\r\ntwo", kFile, 42, kFunc,
                     "one\r\ntwo " + kAt, kFile, 42, kFunc},
        LocationCase{"LastLineEmpty", L"one\n\n", kFile, 42, kFunc, "one\r\n" + kAt + "\r\n",
                     kFile, 42, kFunc},
        LocationCase{"Empty", L"", kFile, 42, kFunc, kAt, kFile, 42, kFunc},
        LocationCase{"LineEndAlone", L"\n", kFile, 42, kFunc, kAt + "\r\n", kFile, 42, kFunc},
        LocationCase{"EndsAtANul", CString(L"ab\0cd\n", 6), kFile, 42, kFunc, "ab " + kAt, kFile,
                     42, kFunc},
        // A lone CR ends no line in the engine's texts: the location follows it.
        LocationCase{"LoneCr", L"ab\r", kFile, 42, kFunc, "ab\r " + kAt, kFile, 42, kFunc},
        LocationCase{"NotAscii", L"\u00e9t\u00e9\n", kFile, 42, kFunc,
                     "\xc3\xa9t\xc3\xa9 " + kAt + "\r\n", kFile, 42, kFunc}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    PartsKnown, LocationLineTest,
    ::testing::Values(
        LocationCase{"NoFunction", L"x\n", "a.cpp", 7, nullptr, "x (a.cpp:7)\r\n", "a.cpp", 7,
                     ""},
        LocationCase{"NoLine", L"x\n", "a.cpp", 0, "f()", "x (a.cpp, f())\r\n", "a.cpp", 0,
                     "f()"},
        LocationCase{"FileAlone", L"x\n", "a.cpp", -3, "", "x (a.cpp)\r\n", "a.cpp", 0, ""},
        LocationCase{"FunctionAlone", L"x\n", nullptr, 7, "f()", "x (f())\r\n", "", 7, "f()"},
        LocationCase{"LineAlone", L"x\n", "", 7, nullptr, "x\r\n", "", 7, ""},
        LocationCase{"Nothing", L"x\n", nullptr, 0, nullptr, "x\r\n", "", 0, ""},
        LocationCase{"EmptyTexts", L"x\n", "", 0, "", "x\r\n", "", 0, ""},
        // Bytes outside a well-formed sequence become U+FFFD in the record, so in the file too.
        LocationCase{"NotUtf8", L"x\n", "a\xff.cpp", 1, "g\xc3",
                     "x (a\xef\xbf\xbd.cpp:1, g\xef\xbf\xbd)\r\n", "a\xef\xbf\xbd.cpp", 1,
                     "g\xef\xbf\xbd"},
        LocationCase{"Utf8KeptAsItIs", L"x\n", "gr\xc3\xbc\xc3\x9f" "e.cpp", 1, "\xe6\x9d\xb1()",
                     "x (gr\xc3\xbc\xc3\x9f" "e.cpp:1, \xe6\x9d\xb1())\r\n",
                     "gr\xc3\xbc\xc3\x9f" "e.cpp", 1, "\xe6\x9d\xb1()"},
        // The record keeps the location as given; the file's line stays one line.
        LocationCase{"LineBreaksInTheLocation", L"x\n", "a\r\n.cpp", 1, "f\n()",
                     "x (a  .cpp:1, f ())\r\n", "a\r\n.cpp", 1, "f\n()"}),
    CaseName());

TEST(LogWithSource, TheCallerMayFreeTheLocationAtOnce) {
  SourceEngine engine(16);
  const auto copyOf = [](const char* szText) {
    auto pCopy = std::make_unique<char[]>(std::strlen(szText) + 1);
    std::strcpy(pCopy.get(), szText);
    return pCopy;
  };
  auto pFile = copyOf("freed.cpp");
  auto pFunc = copyOf("void f()");
  engine->LogWithSource(LOGLEVEL_INFO, L"x\n", pFile.get(), 3, pFunc.get());
  std::memset(pFile.get(), '#', 9);
  std::memset(pFunc.get(), '#', 8);
  pFile.reset();
  pFunc.reset();
  EXPECT_EQ(engine.Lines(), "INFO    x (freed.cpp:3, void f())\r\n");
}

TEST(LogWithSource, ALevelTheMaskFiltersOutIsNotLogged) {
  SourceEngine engine(16);
  engine->m_nLevelMask = LOGLEVEL_ERROR;
  engine->LogWithSource(LOGLEVEL_INFO, L"filtered\n", kFile, 1, kFunc);
  engine->LogWithSource(LOGLEVEL_ERROR, L"kept\n", kFile, 1, kFunc);
  EXPECT_EQ(engine.Lines(), "ERROR   kept (/src/app/net.cpp:1, bool net::Link::Open(int))\r\n");
}

// One record, served and back in the pool before each message takes it again: whatever of the
// location a message leaves out must not come from the message before.
TEST(LogWithSource, ARecordThatComesBackShowsNoLocationOfItsLastMessage) {
  SourceEngine engine(1);
  const auto logAndWait = [&](auto&& fnLog) {
    fnLog();
    ASSERT_TRUE(CLogEngineTestAccess::WaitIdle(*engine, 1));
  };
  logAndWait([&] { engine->LogWithSource(LOGLEVEL_INFO, L"first\n", "a.cpp", 1, "f()"); });
  logAndWait([&] { engine->Log(LOGLEVEL_INFO, L"%s\n", L"second"); });
  logAndWait([&] { engine->LogWithSource(LOGLEVEL_INFO, L"third\n", "b.cpp", 2, "g()"); });
  logAndWait([&] { engine->Log(LOGLEVEL_INFO, "%s\n", "fourth"); });
  logAndWait([&] { engine->LogWithSource(LOGLEVEL_INFO, L"fifth\n", nullptr, 0, "h()"); });
  ASSERT_EQ(CLogEngineTestAccess::RecordCount(*engine), 1u) << "the one record was reused";

  EXPECT_EQ(engine.Lines(),
            "INFO    first (a.cpp:1, f())\r\n"
            "INFO    second\r\n"
            "INFO    third (b.cpp:2, g())\r\n"
            "INFO    fourth\r\n"
            "INFO    fifth (h())\r\n");
  const std::vector<Seen> seen = SourceEngine::SeenByCallback();
  ASSERT_EQ(seen.size(), 5u);
  for (const std::size_t i : {1u, 3u}) {
    EXPECT_EQ(seen[i].strFile, "") << i;
    EXPECT_EQ(seen[i].nLine, 0) << i;
    EXPECT_EQ(seen[i].strFunc, "") << i;
  }
  EXPECT_EQ(seen[4].strFile, "");
  EXPECT_EQ(seen[4].nLine, 0);
}

}  // namespace
