/*
 * Checks how a target text is split into transport, host and port, how facility names and log
 * levels become syslog numbers, and how a record becomes one message: header, time stamp and UTF-8
 * text within a byte bound. The tests that look at a whole message build a header with
 * MakeSyslogHeader, then let AppendSyslogMessage add to a string and compare the result byte for
 * byte. They share the process's time zone and the time kept per thread, so a ZoneGuard has to be
 * made before the first message of such a test. The bound tests first measure the header with an
 * empty text, then allow a few bytes more.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "engine/LogLevel.h"
#include "engine/SyslogMessage.h"
#include "engine/SyslogTarget.h"
#include "tests/support/CaseName.h"

namespace {

struct TargetCase {
  // The last three fields have defaults so that a refused target needs just its name, its text and
  // false; they are not compared then.
  const char* szName;
  const char* szText;
  bool bValid;
  SyslogTarget::Transport transport = SyslogTarget::Transport::Udp;
  const char* szHost = "";
  int nPort = 0;
};

class SyslogTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(SyslogTargetTest, ParsesOnlyWellFormedTargets) {
  const TargetCase& c = GetParam();
  const std::optional<SyslogTarget> target = ParseSyslogTarget(c.szText);
  // A fatal check: with a wrong answer the lines below would read an empty optional.
  ASSERT_EQ(target.has_value(), c.bValid) << c.szText;
  if (!c.bValid) return;
  EXPECT_EQ(target->transport, c.transport);
  EXPECT_EQ(target->strHost, c.szHost);
  EXPECT_EQ(target->nPort, c.nPort);
}

using T = SyslogTarget::Transport;
// The accepted ports include both ends, 1 and 65535, and the refused ones their neighbours 0 and
// 65536. The scheme matches in any case, blanks and line ends around the text are ignored, and an
// IPv6 host loses its brackets but is refused without them.
INSTANTIATE_TEST_SUITE_P(
    Texts, SyslogTargetTest,
    ::testing::Values(
        TargetCase{"Udp", "udp://logs.example.org:514", true, T::Udp, "logs.example.org", 514},
        TargetCase{"Tcp", "tcp://127.0.0.1:601", true, T::Tcp, "127.0.0.1", 601},
        TargetCase{"SchemeInCapitals", "TCP://host:1", true, T::Tcp, "host", 1},
        TargetCase{"BlanksAround", "  udp://host:65535 \r\n", true, T::Udp, "host", 65535},
        TargetCase{"Ipv6", "tcp://[::1]:601", true, T::Tcp, "::1", 601},
        TargetCase{"NoScheme", "logs.example.org:514", false},
        TargetCase{"OtherScheme", "http://host:80", false},
        TargetCase{"NoPort", "udp://host", false},
        TargetCase{"EmptyPort", "udp://host:", false},
        TargetCase{"PortZero", "udp://host:0", false},
        TargetCase{"PortTooLarge", "udp://host:65536", false},
        TargetCase{"PortWithSign", "udp://host:+514", false},
        TargetCase{"TextAfterPort", "udp://host:514/x", false},
        TargetCase{"EmptyHost", "udp://:514", false},
        TargetCase{"HostWithBlank", "udp://a b:514", false},
        TargetCase{"HostStartingWithDash", "udp://-x:514", false},
        TargetCase{"Ipv6Unbracketed", "tcp://::1:601", false},
        TargetCase{"Ipv6Unclosed", "tcp://[::1:601", false},
        TargetCase{"Empty", "", false}),
    CaseName());

TEST(SyslogFields, FacilityNamesAndSeverities) {
  // Names match in any case. A number in text form is no name, so "1" gives -1 although facility 1
  // exists.
  EXPECT_EQ(ParseSyslogFacility("user"), 1);
  EXPECT_EQ(ParseSyslogFacility("KERN"), 0);
  EXPECT_EQ(ParseSyslogFacility("local0"), 16);
  EXPECT_EQ(ParseSyslogFacility("Local7"), 23);
  EXPECT_EQ(ParseSyslogFacility("local8"), -1);
  EXPECT_EQ(ParseSyslogFacility(""), -1);
  EXPECT_EQ(ParseSyslogFacility("1"), -1);

  EXPECT_EQ(SyslogSeverity(LOGLEVEL_ERROR), 3);
  EXPECT_EQ(SyslogSeverity(LOGLEVEL_WARNING), 4);
  EXPECT_EQ(SyslogSeverity(LOGLEVEL_NORMAL), 5);
  EXPECT_EQ(SyslogSeverity(LOGLEVEL_INFO), 6);
  for (UINT nLevel : {LOGLEVEL_DEBUG, LOGLEVEL_DEBUG2, LOGLEVEL_DEBUG3, LOGLEVEL_DEBUGF}) {
    EXPECT_EQ(SyslogSeverity(nLevel), 7) << nLevel;
  }
  EXPECT_EQ(SyslogSeverity(LOGLEVEL_DEBUG | LOGLEVEL_WARNING), 4);  // the most severe bit
  // Neither value selects a severity of its own, so both get 5, the same as LOGLEVEL_NORMAL.
  EXPECT_EQ(SyslogSeverity(0), 5);
  EXPECT_EQ(SyslogSeverity(128), 5);
}

// Sets the process's time zone for one test, from a POSIX rule so that no zone files are needed.
// A message for another second then makes the next time stamp look the zone up again: the local
// time of a second is kept per thread while the second lasts.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* szZone) {
    // The value is copied because the setenv below may overwrite or free what getenv points to.
    if (const char* szOld = std::getenv("TZ")) m_strOld = szOld, m_bHadOld = true;
    setenv("TZ", szZone, 1);
    tzset();
    std::string strOther;
    // Has to follow tzset. Every case uses the same kStamp, so without a message for second 0 in
    // between, a stamp kept from a UTC0 case could show up in the IST case.
    AppendSyslogMessage(strOther, SyslogHeader{}, 0, timespec{0, 0}, L"", 64);
  }
  ~ZoneGuard() {
    if (m_bHadOld) {
      setenv("TZ", m_strOld.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string m_strOld;
  // Tells a TZ that was not set from one set to an empty text, so that the destructor unsets it in
  // the first case.
  bool m_bHadOld = false;
};

struct MessageCase {
  const char* szName;
  const char* szZone;
  UINT nLevel;
  const wchar_t* szText;
  const char* szExpected;
};

class SyslogMessageTest : public ::testing::TestWithParam<MessageCase> {};

// 2026-12-14 10:05:03.123456 UTC.
constexpr timespec kStamp{1797242703, 123456789};

TEST_P(SyslogMessageTest, HeaderTimeStampAndText) {
  const MessageCase& c = GetParam();
  ZoneGuard zone(c.szZone);
  const SyslogHeader header = MakeSyslogHeader(SYSLOG_FACILITY_USER, "desk-7", "MyApp", 4242);
  // Text already in the string shows that the message is appended and replaces nothing.
  std::string strOut = "kept ";
  AppendSyslogMessage(strOut, header, c.nLevel, kStamp, c.szText, 8192);
  EXPECT_EQ(strOut, std::string("kept ") + c.szExpected);
}

// The number in front is facility * 8 + severity: user is 1, so info gives 8 + 6 = 14 and error 8
// + 3 = 11. POSIX rules count westward, so IST-5:30 is ahead of UTC: 10:05 becomes 15:35+05:30.
// The nanoseconds 123456789 are cut to .123456, not rounded to .123457. In NonAscii the literal is
// split before the "e", which would otherwise be read as another digit of \x9f.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyslogMessageTest,
    ::testing::Values(
        MessageCase{"UtcInfo", "UTC0", LOGLEVEL_INFO, L"order 7 filled\r\n",
                    "<14>1 2026-12-14T10:05:03.123456+00:00 desk-7 MyApp 4242 - - order 7 filled"},
        MessageCase{"HalfHourAhead", "IST-5:30", LOGLEVEL_ERROR, L"disk full\n",
                    "<11>1 2026-12-14T15:35:03.123456+05:30 desk-7 MyApp 4242 - - disk full"},
        MessageCase{"HalfHourBehind", "NST+3:30", LOGLEVEL_WARNING, L"slow\r",
                    "<12>1 2026-12-14T06:35:03.123456-03:30 desk-7 MyApp 4242 - - slow"},
        // Only the last line end is the record's; inner ones and a text without one stay.
        MessageCase{"InnerLineEnds", "UTC0", LOGLEVEL_NORMAL, L"a\r\nb\r\n\r\n",
                    "<13>1 2026-12-14T10:05:03.123456+00:00 desk-7 MyApp 4242 - - a\r\nb\r\n"},
        MessageCase{"NonAscii", "UTC0", LOGLEVEL_DEBUG, L"Gr\u00fc\u00dfe \u6771\u4eac",
                    "<15>1 2026-12-14T10:05:03.123456+00:00 desk-7 MyApp 4242 - - "
                    "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac"},
        MessageCase{"EmptyText", "UTC0", LOGLEVEL_INFO, L"\r\n",
                    "<14>1 2026-12-14T10:05:03.123456+00:00 desk-7 MyApp 4242 - - "}),
    CaseName());

TEST(SyslogHeaderFields, AreMadeFitForTheHeader) {
  const SyslogHeader header =
      MakeSyslogHeader(23, "my host\x01", "App Name \xc3\xa9" + std::string(60, 'x'), 7);
  EXPECT_EQ(header.strHostName, "my_host_");
  // 9 bytes of "App Name ", 2 of the accented letter and 60 of x make 71, cut to 48.
  EXPECT_EQ(header.strAppName.size(), 48u);
  EXPECT_EQ(header.strAppName.substr(0, 12), "App_Name___x");  // each byte of the \u00e9
  // An empty field would shift the ones after it, as blanks separate them; "-" holds its place.
  EXPECT_EQ(MakeSyslogHeader(1, "", "", 1).strAppName, "-");
  EXPECT_EQ(MakeSyslogHeader(1, "", "", 1).strHostName, "-");

  ZoneGuard zone("UTC0");
  std::string strOut;
  AppendSyslogMessage(strOut, header, LOGLEVEL_ERROR, kStamp, L"x", 8192);
  // 23 * 8 + 3 = 187.
  EXPECT_TRUE(strOut.starts_with("<187>1 ")) << strOut;  // local7, err
}

// A message longer than the bound is cut in its text, never inside a character.
TEST(SyslogMessageBound, CutsTheTextBetweenCharacters) {
  ZoneGuard zone("UTC0");
  const SyslogHeader header = MakeSyslogHeader(1, "h", "a", 1);
  std::string strHead;
  // Zone, stamp and level are the same below, so this length is exactly what the header takes of
  // each bound.
  AppendSyslogMessage(strHead, header, LOGLEVEL_INFO, kStamp, L"", 8192);
  const CString strText(100, L'\u6771');  // three bytes each in UTF-8
  for (std::size_t nExtra : {0u, 1u, 2u, 3u, 4u, 299u, 300u, 301u}) {
    std::string strOut;
    AppendSyslogMessage(strOut, header, LOGLEVEL_INFO, kStamp, strText, strHead.size() + nExtra);
    // Whole characters that fit: 4 spare bytes keep 3, 299 keep 297, and 301 keep 300 because the
    // text ends there.
    const std::size_t nKept = std::min<std::size_t>(nExtra / 3 * 3, 300);
    EXPECT_EQ(strOut.size(), strHead.size() + nKept) << nExtra;
    EXPECT_EQ(strOut.substr(0, strHead.size()), strHead);
  }
}

struct LongTextCase {
  const char* szName;
  wchar_t ch;
  const char* szUtf8;  // what the character becomes
};

class SyslogLongTextTest : public ::testing::TestWithParam<LongTextCase> {};

// A text of a million characters for a message of a few hundred bytes: the message takes whole
// characters up to its bound, and the text beyond is never converted, so that the message's
// storage never grows to the text's size.
TEST_P(SyslogLongTextTest, ConvertsOnlyWhatTheMessageTakes) {
  const LongTextCase& c = GetParam();
  ZoneGuard zone("UTC0");
  const SyslogHeader header = MakeSyslogHeader(1, "h", "a", 1);
  std::string strHead;
  AppendSyslogMessage(strHead, header, LOGLEVEL_INFO, kStamp, L"", 8192);
  const std::string strChar = c.szUtf8;
  // The two letters shift the characters that follow, so the cut also meets them off their own
  // multiples: with three-byte characters, 100 bytes of room hold 2 + 32 * 3 = 98, and 101 hold 2
  // + 33 * 3 = 101.
  const CString strText = L"ab" + CString(1024 * 1024, c.ch);
  for (std::size_t nRoom : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 100u, 101u, 102u}) {
    std::string strOut;
    AppendSyslogMessage(strOut, header, LOGLEVEL_INFO, kStamp, strText, strHead.size() + nRoom);
    std::string strExpected = strHead + std::string("ab").substr(0, nRoom);
    while (nRoom >= 2 && strExpected.size() + strChar.size() <= strHead.size() + nRoom) {
      strExpected += strChar;
    }
    EXPECT_EQ(strOut, strExpected) << nRoom;
    // Capacity, not size: a string filled with the converted text and then cut back would have the
    // right size but still hold a megabyte or more.
    EXPECT_LT(strOut.capacity(), std::size_t{4096}) << nRoom;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Characters, SyslogLongTextTest,
    ::testing::Values(LongTextCase{"Ascii", L'x', "x"},
                      LongTextCase{"TwoBytes", L'\u00fc', "\xc3\xbc"},
                      LongTextCase{"ThreeBytes", L'\u6771', "\xe6\x9d\xb1"},
                      LongTextCase{"FourBytes", static_cast<wchar_t>(0x1F600), "\xf0\x9f\x98\x80"},
                      LongTextCase{"LoneSurrogate", static_cast<wchar_t>(0xD800), "\xef\xbf\xbd"}),
    CaseName());

}  // namespace
