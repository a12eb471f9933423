/*
 * Checks CRegistryIO, which binds a directory and file name to one path and reads and writes
 * integers, texts, real numbers and sections there. Read tests lay the file down with Put and ask
 * an accessor; write tests call the accessor and compare FileText with the exact bytes expected.
 * Both sides meet only in the file, so a change made by hand or by a second accessor must show in
 * the next read. Several tables sit right at a limit, such as the 260 characters of a text or the
 * 261 of the section buffer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SettingsFiles.h"
#include "engine/LogLevel.h"
#include "settings/RegistryIO.h"
#include "settings/SettingsKeys.h"
#include "tests/support/CaseName.h"
#include "tests/support/CommaLocale.h"

using namespace std::string_literals;

namespace {

// Shows the path an accessor is bound to.
class CRegistryIOProbe : public CRegistryIO {
 public:
  using CRegistryIO::CRegistryIO;
  // The accessor's path member is within reach of a derived class, which lets the path tests
  // compare the joined text itself without touching any file.
  const CString& Path() const { return m_strFilePath; }
};

class RegistryIO : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }

  // Replaces the whole file, so a test can call it again to move on to its next state.
  void Put(const std::string& strBytes) { WriteWholeFile(m_dir.Path(), strBytes); }
  std::string FileText() const { return ReadWholeFile(m_dir.Path()); }
  // How the log window builds its accessor.
  CRegistryIO Accessor() const { return CRegistryIO(m_dir.WideDir(), SETTINGS_FILE_NAME, 0); }

  // Each test gets a directory of its own and starts without a settings file until Put or a write
  // makes one.
  SettingsDir m_dir;
};

// ---------------------------------------------------------------------------------------------
// The path rule.

struct PathCase {
  const char* szName;
  const wchar_t* szDirectory;
  const wchar_t* szFileName;
  // Zero joins directory and name; any other value takes szFileName alone as the path.
  int bFullPath;
  const wchar_t* szExpected;
};

class PathRuleTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRuleTest, ConstructorAndSetPathJoinDirectoryAndName) {
  const PathCase& path = GetParam();
  EXPECT_EQ(CRegistryIOProbe(path.szDirectory, path.szFileName, path.bFullPath).Path(),
            path.szExpected);
  // Starts out bound to a different path, so any part of it that SetPath failed to replace would
  // show in the comparison.
  CRegistryIOProbe io(L"/elsewhere", L"other.ini", 0);
  io.SetPath(path.szDirectory, path.szFileName, path.bFullPath);
  EXPECT_EQ(io.Path(), path.szExpected);
}

// The join is plain text: directory, one "/", then name, whatever the directory ends with. So
// "/cfg/" gives "/cfg//QuorinLog.ini", and an empty directory gives a file in the root, not one in
// the current directory. The row with -1 rules out a comparison with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathRuleTest,
    ::testing::Values(PathCase{"Directory", L"/cfg", L"QuorinLog.ini", 0, L"/cfg/QuorinLog.ini"},
                      PathCase{"DirectoryEndingInSeparator", L"/cfg/", L"QuorinLog.ini", 0,
                               L"/cfg//QuorinLog.ini"},
                      PathCase{"EmptyDirectoryIsTheRoot", L"", L"QuorinLog.ini", 0,
                               L"/QuorinLog.ini"},
                      PathCase{"FullPathIgnoresTheDirectory", L"/cfg", L"/x.ini", 1, L"/x.ini"},
                      PathCase{"AnyNonzeroIsFullPath", L"/cfg/", L"/x.ini", -1, L"/x.ini"}),
    CaseName());

TEST_F(RegistryIO, DoubledSeparatorReachesTheSameFile) {
  Put("[General]\nLOG_LEVEL=7\n");
  // The path comes out with "//" in it, which POSIX resolves like a single separator, so the
  // accessor can do without cleaning it up.
  const CRegistryIO io(m_dir.WideDir() + L"/", SETTINGS_FILE_NAME, 0);
  EXPECT_EQ(io.ReadInt(SETTINGS_SECTION_GENERAL, SETTINGS_KEY_LOG_LEVEL, 0), 7);
}

// ---------------------------------------------------------------------------------------------
// The system's keys.

// Read the way the log window reads them; the file is written by hand with the keys' spelling.
struct KeyCase {
  const char* szName;
  const wchar_t* szKey;
  int nDefault;     // the constant the window passes
  int nDocumented;  // what a missing setting must give
};

class SettingsKeyTest : public RegistryIO, public ::testing::WithParamInterface<KeyCase> {};

// Goes through three states: no file, the keys present but under another section, and the keys in
// [General]. The first two must give the default, which shows that the section is respected and
// not just the key.
TEST_P(SettingsKeyTest, MissingFileOrKeyGivesTheDefault) {
  const auto read = [&] {
    return Accessor().ReadInt(SETTINGS_SECTION_GENERAL, GetParam().szKey, GetParam().nDefault);
  };
  EXPECT_EQ(read(), GetParam().nDocumented);
  // The spellings are written out rather than taken from the constants, so changing a key constant
  // makes the last read fail. The value 1 differs from all three defaults.
  const std::string strAllSet = "Prefix Time Stamp=1\nAuto Conceal Time=1\nLOG_LEVEL=1\n";
  Put("[General]\n; nothing set\n[Other]\n" + strAllSet);
  EXPECT_EQ(read(), GetParam().nDocumented);
  Put("[General]\n" + strAllSet);
  EXPECT_EQ(read(), 1);
}

// The last column repeats the defaults as plain numbers, so an altered default constant fails here
// instead of passing unnoticed.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsKeyTest,
    ::testing::Values(KeyCase{"PrefixTimeStamp", SETTINGS_KEY_PREFIX_TIME_STAMP,
                              SETTINGS_DEFAULT_PREFIX_TIME_STAMP, 0},
                      KeyCase{"AutoConcealTime", SETTINGS_KEY_AUTO_CONCEAL_TIME,
                              SETTINGS_DEFAULT_AUTO_CONCEAL_TIME, 5000},
                      KeyCase{"LogLevel", SETTINGS_KEY_LOG_LEVEL, SETTINGS_DEFAULT_LOG_LEVEL, 255}),
    CaseName());

struct LevelCase {
  const char* szName;
  const char* szValue;
  // The full 32-bit mask; values above INT32_MAX are allowed.
  UINT nMask;
  bool bDebugFPasses;
  bool bErrorPasses;
};

class LogLevelTest : public RegistryIO, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LogLevelTest, ReadsTheEnginesLevelMask) {
  Put("[General]\nLOG_LEVEL=" + std::string(GetParam().szValue) + "\n");
  // ReadInt returns a signed int, so the mask with all bits set arrives as -1, and the cast turns
  // it back into 0xFFFFFFFF.
  const auto nMask = static_cast<UINT>(Accessor().ReadInt(
      SETTINGS_SECTION_GENERAL, SETTINGS_KEY_LOG_LEVEL, SETTINGS_DEFAULT_LOG_LEVEL));
  EXPECT_EQ(nMask, GetParam().nMask);
  EXPECT_EQ((nMask & LOGLEVEL_DEBUGF) != 0, GetParam().bDebugFPasses);
  EXPECT_EQ((nMask & LOGLEVEL_ERROR) != 0, GetParam().bErrorPasses);
}

// 511 and 255 differ only in the bit worth 256. The rows therefore fix LOGLEVEL_DEBUGF to that
// bit, which the default mask leaves out, and place LOGLEVEL_ERROR among the lower eight bits,
// which it includes.
INSTANTIATE_TEST_SUITE_P(Cases, LogLevelTest,
                         ::testing::Values(LevelCase{"All", "511", 511, true, true},
                                           LevelCase{"Default", "255", 255, false, true},
                                           LevelCase{"None", "0", 0, false, false},
                                           LevelCase{"EveryBit", "4294967295", 0xFFFFFFFFu, true,
                                                     true}),
                         CaseName());

// ---------------------------------------------------------------------------------------------
// Integers and texts.

struct WriteIntCase {
  const char* szName;
  int nValue;
  const char* szText;
};

class WriteIntTest : public RegistryIO, public ::testing::WithParamInterface<WriteIntCase> {};

TEST_P(WriteIntTest, WritesPlainSignedDecimal) {
  CRegistryIO io = Accessor();
  // Writes to a file that does not exist yet, so the text compared below also includes the new
  // section header.
  ASSERT_NE(io.WriteInt(L"General", L"k", GetParam().nValue), 0);
  EXPECT_EQ(FileText(), "[General]\nk=" + std::string(GetParam().szText) + "\n");
  // No row writes 1, so the default cannot be taken for a value that was read.
  EXPECT_EQ(io.ReadInt(L"General", L"k", 1), GetParam().nValue);
}

// The smallest value is the delicate one: its magnitude, 2147483648, does not fit in an int, so
// dropping the sign and converting the rest would overflow.
INSTANTIATE_TEST_SUITE_P(Cases, WriteIntTest,
                         ::testing::Values(WriteIntCase{"MinusFive", -5, "-5"},
                                           WriteIntCase{"Zero", 0, "0"},
                                           WriteIntCase{"Largest", INT32_MAX, "2147483647"},
                                           WriteIntCase{"Smallest", INT32_MIN, "-2147483648"}),
                         CaseName());

// The limit applies to the result, wherever it comes from: a stored value of 300 characters and a
// default of 300 are both cut to 260, while a value of exactly 260 stays whole.
TEST_F(RegistryIO, ReadStringGivesTheValueOrTheDefaultCutTo260Characters) {
  const std::string strLong(300, 'a');
  Put("[General]\nlong=" + strLong + "\nexact=" + strLong.substr(0, 260) + "\n");
  const CRegistryIO io = Accessor();
  EXPECT_EQ(io.ReadString(L"General", L"long", L""), CString(260, L'a'));
  EXPECT_EQ(io.ReadString(L"General", L"exact", L""), CString(260, L'a'));
  EXPECT_EQ(io.ReadString(L"General", L"missing", CString(300, L'd')), CString(260, L'd'));
  EXPECT_EQ(io.ReadString(L"General", L"missing", L"dflt"), L"dflt");
}

TEST_F(RegistryIO, WriteStringFailsWhenTheFileCannotBeWritten) {
  // The directory does not exist, so each kind of write must return 0, and the read falls back to
  // its default instead of failing.
  CRegistryIO io(m_dir.WideDir() + L"/missing", SETTINGS_FILE_NAME, 0);
  EXPECT_EQ(io.WriteString(L"General", L"k", L"v"), 0);
  EXPECT_EQ(io.WriteInt(L"General", L"k", 1), 0);
  EXPECT_EQ(io.WriteDouble(L"General", L"k", 1.0), 0);
  EXPECT_EQ(io.WriteSection(L"General", L"k=1"), 0);
  EXPECT_EQ(io.ReadString(L"General", L"k", L"dflt"), L"dflt");
}

// ---------------------------------------------------------------------------------------------
// Real numbers.

struct ReadDoubleCase {
  const char* szName;
  const char* szLine;  // the key's line in [General]; null: no such key
  // Takes effect only through its text with six decimals, so 0.1234567 comes back as 0.123457.
  double dDefault;
  double dExpected;
};

class ReadDoubleTest : public RegistryIO, public ::testing::WithParamInterface<ReadDoubleCase> {};

TEST_P(ReadDoubleTest, FollowsWcstodOnTheTextOrTheSixDecimalDefault) {
  // Without a line of its own the row still gets a [General] section, so what is tested is a
  // missing key and not a missing section.
  Put("[General]\n" + std::string(GetParam().szLine ? GetParam().szLine : "other=1") + "\n");
  EXPECT_EQ(Accessor().ReadDouble(L"General", L"d", GetParam().dDefault), GetParam().dExpected);
}

// A key that is present never falls back to the default, so "d=" and "d=abc" give 0 and not 7.
// Conversion stops at the first character that does not fit: "1.5.7x" gives 1.5 and "1,5" gives 1.
// Quotes are removed first and leading blanks skipped after that, and 0x1p-2 is 1 times 2 to the
// power -2, or 0.25.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDoubleTest,
    ::testing::Values(ReadDoubleCase{"MissingKeyGivesDefaultRounded", nullptr, 0.1234567, 0.123457},
                      ReadDoubleCase{"MissingKeyNegativeDefault", nullptr, -2.5, -2.5},
                      ReadDoubleCase{"EmptyValueIsZero", "d=", 7.0, 0.0},
                      ReadDoubleCase{"NonNumericIsZero", "d=abc", 7.0, 0.0},
                      ReadDoubleCase{"Exponent", "d=2.5e3", 0.0, 2500.0},
                      ReadDoubleCase{"LongestNumericPrefix", "d=1.5.7x", 0.0, 1.5},
                      ReadDoubleCase{"CommaEndsTheNumber", "d=1,5", 0.0, 1.0},
                      ReadDoubleCase{"QuotedBlanksSkipped", "d=\"  -0.25\"", 0.0, -0.25},
                      ReadDoubleCase{"Hexadecimal", "d=0x1p-2", 0.0, 0.25}),
    CaseName());

// The six-decimal text of the default is cut to 260 characters before it is converted: a default
// whose integer digits (with the sign) fit reads back exactly, one digit more and it loses that
// digit. The boundaries are the powers of ten themselves; the double written 1e259 lies below
// 10^259.
struct CutDefaultCase {
  const char* szName;
  double dDefault;
  bool bExact;
};

class CutDefaultTest : public RegistryIO, public ::testing::WithParamInterface<CutDefaultCase> {};

// Doubles of this size are whole numbers, so losing the point and the decimals in the cut changes
// nothing; only a lost integer digit does.
TEST_P(CutDefaultTest, DefaultReadsBackExactlyOnlyWhenItsIntegerDigitsFit) {
  Put("[General]\n");
  const double dRead = Accessor().ReadDouble(L"General", L"d", GetParam().dDefault);
  if (GetParam().bExact) {
    EXPECT_EQ(dRead, GetParam().dDefault);
  } else {
    // Without its last digit the number is about a tenth as large: 1e260 has 261 digits, and the
    // 260 that remain read as 1e259. The comparison is a ratio because an absolute tolerance means
    // nothing at this size.
    EXPECT_NEAR(dRead / (GetParam().dDefault / 10), 1.0, 1e-9);
  }
}

// Each pair straddles the limit by one character. The double just below 1e260 has 260 digits and
// fits, 1e260 has 261 and does not. A minus sign takes one place, so negative numbers have room
// for 259 digits: -1e259 fits, and the next double further from zero does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutDefaultTest,
    ::testing::Values(CutDefaultCase{"Positive260Digits", std::nextafter(1e260, 0.0), true},
                      CutDefaultCase{"Positive261Digits", 1e260, false},
                      CutDefaultCase{"Negative259Digits", -1e259, true},
                      CutDefaultCase{"Negative260Digits", -std::nextafter(1e259, 1e300), false}),
    CaseName());

struct WriteDoubleCase {
  const char* szName;
  double dValue;
  const char* szText;
};

class WriteDoubleTest : public RegistryIO, public ::testing::WithParamInterface<WriteDoubleCase> {};

// Compares the file's text rather than a value read back, because rounding to twenty decimals is
// part of what is stored.
TEST_P(WriteDoubleTest, WritesFixedNotationWithTwentyDecimals) {
  CRegistryIO io = Accessor();
  ASSERT_NE(io.WriteDouble(L"General", L"d", GetParam().dValue), 0);
  EXPECT_EQ(FileText(), "[General]\nd=" + std::string(GetParam().szText) + "\n");
}

// Half of the last decimal place is 5e-21, so 4e-21 is stored as zero and 6e-21 as one unit in the
// twentieth decimal. 1.5 and -2.25 are exact in binary, so their remaining decimals are all zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteDoubleTest,
    ::testing::Values(
        WriteDoubleCase{"OneAndAHalf", 1.5, "1.50000000000000000000"},
        WriteDoubleCase{"BelowHalfTheLastDecimalIsZero", 4e-21, "0.00000000000000000000"},
        WriteDoubleCase{"AboveHalfTheLastDecimalIsOne", 6e-21, "0.00000000000000000001"},
        WriteDoubleCase{"Negative", -2.25, "-2.25000000000000000000"}),
    CaseName());

TEST_F(RegistryIO, RealNumbersUseTheFullStopUnderACommaLocale) {
  // A first write and read make the library's own locale objects before LOCPATH may be set:
  // glibc's newlocale leaks its copy of LOCPATH.
  CRegistryIO io = Accessor();
  ASSERT_NE(io.WriteDouble(L"General", L"d", 0.5), 0);
  ASSERT_EQ(io.ReadDouble(L"General", L"d", 0.0), 0.5);
  // Stays in scope to the end of the test, so the write and both reads below run with it in place.
  CommaLocale locale(m_dir.Dir());
  if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma can be had";
  ASSERT_NE(io.WriteDouble(L"General", L"d", 2.5), 0);
  EXPECT_EQ(FileText(), "[General]\nd=2.50000000000000000000\n");
  // Had the reader followed the locale, the number would have ended at the full stop and come back
  // as 2.
  EXPECT_EQ(io.ReadDouble(L"General", L"d", 0.0), 2.5);
  // The default goes through text as well, so formatting it and converting it back must both use
  // the full stop.
  EXPECT_EQ(io.ReadDouble(L"General", L"missing", 0.75), 0.75);
}

// ---------------------------------------------------------------------------------------------
// Sections.

TEST_F(RegistryIO, ReadSectionGivesTheFirstEntry) {
  // Nothing has been written yet, so the first read covers a missing file. A missing file, a
  // missing section and an empty one all give the same empty text, and a caller cannot tell them
  // apart.
  const CRegistryIO io = Accessor();
  EXPECT_EQ(io.ReadSection(L"General"), L"");
  Put("[General]\n; a comment\na=1\nb=2\n[Empty]\n");
  EXPECT_EQ(io.ReadSection(L"General"), L"a=1");
  EXPECT_EQ(io.ReadSection(L"Empty"), L"");
  EXPECT_EQ(io.ReadSection(L"Missing"), L"");
}

// The buffer holds 261 characters: an entry of up to 259 and the two terminators. A long entry
// follows the first one in each case.
struct ReadSectionFitCase {
  const char* szName;
  std::size_t nFirstEntry;  // characters of the first entry, k=vvv...
  std::size_t nRead;
};

class ReadSectionFitTest : public RegistryIO,
                           public ::testing::WithParamInterface<ReadSectionFitCase> {};

TEST_P(ReadSectionFitTest, FirstEntryIsCutToTheBuffer) {
  // The 2 taken off stands for "k=", so the count covers the whole entry. The second entry alone
  // is far larger than the buffer, so the section as a whole never fits.
  Put("[General]\nk=" + std::string(GetParam().nFirstEntry - 2, 'v') +
      "\nj=" + std::string(4000, 'w') + "\n");
  EXPECT_EQ(Accessor().ReadSection(L"General"), L"k=" + CString(GetParam().nRead - 2, L'v'));
}

// 259 characters plus two terminators fill the 261 exactly. An entry of 258 or 259 comes back
// whole, and one of 260 or 300 is cut to 259.
INSTANTIATE_TEST_SUITE_P(Cases, ReadSectionFitTest,
                         ::testing::Values(ReadSectionFitCase{"LessOne", 258, 258},
                                           ReadSectionFitCase{"Exactly", 259, 259},
                                           ReadSectionFitCase{"AndOne", 260, 259},
                                           ReadSectionFitCase{"Long", 300, 259}),
                         CaseName());

TEST_F(RegistryIO, WriteSectionTakesEntriesSeparatedByTerminators) {
  Put("[General]\nold=1\n");
  CRegistryIO io = Accessor();
  // The s suffix keeps the terminator inside the text; without it only a=1 would be passed. The
  // caller adds no end of list, unlike with WritePrivateProfileSection.
  ASSERT_NE(io.WriteSection(L"General", L"a=1\0b=2"s), 0);
  EXPECT_EQ(FileText(), "[General]\na=1\nb=2\n");
  // A second write replaces the whole set of entries, so a and b must be gone and not merged with
  // c.
  ASSERT_NE(io.WriteSection(L"General", L"c=3"), 0);
  EXPECT_EQ(FileText(), "[General]\nc=3\n");
}

// ---------------------------------------------------------------------------------------------
// Nothing is cached.

TEST_F(RegistryIO, TwoAccessorsOnOneFileSeeEachOthersWrites) {
  CRegistryIO first = Accessor();
  // Reaches the same file by the other route, a full path with the directory ignored, so the two
  // accessors share nothing but the file.
  CRegistryIO second(L"", m_dir.WideDir() + L"/" + SETTINGS_FILE_NAME, 1);
  // Writes and reads alternate between the two, so a value remembered by either one would show up
  // as stale in the read that follows.
  ASSERT_NE(first.WriteInt(L"General", L"k", 1), 0);
  EXPECT_EQ(second.ReadInt(L"General", L"k", 0), 1);
  ASSERT_NE(second.WriteString(L"General", L"k", L"2"), 0);
  EXPECT_EQ(first.ReadInt(L"General", L"k", 0), 2);
  Put("[General]\nk=3\n");  // by hand
  EXPECT_EQ(first.ReadInt(L"General", L"k", 0), 3);
  EXPECT_EQ(second.ReadString(L"General", L"k", L""), L"3");
}

}  // namespace
