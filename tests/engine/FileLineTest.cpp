/*
 * Checks the text the log file is made of, without creating an engine: the formatted line, the
 * file name and the zero-padded narrow form. Each function gets fixed input, and its result is
 * compared byte for byte.
 */
#include "engine/FileLine.h"

#include <gtest/gtest.h>

#include "engine/LogEngine.h"
#include "tests/support/CaseName.h"

namespace {

// SYSTEMTIME holds the day of the week between month and day, so 1, 3, 31 reads as January,
// Wednesday, the 31st.
constexpr SYSTEMTIME kTime = {2024, 1, 3, 31, 9, 5, 3, 42};

struct LineCase {
  const char* szName;
  UINT nLevel;
  CString strText;
  std::string strLine;
};

class FileLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(FileLineTest, LineHasTheStampTheLevelColumnAndTheUtf8Text) {
  // The record gets text whose line ends are already CR LF, as "a\nb\n" shows by ending up as
  // "a\r\nb\r\n".
  LogRecord record{kTime, GetParam().nLevel, NormalizeLineEnds(GetParam().strText)};
  std::string strLine;
  AppendFileLine(strLine, record);
  EXPECT_EQ(strLine, GetParam().strLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileLineTest,
    ::testing::Values(
        LineCase{"InfoWithCrLf", LOGLEVEL_INFO, L"Started\r\n",
                 "2024-01-31 09:05:03.042  INFO    Started\r\n"},
        LineCase{"WarningFillsSevenColumns", LOGLEVEL_WARNING, L"w",
                 "2024-01-31 09:05:03.042  WARNING w"},
        LineCase{"UnnamedLevel", 128, L"u", "2024-01-31 09:05:03.042  UNKNOWN u"},
        LineCase{"EmptyText", LOGLEVEL_ERROR, L"", "2024-01-31 09:05:03.042  ERROR   "},
        LineCase{"LoneLfBecomesCrLf", LOGLEVEL_DEBUG, L"a\nb\n",
                 "2024-01-31 09:05:03.042  DEBUG   a\r\nb\r\n"},
        LineCase{"NonAsciiAsUtf8", LOGLEVEL_DEBUGF, L"\ud55c\uae00 \U0001F600",
                 "2024-01-31 09:05:03.042  DEBUGF  \xed\x95\x9c\xea\xb8\x80 \xf0\x9f\x98\x80"},
        LineCase{"StopsAtAZeroUnit", LOGLEVEL_NORMAL, CString(L"ab\0cd", 5),
                 "2024-01-31 09:05:03.042  NORMAL  ab"}),
    CaseName());

TEST(FileLine, EachSecondAndMillisecondIsItsOwn) {
  std::string strLines;
  // The last two times share a second and differ only in the milliseconds, so a stamp reused for
  // the whole second would show. They also check the padding: 7 becomes 007 and 80 becomes 080.
  const SYSTEMTIME stTimes[] = {{2024, 1, 3, 31, 23, 59, 59, 999}, {2024, 2, 4, 1, 0, 0, 0, 7},
                                {2024, 2, 4, 1, 0, 0, 0, 80}};
  // All calls append to one string, which must keep the lines before it.
  for (const SYSTEMTIME& st : stTimes) AppendFileLine(strLines, LogRecord{st, LOGLEVEL_INFO, L"|"});
  EXPECT_EQ(strLines,
            "2024-01-31 23:59:59.999  INFO    |2024-02-01 00:00:00.007  INFO    |"
            "2024-02-01 00:00:00.080  INFO    |");
}

TEST(FileLine, FileNameHasThePrefixAndTheOpeningTime) {
  EXPECT_EQ(MakeLogFileName(L"Vantrelle", SYSTEMTIME{2024, 2, 4, 1, 9, 5, 3, 0}),
            L"Vantrelle_20240201_090503.log");
  EXPECT_EQ(MakeLogFileName(L"Vantrelle", SYSTEMTIME{2024, 1, 3, 31, 23, 59, 59, 999}),
            L"Vantrelle_20240131_235959.log");
}

struct NarrowCase {
  const char* szName;
  CString strText;
  // The size is the larger of twice the UTF-16 length and the UTF-8 length, plus 10. "Hi\r\n"
  // gives 2 x 4 + 10 = 18; two Hangul syllables need 6 bytes, more than 4, and give 16; a lone
  // surrogate becomes a three-byte replacement character and gives 13.
  std::size_t nSize;
  std::string strLead;  // the text bytes; zero bytes follow up to nSize
};

class NarrowFormTest : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowFormTest, TextThenZeroBytesToTheFullSize) {
  std::string strNarrow;
  MakeNarrowForm(strNarrow, GetParam().strText);
  ASSERT_EQ(strNarrow.size(), GetParam().nSize);
  EXPECT_EQ(strNarrow.substr(0, GetParam().strLead.size()), GetParam().strLead);
  // The search starts behind the text and finds nothing when zero bytes alone remain.
  EXPECT_EQ(strNarrow.find_first_not_of('\0', GetParam().strLead.size()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NarrowFormTest,
    ::testing::Values(
        NarrowCase{"HiCrLf", L"Hi\r\n", 18, "Hi\r\n"},
        NarrowCase{"Empty", L"", 10, ""},
        // Latin letters need at most two bytes each: the size is 2 x n + 10.
        NarrowCase{"LatinTwiceN", L"\u00e9t\u00e9", 16, "\xc3\xa9t\xc3\xa9"},
        // CJK characters need three bytes each, more than 2 x n: the buffer grows to hold them.
        NarrowCase{"CjkGrows", L"\ud55c\uae00", 16, "\xed\x95\x9c\xea\xb8\x80"},
        NarrowCase{"LoneSurrogate", CString(1, static_cast<wchar_t>(0xDC00)), 13,
                   "\xef\xbf\xbd"}),
    CaseName());

}  // namespace
