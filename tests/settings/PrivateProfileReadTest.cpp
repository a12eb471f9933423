#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "SettingsFiles.h"
#include "platform/PrivateProfile.h"
#include "tests/support/CaseName.h"

using namespace platform;
using namespace std::string_literals;

namespace {

constexpr wchar_t kDefault[] = L"<default>";

class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }

  void Put(const std::string& strBytes) { WriteWholeFile(m_dir.Path(), strBytes); }

  CString Get(const wchar_t* szSection, const wchar_t* szKey) const {
    wchar_t szValue[1024];
    GetPrivateProfileString(szSection, szKey, kDefault, szValue, 1024, m_dir.WidePath().c_str());
    return szValue;
  }

  SettingsDir m_dir;
};

// ---------------------------------------------------------------------------------------------
// The format: names, blanks, comments, line ends, quotes.

struct LookupCase {
  const char* szName;
  std::string strFile;
  const wchar_t* szSection;
  const wchar_t* szKey;
  const wchar_t* szExpected;  // kDefault when the key is not found
};

class LookupTest : public ProfileFile, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, FindsTheValueTheWayAHandEditedFileMeansIt) {
  Put(GetParam().strFile);
  EXPECT_EQ(Get(GetParam().szSection, GetParam().szKey), GetParam().szExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupTest,
    ::testing::Values(
        LookupCase{"Plain", "[General]\nk=7\n", L"General", L"k", L"7"},
        LookupCase{"NamesIgnoreCase", "[general]\nLog_Level=7\n", L"GENERAL", L"log_LEVEL", L"7"},
        LookupCase{"NonAsciiNamesIgnoreCase", "[G\xc3\xa9n\xc3\xa9ral]\n\xc3\x89tat=1\n",
                   L"G\u00c9N\u00c9RAL", L"\u00e9tat", L"1"},
        LookupCase{"BlanksAroundNamesAndValueIgnored", "  [ General ]  \n\t k \v=\f 7  \n",
                   L"General", L"k", L"7"},
        LookupCase{"BlanksInsideNamesCount", "[General]\nAuto Conceal Time=9\n", L"General",
                   L"AutoConcealTime", kDefault},
        LookupCase{"BlanksAroundRequestedNamesIgnored", "[General]\nk=7\n", L" General ", L" k ",
                   L"7"},
        LookupCase{"CommentLinesSkipped", "[General]\n;k=1\n  # k=2\nk=3\n", L"General", L"k",
                   L"3"},
        LookupCase{"CommentedHeaderOpensNoSection", "[Other]\n;[General]\nk=1\n", L"General", L"k",
                   kDefault},
        LookupCase{"SemicolonInsideValueKept", "[General]\nk=5000 ; ms\n", L"General", L"k",
                   L"5000 ; ms"},
        LookupCase{"ByteOrderMark", "\xef\xbb\xbf[General]\nk=7\n", L"General", L"k", L"7"},
        LookupCase{"CrLfLineEnds", "[General]\r\nk=7\r\n", L"General", L"k", L"7"},
        LookupCase{"LoneCrLineEnds", "[General]\rk=7\rj=8", L"General", L"j", L"8"},
        LookupCase{"NoFinalLineEnd", "[General]\nk=7", L"General", L"k", L"7"},
        LookupCase{"KeyOfAnotherSection", "[Other]\nk=7\n[General]\nj=1\n", L"General", L"k",
                   kDefault},
        LookupCase{"KeyBeforeAnySection", "k=7\n[General]\n", L"General", L"k", kDefault},
        LookupCase{"FirstOfDuplicateKeys", "[General]\nk=1\nK=2\n", L"General", L"k", L"1"},
        LookupCase{"RepeatedSectionActsAsOne", "[General]\nj=1\n[Other]\nk=2\n[GENERAL]\nk=3\n",
                   L"General", L"k", L"3"},
        LookupCase{"EqualsInsideValue", "[General]\nk=a=b\n", L"General", L"k", L"a=b"},
        LookupCase{"EmptyValue", "[General]\nk=\n", L"General", L"k", L""},
        LookupCase{"DoubleQuotesRemoved", "[General]\nk=\" a \"\n", L"General", L"k", L" a "},
        LookupCase{"SingleQuotesRemoved", "[General]\nk='a'\n", L"General", L"k", L"a"},
        LookupCase{"UnbalancedQuoteKept", "[General]\nk=\"a'\n", L"General", L"k", L"\"a'"},
        LookupCase{"LineWithoutEqualsIsNoKey", "[General]\nk\n", L"General", L"k", kDefault},
        LookupCase{"TextAfterHeaderIgnored", "[General] ; main\nk=7\n", L"General", L"k", L"7"},
        LookupCase{"Utf8Value", "[General]\nk=\xed\x95\x9c\xea\xb8\x80\n", L"General", L"k",
                   L"\ud55c\uae00"},
        LookupCase{"EmptyRequestedKeyFindsNothing", "[General]\n=7\n", L"General", L"", kDefault}),
    CaseName());

// ---------------------------------------------------------------------------------------------
// Integers.

struct IntCase {
  const char* szName;
  std::string strValue;
  int nExpected;  // read with the default 77
};

class IntTest : public ProfileFile, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IntTest, ReadsTheLeadingSignAndDigitsElseTheDefault) {
  Put("[General]\nk=" + GetParam().strValue + "\n");
  EXPECT_EQ(GetPrivateProfileInt(L"General", L"k", 77, m_dir.WidePath().c_str()),
            GetParam().nExpected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntTest,
                         ::testing::Values(IntCase{"Decimal", "511", 511}, IntCase{"Zero", "0", 0},
                                           IntCase{"Negative", "-5", -5}, IntCase{"Plus", "+5", 5},
                                           IntCase{"LeadingZeros", "007", 7},
                                           IntCase{"TrailingText", "12ms", 12},
                                           IntCase{"Quoted", "\"9\"", 9}, IntCase{"Empty", "", 77},
                                           IntCase{"Word", "on", 77}, IntCase{"SignAlone", "-", 77},
                                           IntCase{"BlankAfterSign", "- 5", 77},
                                           IntCase{"TwoSigns", "+-5", 77},
                                           IntCase{"HexadecimalReadsItsZero", "0x10", 0},
                                           IntCase{"UnsignedMask", "4294967295", -1},
                                           IntCase{"JustAboveIntMax", "2147483648", INT32_MIN},
                                           IntCase{"IntMin", "-2147483648", INT32_MIN}),
                         CaseName());

TEST_F(ProfileFile, IntegerOfAMissingFileSectionOrKeyIsTheDefault) {
  const CString strPath = m_dir.WidePath();
  EXPECT_EQ(GetPrivateProfileInt(L"General", L"k", -3, strPath.c_str()), -3);
  Put("[Other]\nk=1\n[General]\nj=1\n");
  EXPECT_EQ(GetPrivateProfileInt(L"General", L"k", -3, strPath.c_str()), -3);
  EXPECT_EQ(GetPrivateProfileInt(L"Missing", L"j", -3, strPath.c_str()), -3);
}

// ---------------------------------------------------------------------------------------------
// Buffers.

TEST_F(ProfileFile, StringIsCutToTheBufferWithItsTerminator) {
  Put("[General]\nk=abcdef\n");
  wchar_t szValue[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(GetPrivateProfileString(L"General", L"k", L"", szValue, 4, m_dir.WidePath().c_str()),
            3u);
  EXPECT_EQ(CString(szValue), L"abc");
  EXPECT_EQ(
      GetPrivateProfileString(L"General", L"j", L"defaults", szValue, 4, m_dir.WidePath().c_str()),
      3u);
  EXPECT_EQ(CString(szValue), L"def");
  EXPECT_EQ(
      GetPrivateProfileString(L"General", L"j", nullptr, szValue, 4, m_dir.WidePath().c_str()), 0u);
  EXPECT_EQ(CString(szValue), L"");
}

TEST_F(ProfileFile, SectionListsEachEntryTerminatedAndEndsInOneMoreTerminator) {
  Put("[General]\n a = 1 \n; note\nflag\n\nb=\"2\"\n[Other]\nc=3\n");
  wchar_t szList[64];
  const UINT nLength = GetPrivateProfileSection(L"general", szList, 64, m_dir.WidePath().c_str());
  EXPECT_EQ(CString(szList, nLength + 1), L"a=1\0flag\0b=\"2\"\0\0"s);
}

TEST_F(ProfileFile, SectionListThatDoesNotFitIsCutAndStillDoublyTerminated) {
  Put("[General]\na=1\nbcdef=2\n");
  wchar_t szList[8];
  std::fill(std::begin(szList), std::end(szList), L'x');
  EXPECT_EQ(GetPrivateProfileSection(L"General", szList, 8, m_dir.WidePath().c_str()), 6u);
  EXPECT_EQ(CString(szList, 8), L"a=1\0bc\0\0"s);
}

TEST_F(ProfileFile, SectionListOfAMissingOrEmptySectionIsEmpty) {
  Put("[General]\n; only a comment\n");
  wchar_t szList[8];
  std::fill(std::begin(szList), std::end(szList), L'x');
  EXPECT_EQ(GetPrivateProfileSection(L"General", szList, 8, m_dir.WidePath().c_str()), 0u);
  EXPECT_EQ(CString(szList, 2), L"\0\0"s);
  std::fill(std::begin(szList), std::end(szList), L'x');
  EXPECT_EQ(GetPrivateProfileSection(L"Missing", szList, 8, m_dir.WidePath().c_str()), 0u);
  EXPECT_EQ(CString(szList, 2), L"\0\0"s);
}

// Reads never cache: each call sees the file as it is now.
TEST_F(ProfileFile, EveryReadSeesTheFileAsItIsNow) {
  Put("[General]\nk=1\n");
  EXPECT_EQ(Get(L"General", L"k"), L"1");
  Put("[General]\nk=2\n");
  EXPECT_EQ(Get(L"General", L"k"), L"2");
  ASSERT_EQ(::unlink(m_dir.Path().c_str()), 0);
  EXPECT_EQ(Get(L"General", L"k"), kDefault);
}

// ---------------------------------------------------------------------------------------------
// Malformed files give the values they hold or defaults, and a write either works normally or
// fails leaving the file as it was.

std::string RandomBytes(std::size_t nSize) {
  std::string strBytes(nSize, '\0');
  std::uint32_t nState = 12345;
  for (char& ch : strBytes) {
    nState = nState * 1103515245u + 12345u;
    ch = static_cast<char>(nState >> 24);
  }
  return strBytes;
}

// A file of exactly nSize bytes whose first lines set k=5.
std::string PaddedFile(std::size_t nSize) {
  std::string strFile = "[General]\nk=5\n;";
  strFile.append(nSize - strFile.size() - 1, 'x');
  return strFile + "\n";
}

struct MalformedCase {
  const char* szName;
  std::string strFile;
  const wchar_t* szExpected;  // k in [General]; kDefault when not found
  bool bWritable;
};

class MalformedFileTest : public ProfileFile,
                          public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedFileTest, GivesWhatItHoldsAndWritesSafely) {
  Put(GetParam().strFile);
  EXPECT_EQ(Get(L"General", L"k"), GetParam().szExpected);
  EXPECT_EQ(GetPrivateProfileInt(L"General", L"k", 77, m_dir.WidePath().c_str()),
            CString(GetParam().szExpected) == L"5" ? 5 : 77);

  const BOOL bWritten = WritePrivateProfileString(L"General", L"k", L"9", m_dir.WidePath().c_str());
  EXPECT_EQ(bWritten != 0, GetParam().bWritable);
  if (GetParam().bWritable) {
    EXPECT_EQ(Get(L"General", L"k"), L"9");
  } else {
    EXPECT_EQ(ReadWholeFile(m_dir.Path()), GetParam().strFile);
  }
  EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"QuorinLog.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedFileTest,
    ::testing::Values(
        MalformedCase{"Empty", "", kDefault, true},
        MalformedCase{"OnlyByteOrderMark", "\xef\xbb\xbf", kDefault, true},
        MalformedCase{"Zeros", std::string(4096, '\0'), kDefault, true},
        MalformedCase{"RandomBytes", RandomBytes(64 * 1024), kDefault, true},
        MalformedCase{"NulInsideValue",
                      "[General]\nk=5\0"
                      "7\n"s,
                      L"5", true},
        MalformedCase{"StrayBytesInSectionName",
                      "[Gen\xff"
                      "ral]\nk=5\n",
                      kDefault, true},
        MalformedCase{"StrayBytesInOtherLines", "\xc3\n[General]\n\x80=\xfe\nk=5\n\xf0\x9f", L"5",
                      true},
        MalformedCase{"UnterminatedSection", "[General\nk=5\n", L"5", true},
        MalformedCase{"LoneBracket", "[", kDefault, true},
        MalformedCase{"EmptySectionName", "[]\nk=5\n", kDefault, true},
        MalformedCase{"LongLineBeforeKey", "[General]\nx=" + std::string(300000, 'a') + "\nk=5\n",
                      L"5", true},
        MalformedCase{"LongLineWithoutLineEnd", "[General]\nk=5\n" + std::string(300000, '='), L"5",
                      true},
        MalformedCase{"LargestFileRead", PaddedFile(PROFILE_MAX_FILE_BYTES), L"5", true},
        MalformedCase{"FileTooLarge", PaddedFile(PROFILE_MAX_FILE_BYTES + 1), kDefault, false},
        MalformedCase{"Utf16LittleEndian",
                      "\xff\xfe[\0G\0e\0n\0e\0r\0a\0l\0]\0\n\0k\0=\0"
                      "5\0\n\0"s,
                      kDefault, false},
        MalformedCase{"Utf16BigEndian", "\xfe\xff\0[\0]"s, kDefault, false}),
    CaseName());

// What lies at the settings path is no regular file: reads give defaults without blocking (a
// FIFO has no writer), and writes fail.
struct NotAFileCase {
  const char* szName;
  int (*pfnMake)(const char* szPath);
};

class NotAFileTest : public ProfileFile, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFileTest, ReadsTheDefaultsAndRefusesWrites) {
  ASSERT_EQ(GetParam().pfnMake(m_dir.Path().c_str()), 0);
  EXPECT_EQ(Get(L"General", L"k"), kDefault);
  EXPECT_EQ(GetPrivateProfileInt(L"General", L"k", 77, m_dir.WidePath().c_str()), 77);
  EXPECT_EQ(WritePrivateProfileString(L"General", L"k", L"9", m_dir.WidePath().c_str()), 0);
  EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"QuorinLog.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotAFileTest,
    ::testing::Values(
        NotAFileCase{"Directory", [](const char* szPath) { return ::mkdir(szPath, 0755); }},
        NotAFileCase{"Fifo", [](const char* szPath) { return ::mkfifo(szPath, 0644); }}),
    CaseName());

}  // namespace
