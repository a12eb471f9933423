/*
 * Checks what profile writes do to real files: which bytes change, what is refused, and how the
 * file is replaced. A test puts exact bytes down with WriteWholeFile, calls a write function with
 * the wide path, then compares the whole file again. Many tests also compare the directory's
 * names, so a temporary file left behind fails them even when the text is right. The table-driven
 * suites run one body over before-and-after rows; the later single tests deal with open readers,
 * size limits, modes, owners and links.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SettingsFiles.h"
#include "platform/PrivateProfile.h"
#include "tests/support/CaseName.h"

using namespace platform;
using namespace std::string_literals;

namespace {

class ProfileWrite : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on paths of a
  // directory that is not Ok.
  void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }

  // Reads back through the profile reader rather than the raw bytes. The default text marks a
  // missing key, so it cannot be mistaken for a key with an empty value, which comes back as an
  // empty string.
  CString Get(const wchar_t* szKey) const {
    wchar_t szValue[1024];
    GetPrivateProfileString(L"General", szKey, L"<default>", szValue, 1024,
                            m_dir.WidePath().c_str());
    return szValue;
  }

  // GoogleTest builds a new fixture object for each test and each table row, so nothing written by
  // one case is seen by the next.
  SettingsDir m_dir;
};

// ---------------------------------------------------------------------------------------------
// A write changes its one line (or adds what is missing) and keeps every other byte.

struct KeyWriteCase {
  const char* szName;
  // A missing file and an empty one are separate inputs: nullopt leaves the directory empty, while
  // an empty string creates a file of zero bytes.
  std::optional<std::string> strBefore;  // nullopt: no file
  // Names are matched without regard to case or outer blanks, so a row may spell them differently
  // from the file.
  const wchar_t* szSection;
  const wchar_t* szKey;
  const wchar_t* szValue;
  // The complete expected file, not just the changed line, so that a byte lost or added elsewhere
  // fails the case.
  std::string strAfter;
};

class KeyWriteTest : public ProfileWrite, public ::testing::WithParamInterface<KeyWriteCase> {};

TEST_P(KeyWriteTest, ChangesOnlyWhatItMust) {
  if (GetParam().strBefore) WriteWholeFile(m_dir.Path(), *GetParam().strBefore);
  // Success is any nonzero result, so the tests compare with 0 and never with TRUE.
  EXPECT_NE(WritePrivateProfileString(GetParam().szSection, GetParam().szKey, GetParam().szValue,
                                      m_dir.WidePath().c_str()),
            0);
  EXPECT_EQ(ReadWholeFile(m_dir.Path()), GetParam().strAfter);
  // The file must be the only name in the directory; a helper file used during the write has to be
  // gone by now.
  EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"QuorinLog.ini"});
}

// A replaced line is written anew in the caller's spelling: "  LOG_LEVEL = 1  " with log_level and
// 7 becomes "log_level=7", while the header and [Next] keep theirs. A new key goes after the
// section's last entry, ahead of blank lines and comments that lead to the next header. A new
// section is set off by one blank line and takes the file's line ends: "[Other]\r\nx=1" first gets
// its missing "\r\n", then an empty line, then the header. Rows with a NUL byte need the s suffix,
// or the text would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyWriteTest,
    ::testing::Values(
        KeyWriteCase{"CreatesTheFile", std::nullopt, L"General", L"k", L"1", "[General]\nk=1\n"},
        KeyWriteCase{"FillsAnEmptyFile", "", L"General", L"k", L"1", "[General]\nk=1\n"},
        KeyWriteCase{"KeepsALoneByteOrderMark", "\xef\xbb\xbf", L"General", L"k", L"1",
                     "\xef\xbb\xbf[General]\nk=1\n"},
        KeyWriteCase{
            "ReplacesOnlyTheKeysLine",
            "; head\n[General]\n; note\n  LOG_LEVEL = 1  \nOther=2\n\n[Next]\nLOG_LEVEL=3\n",
            L"general", L"log_level", L"7",
            "; head\n[General]\n; note\nlog_level=7\nOther=2\n\n[Next]\nLOG_LEVEL=3\n"},
        KeyWriteCase{"KeepsByteOrderMarkAndCrLf", "\xef\xbb\xbf[General]\r\nk=1\r\nj=2\r\n",
                     L"General", L"k", L"3", "\xef\xbb\xbf[General]\r\nk=3\r\nj=2\r\n"},
        KeyWriteCase{"KeepsStrayBytesElsewhere", "\xff garbage\n[General]\nk=1\n\x80\x81",
                     L"General", L"k", L"2", "\xff garbage\n[General]\nk=2\n\x80\x81"},
        KeyWriteCase{"ReplacesTheFirstOfDuplicates", "[General]\nk=1\nk=2\n", L"General", L"k",
                     L"3", "[General]\nk=3\nk=2\n"},
        KeyWriteCase{"ReplacesInTheRepeatedSection", "[General]\na=1\n[X]\n[General]\nk=1\n",
                     L"General", L"k", L"2", "[General]\na=1\n[X]\n[General]\nk=2\n"},
        KeyWriteCase{"AddsAfterTheLastEntryOfTheSection",
                     "[General]\na=1\n\n; about Next\n[Next]\nb=2\n", L"General", L"k", L"1",
                     "[General]\na=1\nk=1\n\n; about Next\n[Next]\nb=2\n"},
        KeyWriteCase{"AddsAfterAHeaderWithoutLineEnd", "[General]", L"General", L"k", L"1",
                     "[General]\nk=1\n"},
        KeyWriteCase{"AddsTheSectionAfterABlankLine", "[Other]\nx=1\n", L"General", L"k", L"1",
                     "[Other]\nx=1\n\n[General]\nk=1\n"},
        KeyWriteCase{"AddsTheSectionWithTheFilesLineEnds", "[Other]\r\nx=1", L"General", L"k", L"1",
                     "[Other]\r\nx=1\r\n\r\n[General]\r\nk=1\r\n"},
        KeyWriteCase{"NoSecondBlankLineBeforeANewSection", "[Other]\nx=1\n\n", L" General ", L" k ",
                     L"1", "[Other]\nx=1\n\n[General]\nk=1\n"},
        KeyWriteCase{"QuotesAValueWithOuterBlanks", "[General]\nk=1\n", L"General", L"k", L" a ",
                     "[General]\nk=\" a \"\n"},
        KeyWriteCase{"QuotesAQuotedValue", "[General]\nk=1\n", L"General", L"k", L"'a'",
                     "[General]\nk=\"'a'\"\n"},
        KeyWriteCase{"WritesUtf8", "", L"G\u00e9n\u00e9ral", L"k", L"\ud55c",
                     "[G\xc3\xa9n\xc3\xa9ral]\nk=\xed\x95\x9c\n"},
        KeyWriteCase{"AddsAfterTheLastEntryNotAfterATrailingNul", "[General]\na=1\n\0"s, L"General",
                     L"k", L"1", "[General]\na=1\nk=1\n\0"s},
        KeyWriteCase{"WritesAnEmptySectionName", "[General]\nk=1\n", L" ", L"k", L"1",
                     "[General]\nk=1\n\n[]\nk=1\n"},
        KeyWriteCase{"WritesAnEmptyKey", "[General]\nk=1\n", L"General", L"", L"2",
                     "[General]\nk=1\n=2\n"},
        KeyWriteCase{"ReplacesTheEmptyKeysLine", "[General]\n = 1\nk=1\n", L"General", L" ", L"2",
                     "[General]\n=2\nk=1\n"}),
    CaseName());

// Every value that can be written reads back exactly as given.
struct RoundTripCase {
  const char* szName;
  // Passed on as a plain pointer, so the value ends at its first terminator and cannot hold one.
  const wchar_t* szValue;
};

class RoundTripTest : public ProfileWrite, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, ValueReadsBackAsWritten) {
  // The old value differs from each value in the table, so a write that reports success but
  // changes nothing is caught by the read.
  WriteWholeFile(m_dir.Path(), "; keep\n[General]\nk=old\n");
  // Fatal, because reading back says nothing about quoting once the write itself has failed.
  ASSERT_NE(
      WritePrivateProfileString(L"General", L"k", GetParam().szValue, m_dir.WidePath().c_str()), 0);
  EXPECT_EQ(Get(L"k"), GetParam().szValue);
}

// The values are ones a reader could alter: outer blanks that would be trimmed, a pair of quotes
// that would be stripped, and marks that mean something elsewhere in the file. Blanks and quotes
// survive because the writer adds a pair of its own, as in k=" a " above. An equals sign is
// harmless in a value, since the key ends at the first one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTripTest,
    ::testing::Values(RoundTripCase{"Empty", L""}, RoundTripCase{"Plain", L"5000"},
                      RoundTripCase{"LeadingBlank", L" a"}, RoundTripCase{"TrailingTab", L"a\t"},
                      RoundTripCase{"OnlyBlanks", L"   "}, RoundTripCase{"DoubleQuoted", L"\"a\""},
                      RoundTripCase{"SingleQuoted", L"'a'"}, RoundTripCase{"OneQuote", L"\""},
                      RoundTripCase{"QuoteAtOneEnd", L"a\""}, RoundTripCase{"Equals", L"a=b"},
                      RoundTripCase{"CommentMarks", L"; # [x]"},
                      RoundTripCase{"Hangul", L"\ud55c\uae00"},
                      RoundTripCase{"Emoji", L"\U0001F600"}),
    CaseName());

// A name or value that could not be read back as given is refused, and the file stays as it was.
struct RefusedWriteCase {
  const char* szName;
  // May be null, which has to be refused whatever the key and value are.
  const wchar_t* szSection;
  const wchar_t* szKey;
  const wchar_t* szValue;
};

class RefusedWriteTest : public ProfileWrite,
                         public ::testing::WithParamInterface<RefusedWriteCase> {};

TEST_P(RefusedWriteTest, FailsAndLeavesTheFile) {
  // Kept in a variable because the same bytes are the input and the expected result: a refusal
  // must not even normalise the file.
  const std::string strBefore = "[General]\nk=1\n";
  WriteWholeFile(m_dir.Path(), strBefore);
  EXPECT_EQ(WritePrivateProfileString(GetParam().szSection, GetParam().szKey, GetParam().szValue,
                                      m_dir.WidePath().c_str()),
            0);
  EXPECT_EQ(ReadWholeFile(m_dir.Path()), strBefore);
  EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"QuorinLog.ini"});
}

// Each name or value here would be read as something else. A "]" would close the header early, "="
// would end the key too soon, and a key starting with ";", "#" or "[" would turn its line into a
// comment or a header. A line break starts a new line, so the value "1\n[Other]" would plant a
// section of its own. With all three arguments null the call must not pass for a delete either.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWriteTest,
    ::testing::Values(RefusedWriteCase{"NullSection", nullptr, L"k", L"v"},
                      RefusedWriteCase{"NullSectionDeletesNothing", nullptr, nullptr, nullptr},
                      RefusedWriteCase{"BracketInSection", L"Gen]eral", L"k", L"v"},
                      RefusedWriteCase{"LineBreakInSection", L"Gen\neral", L"k", L"v"},
                      RefusedWriteCase{"EqualsInKey", L"General", L"k=1", L"v"},
                      RefusedWriteCase{"LineBreakInKey", L"General", L"k\r1", L"v"},
                      RefusedWriteCase{"KeyLikeAComment", L"General", L";k", L"v"},
                      RefusedWriteCase{"KeyLikeAHashComment", L"General", L"#k", L"v"},
                      RefusedWriteCase{"KeyLikeASection", L"General", L"[k]", L"v"},
                      RefusedWriteCase{"LineFeedInValue", L"General", L"k", L"1\n[Other]"},
                      RefusedWriteCase{"CarriageReturnInValue", L"General", L"k", L"1\r"}),
    CaseName());

// ---------------------------------------------------------------------------------------------
// Deletes: a null value deletes the key, a null key the whole section. Deleting what is not there
// succeeds without writing.

struct DeleteCase {
  const char* szName;
  // Where this is nullopt, strAfter is too: a delete never creates the file.
  std::optional<std::string> strBefore;  // nullopt: no file
  const wchar_t* szSection;
  const wchar_t* szKey;                 // null: the section
  std::optional<std::string> strAfter;  // nullopt: still no file
};

class DeleteTest : public ProfileWrite, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, RemovesOnlyThoseLines) {
  const DeleteCase& del = GetParam();
  // Filled only when the row has a file. Rows without one return before the inode comparison, so
  // the zeroed value is never compared.
  struct stat before {};
  if (del.strBefore) {
    WriteWholeFile(m_dir.Path(), *del.strBefore);
    ASSERT_EQ(::stat(m_dir.Path().c_str(), &before), 0);
  }
  // The value is null in each call here, so the key alone decides between deleting one key and
  // deleting the section.
  EXPECT_NE(WritePrivateProfileString(del.szSection, del.szKey, nullptr, m_dir.WidePath().c_str()),
            0);
  // Without a file the delete still reports success, and the directory must stay empty: neither
  // the file nor a temporary one may appear.
  if (!del.strAfter) {
    EXPECT_TRUE(m_dir.Names().empty());
    return;
  }
  EXPECT_EQ(ReadWholeFile(m_dir.Path()), *del.strAfter);
  EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"QuorinLog.ini"});
  // Equal text cannot tell an untouched file from an identical copy, but the inode number can,
  // because a replacement made beside the old file has a number of its own. The number must
  // therefore stay the same exactly when the row expects no change.
  struct stat after {};
  ASSERT_EQ(::stat(m_dir.Path().c_str(), &after), 0);
  // A file with nothing to delete is left alone, not replaced by a copy.
  EXPECT_EQ(after.st_ino == before.st_ino, del.strBefore == del.strAfter);
  // Section deletes have no key to look up. No row stores -1, so getting that default back means
  // the key is gone for the reader as well.
  if (del.szKey) {
    EXPECT_EQ(GetPrivateProfileInt(del.szSection, del.szKey, -1, m_dir.WidePath().c_str()), -1);
  }
}

// Unlike a write, which changes only the first of several duplicates, a delete takes all matches:
// k=1 under [General] and K=2 under [general] both go, while k=0 under [X] stays. Deleting the
// last key leaves the header behind. Deleting a section removes its headers and entries, the bare
// "flag" line included, in every repeat, but keeps comment lines and blank lines, so "; note" then
// stands below [Other]. The "; again" goes because it shares the header's line.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteTest,
    ::testing::Values(
        DeleteCase{"KeysLine", "; c\n[General]\r\na=1\r\n k = 2\r\nb=3\r\n[Next]\r\nk=4\r\n",
                   L"general", L"K", "; c\n[General]\r\na=1\r\nb=3\r\n[Next]\r\nk=4\r\n"},
        DeleteCase{"UnterminatedLastLine", "[General]\na=1\nk=1", L"General", L"k",
                   "[General]\na=1\n"},
        DeleteCase{"EveryLineOfTheKey", "[General]\nk=1\n[X]\nk=0\n[general]\nK=2\n", L"General",
                   L"k", "[General]\n[X]\nk=0\n[general]\n"},
        DeleteCase{"LastKeyLeavesTheHeader", "[General]\nk=1\n[Next]\nb=2\n", L"General", L"k",
                   "[General]\n[Next]\nb=2\n"},
        DeleteCase{"EmptyKey", "[General]\n=1\nk=2\n", L"General", L"", "[General]\nk=2\n"},
        DeleteCase{"SectionWithEveryRepeatKeepingTheRest",
                   "\xef\xbb\xbf; head\n[Other]\nx=1\n\n[General]\n; note\na=1\nflag\n\n[Next]\n"
                   "b=2\n[ general ] ; again\nc=3",
                   L"General", nullptr,
                   "\xef\xbb\xbf; head\n[Other]\nx=1\n\n; note\n\n[Next]\nb=2\n"},
        DeleteCase{"EmptySection", "[]\na=1\n[General]\nb=2\n", L"", nullptr, "[General]\nb=2\n"},
        DeleteCase{"MissingKey", "[General]\na=1\n[Other]\nk=1\n", L"General", L"k",
                   "[General]\na=1\n[Other]\nk=1\n"},
        DeleteCase{"MissingSection", "[General]\na=1\n", L"Other", nullptr, "[General]\na=1\n"},
        DeleteCase{"KeyOfAMissingFile", std::nullopt, L"General", L"k", std::nullopt},
        DeleteCase{"SectionOfAMissingFile", std::nullopt, L"General", nullptr, std::nullopt}),
    CaseName());

// ---------------------------------------------------------------------------------------------
// Section writes.

struct SectionWriteCase {
  const char* szName;
  std::string strBefore;
  // Rows use the s suffix so that terminators inside the literal are kept; a plain literal would
  // be cut at the first one.
  CString strEntries;  // texts separated by terminators; the list's end is added by the test
  std::string strAfter;
};

class SectionWriteTest : public ProfileWrite,
                         public ::testing::WithParamInterface<SectionWriteCase> {};

TEST_P(SectionWriteTest, ReplacesTheEntriesAndKeepsEverythingElse) {
  WriteWholeFile(m_dir.Path(), GetParam().strBefore);
  // A list ends with two terminators: this one closes the last entry, and the one that c_str()
  // supplies closes the list. For an empty text the two together form an empty list, which clears
  // the section.
  const CString strList = GetParam().strEntries + L'\0';
  EXPECT_NE(WritePrivateProfileSection(L"General", strList.c_str(), m_dir.WidePath().c_str()), 0);
  EXPECT_EQ(ReadWholeFile(m_dir.Path()), GetParam().strAfter);
}

// New entries go where the first old entry stood, so with a=1 between "; one" and "; two" the
// result is "; one", x=1, y=2, "; two". If the section is repeated, the first one receives the
// entries and the later one is only emptied. Outer blanks of an entry are trimmed but inner ones
// stay: " a = 1 " is written as "a = 1". An empty entry ends the list, so b=2 after a doubled
// terminator is not written.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionWriteTest,
    ::testing::Values(
        SectionWriteCase{"KeepsCommentsInPlace",
                         "[General]\n; one\na=1\n; two\nb=2\nflag\n[Next]\nc=3\n", L"x=1\0y=2"s,
                         "[General]\n; one\nx=1\ny=2\n; two\n[Next]\nc=3\n"},
        SectionWriteCase{"EmptiesTheSection", "[General]\na=1\n\n[Next]\n", L""s,
                         "[General]\n\n[Next]\n"},
        SectionWriteCase{"FillsAnEmptySection", "[General]\n[Next]\n", L"a=1"s,
                         "[General]\na=1\n[Next]\n"},
        SectionWriteCase{"FillsAHeaderWithoutLineEnd", "[General]", L"a=1"s, "[General]\na=1\n"},
        SectionWriteCase{"ClearsTheRepeatedSection", "[General]\na=1\n[X]\n[general]\nb=2\n",
                         L"c=3"s, "[General]\nc=3\n[X]\n[general]\n"},
        SectionWriteCase{"AddsTheSection", "[Other]\r\nx=1\r\n", L" a = 1 \0b=2"s,
                         "[Other]\r\nx=1\r\n\r\n[General]\r\na = 1\r\nb=2\r\n"},
        SectionWriteCase{"ListEndsAtAnEmptyEntry", "", L"a=1\0\0b=2"s, "[General]\na=1\n"}),
    CaseName());

TEST_F(ProfileWrite, SectionWriteRefusesEntriesThatWouldBreakTheFile) {
  const std::string strBefore = "[General]\na=1\n";
  WriteWholeFile(m_dir.Path(), strBefore);
  // Both lists begin with a good entry, b=2, so a writer that stored entries one by one before
  // checking them all would leave it in the file. The terminator written at the end of each text
  // and the one from c_str() close the list.
  for (const CString& strEntries : {L"b=2\0[Other]\0"s, L"b=2\nc=3\0"s}) {
    EXPECT_EQ(WritePrivateProfileSection(L"General", strEntries.c_str(), m_dir.WidePath().c_str()),
              0);
  }
  // The entries are fine here and only the section name is at fault. The written \0 and the
  // literal's own terminator end the list.
  EXPECT_EQ(WritePrivateProfileSection(L"Gen]", L"a=1\0", m_dir.WidePath().c_str()), 0);
  EXPECT_EQ(ReadWholeFile(m_dir.Path()), strBefore);
}

// ---------------------------------------------------------------------------------------------
// The file is replaced, never rewritten in place.

TEST_F(ProfileWrite, ReplacesTheFileSoAReaderOfTheOldOneSeesItWhole) {
  const std::string strBefore = "[General]\nk=1\n";
  WriteWholeFile(m_dir.Path(), strBefore);
  // Opened before the write but read only after it. The open stream stays with the old file, so it
  // still gives k=1 if a new file took over the name, and would show k=2 if the bytes had been
  // changed in place.
  std::ifstream oldFile(m_dir.Path(), std::ios::binary);
  ASSERT_NE(WritePrivateProfileString(L"General", L"k", L"2", m_dir.WidePath().c_str()), 0);
  const std::string strOld(std::istreambuf_iterator<char>(oldFile), {});
  EXPECT_EQ(strOld, strBefore);
  EXPECT_EQ(ReadWholeFile(m_dir.Path()), "[General]\nk=2\n");
}

TEST_F(ProfileWrite, ConcurrentReaderOnlyEverSeesACompleteFile) {
  // Large enough that a write in place would be caught half done.
  const std::string strPadding = ";" + std::string(256 * 1024, 'x') + "\n";
  // The key sits between two paddings, so a reader must get through the first before it finds k,
  // and a write in place would still be busy with the second afterwards. It starts as "even", so a
  // read made before the first write is valid too.
  WriteWholeFile(m_dir.Path(), strPadding + "[General]\nk=even\n" + strPadding);
  // Made before the thread starts and only read from then on, so both threads can use it without a
  // lock.
  const CString strPath = m_dir.WidePath();
  std::atomic<bool> bDone{false};
  // Forty replacements in turn, from "even" for i = 0 to "odd" for i = 39, so the contents keep
  // changing while the other thread reads.
  std::thread writer([&] {
    for (int i = 0; i < 40; ++i) {
      WritePrivateProfileString(L"General", L"k", i % 2 ? L"odd" : L"even", strPath.c_str());
    }
    bDone = true;
  });
  int nReads = 0;
  int nTorn = 0;
  // The second condition forces at least one read, even when the writer has finished before this
  // loop starts.
  while (!bDone || nReads == 0) {
    wchar_t szValue[16];
    GetPrivateProfileString(L"General", L"k", L"<torn>", szValue, 16, strPath.c_str());
    // Only the two written values are valid. The default "<torn>" turns up when the reader found
    // no file or no key, and a half-written value would differ from both as well.
    if (CString(szValue) != L"odd" && CString(szValue) != L"even") ++nTorn;
    ++nReads;
  }
  // Joined before the checks, and the loop only counts instead of asserting: leaving the test
  // early with a joinable thread would end the whole process.
  writer.join();
  EXPECT_EQ(nTorn, 0) << "of " << nReads << " reads";
  EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"QuorinLog.ini"});
}

// Makes writes beyond a small size fail with EFBIG, as a full disk would.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, not just for the profile file, so an object of this
  // class should live only around the call under test.
  explicit FileSizeLimit(rlim_t nBytes) {
    // Done before the limit is lowered: by default SIGXFSZ kills the process, and only when it is
    // ignored does the write return an error instead.
    m_pfnOldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    limit.rlim_cur = nBytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse order, so the low limit is never in force together with the signal's default
  // action.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    ::signal(SIGXFSZ, m_pfnOldHandler);
  }

 private:
  rlimit m_old{};
  sighandler_t m_pfnOldHandler;
};

TEST_F(ProfileWrite, WriteThatCannotCompleteLeavesTheOldFileAndNoTemporaryFile) {
  const std::string strBefore = "; keep\n[General]\nk=1\n";
  WriteWholeFile(m_dir.Path(), strBefore);
  // Declared outside the block so that the result is checked after the limit is lifted; a failure
  // message sent to a redirected output file could otherwise hit the limit itself.
  BOOL bWritten;
  {
    // The old file has 21 bytes and fits. The new one would need 7 + 10 + 203 = 220 bytes, so the
    // write has to break off partway.
    FileSizeLimit limit(64);
    bWritten = WritePrivateProfileString(L"General", L"k", std::wstring(200, L'v').c_str(),
                                         m_dir.WidePath().c_str());
  }
  EXPECT_EQ(bWritten, 0);
  EXPECT_EQ(ReadWholeFile(m_dir.Path()), strBefore);
  EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"QuorinLog.ini"});
}

TEST_F(ProfileWrite, FailsWhenTheDirectoryIsMissing) {
  // A missing file is created by a write, but a missing directory is not: the empty list of names
  // at the end shows that "missing" was not made.
  const CString strPath = m_dir.WideDir() + L"/missing/QuorinLog.ini";
  EXPECT_EQ(WritePrivateProfileString(L"General", L"k", L"1", strPath.c_str()), 0);
  EXPECT_EQ(WritePrivateProfileSection(L"General", L"k=1\0", strPath.c_str()), 0);
  EXPECT_TRUE(m_dir.Names().empty());
}

// A file that may be written is replaced by one of the same mode; one without write permission
// (a privileged process included: no write bit at all) is left as it is by every kind of write.
struct ModeCase {
  const char* szName;
  // Permission bits only, since the test compares them with the file's mode after the file type is
  // masked off.
  mode_t nMode;
  bool bWritable;
};

class FileModeTest : public ProfileWrite, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(FileModeTest, ReplacesOnlyAWritableFileAndKeepsItsMode) {
  const std::string strBefore = "[General]\nk=1\nj=1\n";
  WriteWholeFile(m_dir.Path(), strBefore);
  // Set with chmod because the mode given when a file is created is reduced by the umask, whereas
  // chmod sets these bits exactly.
  ASSERT_EQ(::chmod(m_dir.Path().c_str(), GetParam().nMode), 0);
  const CString strPath = m_dir.WidePath();
  if (GetParam().bWritable) {
    EXPECT_NE(WritePrivateProfileString(L"General", L"k", L"2", strPath.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(m_dir.Path()), "[General]\nk=2\nj=1\n");
  } else {
    // One call for each kind of change: setting a key, deleting a key, deleting the section and
    // replacing its entries. Each must report failure, not just leave the file alone.
    EXPECT_EQ(WritePrivateProfileString(L"General", L"k", L"2", strPath.c_str()), 0);
    EXPECT_EQ(WritePrivateProfileString(L"General", L"k", nullptr, strPath.c_str()), 0);
    EXPECT_EQ(WritePrivateProfileString(L"General", nullptr, nullptr, strPath.c_str()), 0);
    EXPECT_EQ(WritePrivateProfileSection(L"General", L"k=2\0", strPath.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(m_dir.Path()), strBefore);
  }
  struct stat st {};
  ASSERT_EQ(::stat(m_dir.Path().c_str(), &st), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits. For a writable
  // file this looks at the replacement, which has the old mode only if it was carried over.
  EXPECT_EQ(st.st_mode & 07777, GetParam().nMode);
  EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"QuorinLog.ini"});
}

// 0604 gives others more than the group, a pattern the usual umasks do not produce, so a new file
// is unlikely to have it by chance.
INSTANTIATE_TEST_SUITE_P(Cases, FileModeTest,
                         ::testing::Values(ModeCase{"OwnerOnly", 0600, true},
                                           ModeCase{"OthersMayRead", 0604, true},
                                           ModeCase{"ReadOnly", 0444, false},
                                           ModeCase{"OwnerMayOnlyRead", 0400, false}),
                         CaseName());

// Another user's file, as in a shared directory that the process may write into.
constexpr uid_t kOtherUser = 65534;

TEST_F(ProfileWrite, LeavesAFileThatOnlyAnotherUserMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const std::string strBefore = "[General]\nk=1\n";
  WriteWholeFile(m_dir.Path(), strBefore);
  // Owner root with mode 0644 lets the other user read the file but not write it.
  ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0644), 0);
  // That user does own the directory and could put a new file in place of the old one. The system
  // would allow the replacement, so the refusal has to come from the write function looking at the
  // file itself.
  ASSERT_EQ(::chown(m_dir.Dir().c_str(), kOtherUser, kOtherUser), 0);
  const CString strPath = m_dir.WidePath();
  // Privileges are given up in a child process because setuid cannot be undone there; the test
  // itself stays root for the checks that follow.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. The child reports by exit status: 2 means it could not become the other user, 1 that
    // the write claimed success, and 0 that it was refused. It leaves with _exit so that no
    // destructors or exit handlers of the copied test process run.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) {
      ::_exit(2);
    }
    ::_exit(WritePrivateProfileString(L"General", L"k", L"2", strPath.c_str()) ? 1 : 0);
  }
  int nStatus = 0;
  ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
  // WEXITSTATUS has a meaning only for a child that exited by itself, so one killed by a signal
  // has to fail here first.
  ASSERT_TRUE(WIFEXITED(nStatus));
  EXPECT_EQ(WEXITSTATUS(nStatus), 0);
  EXPECT_EQ(ReadWholeFile(m_dir.Path()), strBefore);
  struct stat st {};
  ASSERT_EQ(::stat(m_dir.Path().c_str(), &st), 0);
  // A replacement made by the child would belong to the other user, so the owner shows that this
  // is still the original file.
  EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(ProfileWrite, ReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  WriteWholeFile(m_dir.Path(), "[General]\nk=1\n");
  // The write below runs as root, so a newly created file would belong to root unless the old
  // owner and group were passed on to it.
  ASSERT_EQ(::chown(m_dir.Path().c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_NE(WritePrivateProfileString(L"General", L"k", L"2", m_dir.WidePath().c_str()), 0);
  struct stat st {};
  ASSERT_EQ(::stat(m_dir.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOtherUser);
  EXPECT_EQ(st.st_gid, kOtherUser);
  EXPECT_EQ(ReadWholeFile(m_dir.Path()), "[General]\nk=2\n");
}

TEST_F(ProfileWrite, WritesThroughASymbolicLinkAndKeepsTheLink) {
  WriteWholeFile(m_dir.Path("target.ini"), "[General]\nk=1\n");
  // The link's target is relative, so it is resolved from the directory that holds the link, where
  // target.ini lies.
  ASSERT_EQ(::symlink("target.ini", m_dir.Path().c_str()), 0);
  ASSERT_NE(WritePrivateProfileString(L"General", L"k", L"2", m_dir.WidePath().c_str()), 0);
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report a regular file whether or not
  // the link had survived.
  ASSERT_EQ(::lstat(m_dir.Path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Read under its own name: had the link been replaced by a new file, the target would still hold
  // k=1.
  EXPECT_EQ(ReadWholeFile(m_dir.Path("target.ini")), "[General]\nk=2\n");
}

}  // namespace
