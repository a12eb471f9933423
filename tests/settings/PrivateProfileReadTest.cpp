/*
 * Checks how settings are read from an INI-style file: single values, integers, lists of entries
 * or names, and the cutting of results to the caller's buffer. Each test writes the exact bytes it
 * needs into a fresh settings directory, reads them through the profile functions and compares the
 * result, the returned count and sometimes the whole buffer. Later tests also write, to show that
 * a damaged, oversized or non-regular file is either updated properly or left as it was. Most
 * tests are tables whose rows carry the file's bytes and the expected outcome.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SettingsFiles.h"
#include "platform/PrivateProfile.h"
#include "tests/support/CaseName.h"

using namespace platform;
using namespace std::string_literals;

namespace {

// No table row stores this text as a value, so getting it back means that the key was not found,
// which an empty result would not tell apart from "k=" with nothing after it.
constexpr wchar_t kDefault[] = L"<default>";

class ProfileFile : public ::testing::Test {
 protected:
  // Stops a test before its body when the directory could not be made, since the reads would then
  // return defaults for the wrong reason.
  void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }

  void Put(const std::string& strBytes) { WriteWholeFile(m_dir.Path(), strBytes); }

  // Goes through a buffer of 1024 characters, so a longer value would come back cut. The default
  // is fixed to kDefault for the comparisons in the tests.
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

// Each row runs with its own fixture object, so no row sees a file written by another.
class LookupTest : public ProfileFile, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, FindsTheValueTheWayAHandEditedFileMeansIt) {
  Put(GetParam().strFile);
  EXPECT_EQ(Get(GetParam().szSection, GetParam().szKey), GetParam().szExpected);
}

// Comment marks count only at the start of a line, after blanks: "k=5000 ; ms" keeps its tail.
// Quotes come off only as a matching pair, after the outer blanks, so the blanks inside them stay.
// A repeated section is searched on: with k missing from the first [General], the k=3 under
// [GENERAL] is found and the k=2 under [Other] is not. Keys before any header belong to no
// section, not even to the empty one.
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
        LookupCase{"EmptyKeyReadsTheLineStartingWithEquals", "[General]\nk=1\n = 7\n", L"General",
                   L"", L"7"},
        LookupCase{"EmptySectionReadsTheEmptyHeader", "[General]\nk=1\n[ ]\nk=7\n", L"", L"k",
                   L"7"},
        LookupCase{"BlankSectionIsTheEmptyOne", "[]\nk=7\n", L" ", L"k", L"7"},
        LookupCase{"KeyBeforeAnySectionIsNotInTheEmptyOne", "k=7\n[]\n", L"", L"k", kDefault}),
    CaseName());

// ---------------------------------------------------------------------------------------------
// Integers.

struct IntCase {
  const char* szName;
  std::string strValue;
  // No row's text reads as 77, so a 77 can only be the default.
  int nExpected;  // read with the default 77
};

class IntTest : public ProfileFile, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IntTest, ReadsTheLeadingSignAndDigitsElseTheDefault) {
  // The text goes into the file unchanged, so quotes and signs in a row are read as they would be
  // from a hand-edited line.
  Put("[General]\nk=" + GetParam().strValue + "\n");
  EXPECT_EQ(GetPrivateProfileInt(L"General", L"k", 77, m_dir.WidePath().c_str()),
            GetParam().nExpected);
}

// Reading stops at the first character that is no digit, so "12ms" gives 12 and "0x10" gives 0.
// With no digit directly after at most one sign, as in "- 5" or "+-5", the default is returned.
// Values above the signed range wrap to 32 bits: 4294967295 is 2^32 - 1 and becomes -1, and
// 2147483648 becomes INT32_MIN.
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
  // No file has been written yet, so this is the missing-file case. The negative default must come
  // back unchanged.
  EXPECT_EQ(GetPrivateProfileInt(L"General", L"k", -3, strPath.c_str()), -3);
  Put("[Other]\nk=1\n[General]\nj=1\n");
  // The file now has k, but only under [Other]; a lookup that ignored sections would return 1.
  EXPECT_EQ(GetPrivateProfileInt(L"General", L"k", -3, strPath.c_str()), -3);
  // Here the key j exists, but under [General], so the missing section alone decides.
  EXPECT_EQ(GetPrivateProfileInt(L"Missing", L"j", -3, strPath.c_str()), -3);
}

// ---------------------------------------------------------------------------------------------
// Lists: a section's entries, the section names (no section given) and a section's key names (no
// key given), each text followed by a terminator and the list by one more.

using ListReader = UINT (*)(wchar_t* pBuffer, UINT nSize, const wchar_t* szFile);

// Gives the section read the signature that ListReader needs, so that one table can drive all
// three kinds of list.
UINT ReadSectionList(wchar_t* pBuffer, UINT nSize, const wchar_t* szFile) {
  return GetPrivateProfileSection(L"General", pBuffer, nSize, szFile);
}
// The null section asks for the section names, and the key is then of no account. The default is
// not empty, so a list that wrongly fell back to it would show up as "dflt".
UINT ReadSectionNames(wchar_t* pBuffer, UINT nSize, const wchar_t* szFile) {
  return GetPrivateProfileString(nullptr, L"k", L"dflt", pBuffer, nSize, szFile);
}
// The null key asks for the key names of [General]. An absent section must give an empty list, not
// this default.
UINT ReadKeyNames(wchar_t* pBuffer, UINT nSize, const wchar_t* szFile) {
  return GetPrivateProfileString(L"General", nullptr, L"dflt", pBuffer, nSize, szFile);
}

struct ListCase {
  const char* szName;
  // Having no file is kept apart from an empty one: without a value the test writes nothing at
  // all.
  std::optional<std::string> strFile;  // nullopt: no file
  ListReader pfnRead;
  // The rows build this with the s suffix, which keeps the terminators inside the text; a plain
  // literal would end at the first one.
  CString strList;  // with the final terminator
};

class ListTest : public ProfileFile, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListTest, ListsEachTextOnceTerminatedAndEndsInOneMoreTerminator) {
  if (GetParam().strFile) Put(*GetParam().strFile);
  wchar_t szList[64];
  // The filler makes a missing terminator visible, which a zeroed buffer would hide.
  std::fill(std::begin(szList), std::end(szList), L'x');
  const CString& strList = GetParam().strList;
  // The count leaves out only the closing terminator: "a=1", "c=3", their two terminators and the
  // closing one make 9 characters, and 8 is returned. An empty list is one terminator and returns
  // 0.
  EXPECT_EQ(GetParam().pfnRead(szList, 64, m_dir.WidePath().c_str()), strList.size() - 1);
  // Compared by explicit length, because a comparison of C strings would stop after the first
  // entry.
  EXPECT_EQ(CString(szList, strList.size()), strList);
}

// Entries lose the blanks around the equals sign but keep their quotes, and a line without an
// equals sign is still listed as an entry, though not as a key name. In the key-name row, flag has
// no equals sign, A repeats a and "=3" has an empty name, so only a and the b from the repeated
// section remain. A NUL ends the text of its line: b=2 is lost behind it, while c=3 on the next
// line is listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListTest,
    ::testing::Values(
        ListCase{"SectionEntriesWithoutComments",
                 "[General]\n a = 1 \n; note\nflag\n\nb=\"2\"\n[Other]\nc=3\n", ReadSectionList,
                 L"a=1\0flag\0b=\"2\"\0\0"s},
        ListCase{"SectionOfOnlyAComment", "[General]\n; only a comment\n", ReadSectionList, L"\0"s},
        ListCase{"MissingSection", "[Other]\na=1\n", ReadSectionList, L"\0"s},
        ListCase{"NulAtTheEndOfTheFileAddsNoEntry", "[General]\na=1\n\0"s, ReadSectionList,
                 L"a=1\0\0"s},
        ListCase{"NulEndsTheLinesText", "[General]\na=1\0\0b=2\nc=3\0\n"s, ReadSectionList,
                 L"a=1\0c=3\0\0"s},
        ListCase{"SectionNamesOnceEachInFileOrder",
                 "k=0\n[General]\n[ Other ]\n;[Comment]\n[GENERAL]\n[Last", ReadSectionNames,
                 L"General\0Other\0Last\0\0"s},
        ListCase{"EmptySectionNameIsLeftOut", "[]\na=1\n[General]\n", ReadSectionNames,
                 L"General\0\0"s},
        ListCase{"NoSectionNamesOfAMissingFile", std::nullopt, ReadSectionNames, L"\0"s},
        ListCase{"KeyNamesOnceEachOfEveryRepeatOfTheSection",
                 "[General]\n a =1\n; c=0\nflag\nA=2\n=3\n[Other]\nx=1\n[general]\nb=\n",
                 ReadKeyNames, L"a\0b\0\0"s},
        ListCase{"NoKeyNamesOfAMissingSection", "[Other]\nx=1\n", ReadKeyNames, L"\0"s}),
    CaseName());

// ---------------------------------------------------------------------------------------------
// Buffers: what does not fit is cut, and nothing is written past nSize.

UINT ReadValue(wchar_t* pBuffer, UINT nSize, const wchar_t* szFile) {
  // Reads from [Value], so the "abcdef" there does not disturb the lists taken from [General].
  return GetPrivateProfileString(L"Value", L"v", L"dflt", pBuffer, nSize, szFile);
}
// The key is absent on purpose. The default loses the blanks and the tab at its end but keeps the
// blank inside, leaving "ab c".
UINT ReadBlankEndedDefault(wchar_t* pBuffer, UINT nSize, const wchar_t* szFile) {
  return GetPrivateProfileString(L"Value", L"missing", L"ab c \t ", pBuffer, nSize, szFile);
}
// A null default stands for an empty one: the buffer gets a single terminator and 0 is returned.
UINT ReadNullDefault(wchar_t* pBuffer, UINT nSize, const wchar_t* szFile) {
  return GetPrivateProfileString(L"Value", L"missing", nullptr, pBuffer, nSize, szFile);
}

// The section's list is "abc=1\0de=2\0\0" (12 characters), its key names "abc\0de\0\0" (8), the
// section names "General\0Value\0\0" (15), the value "abcdef\0" (7).
constexpr char kFitFile[] = "[General]\nabc=1\nde=2\n[Value]\nv=abcdef\n";

struct FitCase {
  const char* szName;
  ListReader pfnRead;
  UINT nSize;
  CString strWritten;  // all that is written into the buffer
  // A cut list returns nSize - 2, because two terminators close it, and a cut value returns nSize
  // - 1. A list that fits exactly returns nSize - 1, so it differs from a cut one; a value that
  // fits exactly returns the same as a cut one.
  UINT nReturned;
};

class FitTest : public ProfileFile, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitTest, CutsToTheBufferAndWritesNothingBeyondIt) {
  Put(kFitFile);
  const FitCase& fit = GetParam();
  // Eight characters lie beyond the size passed to the reader, and the filler shows any write into
  // them.
  std::vector<wchar_t> buffer(fit.nSize + 8, L'x');
  EXPECT_EQ(fit.pfnRead(buffer.data(), fit.nSize, m_dir.WidePath().c_str()), fit.nReturned);
  // Compares the entire buffer: the expected text, then untouched filler up to the end, including
  // any unused room within nSize.
  EXPECT_EQ(CString(buffer.begin(), buffer.end()),
            fit.strWritten + CString(buffer.size() - fit.strWritten.size(), L'x'));
}

// A cut list keeps its first nSize - 2 characters, wherever that falls. With 8 places, the
// 12-character list keeps the six of "abc=1" and its terminator and then gets two more, so three
// stand in a row; with 11 it keeps nine, ending in "de=". A size of 0 writes nothing, and a size
// of 1 leaves room for one terminator.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitTest,
    ::testing::Values(
        FitCase{"SectionIntoNothing", ReadSectionList, 0, L"", 0},
        FitCase{"SectionIntoOne", ReadSectionList, 1, L"\0"s, 0},
        FitCase{"SectionIntoTwo", ReadSectionList, 2, L"\0\0"s, 0},
        FitCase{"SectionFirstEntryLessOne", ReadSectionList, 6, L"abc=\0\0"s, 4},
        FitCase{"SectionFirstEntryExactly", ReadSectionList, 7, L"abc=1\0\0"s, 5},
        FitCase{"SectionFirstEntryAndOne", ReadSectionList, 8, L"abc=1\0\0\0"s, 6},
        FitCase{"SectionAllLessOne", ReadSectionList, 11, L"abc=1\0de=\0\0"s, 9},
        FitCase{"SectionAllExactly", ReadSectionList, 12, L"abc=1\0de=2\0\0"s, 11},
        FitCase{"SectionAllAndOne", ReadSectionList, 13, L"abc=1\0de=2\0\0"s, 11},
        FitCase{"SectionNamesIntoOne", ReadSectionNames, 1, L"\0"s, 0},
        FitCase{"SectionNamesIntoTwo", ReadSectionNames, 2, L"\0\0"s, 0},
        FitCase{"SectionNamesFirstExactly", ReadSectionNames, 9, L"General\0\0"s, 7},
        FitCase{"SectionNamesAllLessOne", ReadSectionNames, 14, L"General\0Valu\0\0"s, 12},
        FitCase{"SectionNamesAllExactly", ReadSectionNames, 15, L"General\0Value\0\0"s, 14},
        FitCase{"KeyNamesIntoTwo", ReadKeyNames, 2, L"\0\0"s, 0},
        FitCase{"KeyNamesFirstExactly", ReadKeyNames, 5, L"abc\0\0"s, 3},
        FitCase{"KeyNamesAllLessOne", ReadKeyNames, 7, L"abc\0d\0\0"s, 5},
        FitCase{"KeyNamesAllExactly", ReadKeyNames, 8, L"abc\0de\0\0"s, 7},
        FitCase{"KeyNamesAllAndOne", ReadKeyNames, 9, L"abc\0de\0\0"s, 7},
        FitCase{"ValueIntoNothing", ReadValue, 0, L"", 0},
        FitCase{"ValueIntoOne", ReadValue, 1, L"\0"s, 0},
        FitCase{"ValueIntoTwo", ReadValue, 2, L"a\0"s, 1},
        FitCase{"ValueLessOne", ReadValue, 6, L"abcde\0"s, 5},
        FitCase{"ValueExactly", ReadValue, 7, L"abcdef\0"s, 6},
        FitCase{"ValueAndOne", ReadValue, 8, L"abcdef\0"s, 6},
        FitCase{"DefaultLosesItsTrailingBlanks", ReadBlankEndedDefault, 16, L"ab c\0"s, 4},
        FitCase{"DefaultCut", ReadBlankEndedDefault, 3, L"ab\0"s, 2},
        FitCase{"NullDefaultIsEmpty", ReadNullDefault, 4, L"\0"s, 0}),
    CaseName());

// Reads never cache: each call sees the file as it is now.
TEST_F(ProfileFile, EveryReadSeesTheFileAsItIsNow) {
  Put("[General]\nk=1\n");
  EXPECT_EQ(Get(L"General", L"k"), L"1");
  Put("[General]\nk=2\n");
  EXPECT_EQ(Get(L"General", L"k"), L"2");
  // With the file gone the default must come back, not the value read last.
  ASSERT_EQ(::unlink(m_dir.Path().c_str()), 0);
  EXPECT_EQ(Get(L"General", L"k"), kDefault);
}

// ---------------------------------------------------------------------------------------------
// Malformed files give the values they hold or defaults, and a write either works normally or
// fails leaving the file as it was.

std::string RandomBytes(std::size_t nSize) {
  std::string strBytes(nSize, '\0');
  // The fixed start gives the same bytes in every run, so the expected result of the random row
  // holds and a failure can be repeated.
  std::uint32_t nState = 12345;
  for (char& ch : strBytes) {
    // Unsigned arithmetic wraps at 2^32 by definition, so the sequence is the same on every
    // platform.
    nState = nState * 1103515245u + 12345u;
    // Takes the top eight bits, since the low bits of such a generator repeat after short periods.
    ch = static_cast<char>(nState >> 24);
  }
  return strBytes;
}

struct MalformedCase {
  const char* szName;
  std::string strFile;
  const wchar_t* szExpected;  // k in [General]; kDefault when not found
  // States whether the write must succeed; it also selects which check follows the write.
  bool bWritable;
};

class MalformedFileTest : public ProfileFile,
                          public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedFileTest, GivesWhatItHoldsAndWritesSafely) {
  Put(GetParam().strFile);
  // Both reads come before the write, which would replace the value they look for.
  EXPECT_EQ(Get(L"General", L"k"), GetParam().szExpected);
  // The only value the rows expect is 5, so the integer read must give 5 there and its default
  // elsewhere. Wrapping the pointer in a CString compares the text instead of the address.
  EXPECT_EQ(GetPrivateProfileInt(L"General", L"k", 77, m_dir.WidePath().c_str()),
            CString(GetParam().szExpected) == L"5" ? 5 : 77);

  const BOOL bWritten = WritePrivateProfileString(L"General", L"k", L"9", m_dir.WidePath().c_str());
  EXPECT_EQ(bWritten != 0, GetParam().bWritable);
  if (GetParam().bWritable) {
    EXPECT_EQ(Get(L"General", L"k"), L"9");
  } else {
    // A refused write must leave the bytes exactly as they were, not merely keep the value
    // readable.
    EXPECT_EQ(ReadWholeFile(m_dir.Path()), GetParam().strFile);
  }
  // Holds after success and refusal alike: no helper file of the write may stay behind in the
  // directory.
  EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"QuorinLog.ini"});
}

// A header without its closing bracket still opens its section, so k is found below "[General".
// Under "[]" the key belongs to the empty section, so it is not found, and the write still makes
// it readable under [General]. Files starting with a UTF-16 mark, in either byte order, give
// defaults and refuse the write. In the NUL row the literal is split before the 7, because "\07"
// would be read as one octal escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedFileTest,
    ::testing::Values(MalformedCase{"Empty", "", kDefault, true},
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
                      MalformedCase{"StrayBytesInOtherLines",
                                    "\xc3\n[General]\n\x80=\xfe\nk=5\n\xf0\x9f", L"5", true},
                      MalformedCase{"UnterminatedSection", "[General\nk=5\n", L"5", true},
                      MalformedCase{"LoneBracket", "[", kDefault, true},
                      MalformedCase{"EmptySectionName", "[]\nk=5\n", kDefault, true},
                      MalformedCase{"LongLineBeforeKey",
                                    "[General]\nx=" + std::string(300000, 'a') + "\nk=5\n", L"5",
                                    true},
                      MalformedCase{"LongLineWithoutLineEnd",
                                    "[General]\nk=5\n" + std::string(300000, '='), L"5", true},
                      MalformedCase{"Utf16LittleEndian",
                                    "\xff\xfe[\0G\0e\0n\0e\0r\0a\0l\0]\0\n\0k\0=\0"
                                    "5\0\n\0"s,
                                    kDefault, false},
                      MalformedCase{"Utf16BigEndian", "\xfe\xff\0[\0]"s, kDefault, false}),
    CaseName());

// Files up to the size limit read and can be written; a larger one reads as missing and is never
// written, and no write makes a file larger than that.
TEST_F(ProfileFile, FilesUpToTheSizeLimitReadAndNoWriteMakesOneLarger) {
  const CString strPath = m_dir.WidePath();
  // A file of nSize bytes that sets k=5 and ends in a run of NUL bytes: one blank line, quickly
  // made.
  const auto putPadded = [&](std::size_t nSize) {
    Put("[General]\nk=5\n");
    // Truncating to a larger size extends the file with zero bytes, so the large contents need not
    // be built in memory.
    ASSERT_EQ(::truncate(m_dir.Path().c_str(), static_cast<off_t>(nSize)), 0);
  };
  // Inode and size together reveal a write: replacing the file changes the first, and growing it
  // changes the second.
  const auto fileId = [&] {
    struct stat st {};
    ::stat(m_dir.Path().c_str(), &st);
    return std::pair(st.st_ino, st.st_size);
  };
  // One byte over 1 MiB is still within the limit, so both kinds of read must find the value.
  putPadded((std::size_t{1} << 20) + 1);
  EXPECT_EQ(Get(L"General", L"k"), L"5");
  EXPECT_EQ(GetPrivateProfileInt(L"General", L"k", 77, strPath.c_str()), 5);

  putPadded(PROFILE_MAX_FILE_BYTES - 1);
  EXPECT_EQ(Get(L"General", L"k"), L"5");
  // Replacing 5 with 10 adds one byte, which brings the file from one below the limit to exactly
  // the limit. That is still allowed.
  EXPECT_NE(WritePrivateProfileString(L"General", L"k", L"10", strPath.c_str()), 0);
  const auto atTheLimit = fileId();
  EXPECT_EQ(atTheLimit.second, PROFILE_MAX_FILE_BYTES);
  // The third digit would take the file one byte over the limit, so the write fails. The checks
  // below show the same file still holding 10.
  EXPECT_EQ(WritePrivateProfileString(L"General", L"k", L"100", strPath.c_str()), 0);
  EXPECT_EQ(fileId(), atTheLimit);
  EXPECT_EQ(Get(L"General", L"k"), L"10");

  putPadded(PROFILE_MAX_FILE_BYTES + 1);
  const auto tooLarge = fileId();
  // The file does contain k=5 at its start, but one byte too many makes the whole of it read as
  // missing.
  EXPECT_EQ(Get(L"General", L"k"), kDefault);
  EXPECT_EQ(WritePrivateProfileString(L"General", L"k", L"1", strPath.c_str()), 0);
  EXPECT_EQ(fileId(), tooLarge);
  EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"QuorinLog.ini"});
}

// What lies at the settings path is no regular file: reads give defaults without blocking (a
// FIFO has no writer), and writes fail.
struct NotAFileCase {
  const char* szName;
  // Creates the object at the given path and returns 0 on success, as mkdir and mkfifo do. A plain
  // function pointer is enough because the lambdas in the table capture nothing.
  int (*pfnMake)(const char* szPath);
};

class NotAFileTest : public ProfileFile, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFileTest, ReadsTheDefaultsAndRefusesWrites) {
  ASSERT_EQ(GetParam().pfnMake(m_dir.Path().c_str()), 0);
  EXPECT_EQ(Get(L"General", L"k"), kDefault);
  EXPECT_EQ(GetPrivateProfileInt(L"General", L"k", 77, m_dir.WidePath().c_str()), 77);
  EXPECT_EQ(WritePrivateProfileString(L"General", L"k", L"9", m_dir.WidePath().c_str()), 0);
  // The refused write left the object in its place and added nothing beside it.
  EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"QuorinLog.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotAFileTest,
    ::testing::Values(
        NotAFileCase{"Directory", [](const char* szPath) { return ::mkdir(szPath, 0755); }},
        NotAFileCase{"Fifo", [](const char* szPath) { return ::mkfifo(szPath, 0644); }}),
    CaseName());

}  // namespace
