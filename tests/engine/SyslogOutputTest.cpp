// The syslog output against a real rsyslogd: what arrives is checked through rsyslog's own
// parsing of each message (its PRI, APP-NAME, PROCID, time stamp and MSG properties).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"
#include "platform/WideFormat.h"
#include "tests/support/CaseName.h"
#include "tests/support/Rsyslogd.h"
#include "tests/support/TempDir.h"

namespace {

// The numbered text of the tests' messages, and what rsyslog shows of it, in UTF-8.
CString Numbered(int n) { return platform::Format(L"Grüße 東京 #%06d", n); }
std::string NumberedUtf8(int n) { return platform::ToUtf8(Numbered(n)); }

struct Fields {
  std::string strPri, strAppName, strProcId, strTime, strHost, strMsg;
};

bool Split(const std::string& strLine, Fields& fields) {
  std::vector<std::string> parts;
  std::size_t nStart = 0;
  for (int i = 0; i < 5; ++i) {
    const std::size_t nBar = strLine.find('|', nStart);
    if (nBar == std::string::npos) return false;
    parts.push_back(strLine.substr(nStart, nBar - nStart));
    nStart = nBar + 1;
  }
  fields = {parts[0], parts[1], parts[2], parts[3], parts[4], strLine.substr(nStart)};
  return true;
}

// Checks that the lines are the messages numbered nFirst, nFirst + 1, ... each once, in order.
void ExpectNumberedInOrder(const std::vector<std::string>& lines, int nFirst, int nCount) {
  ASSERT_EQ(lines.size(), std::size_t(nCount));
  for (int i = 0; i < nCount; ++i) {
    Fields fields;
    ASSERT_TRUE(Split(lines[i], fields)) << lines[i];
    ASSERT_EQ(fields.strMsg, NumberedUtf8(nFirst + i)) << "line " << i;
  }
}

std::size_t CountLines(const std::filesystem::path& path) {
  const std::string strText = ReadWholeFile(path);
  return static_cast<std::size_t>(std::count(strText.begin(), strText.end(), '\n'));
}

CString Target(const char* szScheme, int nPort) {
  return platform::FromUtf8(std::string(szScheme) + "://127.0.0.1:" + std::to_string(nPort));
}

TEST(SyslogOutput, TenThousandMessagesOverTcpArriveOnceEachInOrderWithTheirFields) {
  Rsyslogd collector;
  ASSERT_TRUE(collector.Start());
  CLogEngine engine(32768);
  ASSERT_TRUE(engine.OpenSyslogTarget(Target("tcp", collector.TcpPort()), SYSLOG_FACILITY_LOCAL0,
                                      L"Order Desk"));
  const auto before = std::chrono::system_clock::now();
  constexpr int kCount = 10000;
  for (int i = 0; i < kCount; ++i) {
    engine.Log(i % 2 ? LOGLEVEL_WARNING : LOGLEVEL_INFO, L"%s\r\n", Numbered(i).c_str());
  }
  ASSERT_TRUE(collector.WaitForLines(kCount));
  const std::vector<std::string> lines = collector.Lines();
  ExpectNumberedInOrder(lines, 0, kCount);

  // local0 is 16: PRI 134 for info, 132 for warning. The blank in the name is not allowed there.
  const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d)");
  for (int i : {0, 1, kCount - 1}) {
    Fields fields;
    ASSERT_TRUE(Split(lines[i], fields));
    EXPECT_EQ(fields.strPri, i % 2 ? "132" : "134");
    EXPECT_EQ(fields.strAppName, "Order_Desk");
    EXPECT_EQ(fields.strProcId, std::to_string(getpid()));
    EXPECT_TRUE(std::regex_match(fields.strTime, stamp)) << fields.strTime;
  }
  // The stamp is the record's: between the test's start and now, to the second.
  Fields first;
  ASSERT_TRUE(Split(lines[0], first));
  std::tm tm{};
  ASSERT_NE(strptime(first.strTime.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &tm), nullptr);
  const int nOffset = (first.strTime[26] == '-' ? -1 : 1) *
                      (std::stoi(first.strTime.substr(27, 2)) * 3600 +
                       std::stoi(first.strTime.substr(30, 2)) * 60);
  const auto stamped = std::chrono::system_clock::from_time_t(timegm(&tm) - nOffset);
  EXPECT_GE(stamped, std::chrono::time_point_cast<std::chrono::seconds>(before));
  EXPECT_LE(stamped, std::chrono::system_clock::now());
  EXPECT_EQ(engine.GetSyslogDroppedCount(), 0u);
}

TEST(SyslogOutput, DatagramsOverUdpOneEachWithTheTextsLineEndRemoved) {
  Rsyslogd collector;
  ASSERT_TRUE(collector.Start());
  CLogEngine engine(64);
  ASSERT_TRUE(engine.OpenSyslogTarget(Target("udp", collector.UdpPort()), SYSLOG_FACILITY_USER,
                                      L"app"));
  constexpr int kCount = 50;
  for (int i = 0; i < kCount; ++i) {
    engine.Log(LOGLEVEL_ERROR, L"%s\r\n", Numbered(i).c_str());
    // Datagrams a loopback receiver has no time to read may be lost; these are paced.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(collector.WaitForLines(kCount));
  const std::vector<std::string> lines = collector.Lines();
  ExpectNumberedInOrder(lines, 0, kCount);
  Fields fields;
  ASSERT_TRUE(Split(lines[0], fields));
  EXPECT_EQ(fields.strPri, "11");  // user, err
  EXPECT_EQ(fields.strAppName, "app");
}

// Stopped and started again within the backlog's bound: the messages logged meanwhile wait, and
// every message arrives once, in order.
TEST(SyslogOutput, TcpCollectorStoppedAndStartedAgainLosesAndRepeatsNothing) {
  Rsyslogd collector;
  ASSERT_TRUE(collector.Start());
  CLogEngine engine(32768);
  ASSERT_TRUE(engine.OpenSyslogTarget(Target("tcp", collector.TcpPort()), SYSLOG_FACILITY_USER,
                                      L"app"));
  int n = 0;
  for (; n < 2000; ++n) engine.Log(LOGLEVEL_INFO, L"%s\r\n", Numbered(n).c_str());
  ASSERT_TRUE(collector.WaitForLines(2000));

  collector.Stop();
  for (; n < 5000; ++n) engine.Log(LOGLEVEL_INFO, L"%s\r\n", Numbered(n).c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // some reconnects fail meanwhile
  ASSERT_TRUE(collector.Start());
  for (; n < 7000; ++n) engine.Log(LOGLEVEL_INFO, L"%s\r\n", Numbered(n).c_str());

  ASSERT_TRUE(collector.WaitForLines(7000)) << collector.Lines().size() << " lines";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing repeated comes late
  ExpectNumberedInOrder(collector.Lines(), 0, 7000);
  EXPECT_EQ(engine.GetSyslogDroppedCount(), 0u);
}

// A collector that never reads (its kernel accepts the connection, then its buffers fill) and one
// that refuses the connection: the log file gets every line all the same, and messages beyond
// the backlog's bound are dropped and counted, not queued without end.
TEST(SyslogOutput, CollectorAwayNeitherHoldsTheFileNorGrowsWithoutBound) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t nLength = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &nLength), 0);
  const int nSilentPort = ntohs(addr.sin_port);
  // A port held by a socket that never listens: connects to it are refused for as long as the
  // test holds it, and no other process can take it meanwhile.
  const int refuser = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in refuserAddr{};
  refuserAddr.sin_family = AF_INET;
  refuserAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t nRefuserLength = sizeof refuserAddr;
  ASSERT_EQ(::bind(refuser, reinterpret_cast<sockaddr*>(&refuserAddr), sizeof refuserAddr), 0);
  ASSERT_EQ(::getsockname(refuser, reinterpret_cast<sockaddr*>(&refuserAddr), &nRefuserLength), 0);
  const int nRefusingPort = ntohs(refuserAddr.sin_port);

  for (int nPort : {nSilentPort, nRefusingPort}) {
    TempDir dir;
    CLogEngine engine(32768);
    ASSERT_TRUE(engine.OpenLogFile(L"App", dir.Dir().c_str()));
    ASSERT_TRUE(engine.OpenSyslogTarget(Target("tcp", nPort), SYSLOG_FACILITY_USER, L"app"));
    // About 8 MiB of frames: twice the backlog's bound, more than any socket buffer takes.
    constexpr int kCount = 40000;
    const CString strPadding(100, L'x');
    for (int i = 0; i < kCount; ++i) {
      while (!CLogEngineTestAccess::LogAccepted(engine, LOGLEVEL_INFO,
                                                Numbered(i) + strPadding + L"\r\n")) {
        std::this_thread::yield();
      }
    }
    const std::filesystem::path file =
        platform::ToUtf8(CLogEngineTestAccess::FileLogPath(engine));
    ASSERT_TRUE(WaitUntil([&] { return CountLines(file) == kCount; }, std::chrono::seconds(60)))
        << "port " << nPort << ": " << CountLines(file) << " lines";
    EXPECT_GT(engine.GetSyslogDroppedCount(), 0u) << "port " << nPort;
    EXPECT_LT(engine.GetSyslogDroppedCount(), std::uint64_t(kCount)) << "port " << nPort;
  }
  ::close(listener);
  ::close(refuser);
}

// The whole message as it was sent, put together again from rsyslog's fields.
std::string Resent(const Fields& fields) {
  return "<" + fields.strPri + ">1 " + fields.strTime + " " + fields.strHost + " " +
         fields.strAppName + " " + fields.strProcId + " - - " + fields.strMsg;
}

// Switches the engine's syslog output on to the collector's port of the scheme ("tcp" or "udp").
bool OpenToCollector(CLogEngine& engine, Rsyslogd& collector, const char* szScheme,
                     std::size_t nMaxBytes) {
  const int nPort = std::string(szScheme) == "tcp" ? collector.TcpPort() : collector.UdpPort();
  return engine.OpenSyslogTarget(Target(szScheme, nPort), SYSLOG_FACILITY_USER, L"app", nMaxBytes);
}

struct SizeCase {
  const char* szName;
  const char* szScheme;
  const char* szCollectorSize;  // rsyslog's maxMessageSize; empty: its default
  std::size_t nMaxBytes;        // given to the output
  std::size_t nExpectedBytes;   // the longest message that arrives
};

class SyslogSizeTest : public ::testing::TestWithParam<SizeCase> {};

// A collector cuts a message longer than it takes (rsyslog counts the whole message, header and
// text, and over TCP turns the rest into a message of its own): the output cuts first, between
// characters, so that each message arrives whole and nothing else arrives. Three texts of
// three-byte characters after 0, 1 and 2 ASCII letters put the cut at each byte of a character.
TEST_P(SyslogSizeTest, LongTextsArriveCutBetweenCharactersAndWhole) {
  const SizeCase& c = GetParam();
  Rsyslogd collector(c.szCollectorSize);
  ASSERT_TRUE(collector.Start());
  CLogEngine engine(64);
  ASSERT_TRUE(OpenToCollector(engine, collector, c.szScheme, c.nMaxBytes));
  std::vector<std::string> texts;
  for (int nLetters = 0; nLetters < 3; ++nLetters) {
    const CString strText = CString(std::size_t(nLetters), L'a') +
                            CString(c.nExpectedBytes / 3 + 100, L'\u6771');
    texts.push_back(platform::ToUtf8(strText));
    ASSERT_TRUE(CLogEngineTestAccess::LogAccepted(engine, LOGLEVEL_INFO, strText + L"\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // datagrams are paced
  }
  engine.Log(LOGLEVEL_INFO, L"end\n");
  ASSERT_TRUE(collector.WaitForLines(4));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing more comes late
  const std::vector<std::string> lines = collector.Lines();
  ASSERT_EQ(lines.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    Fields fields;
    ASSERT_TRUE(Split(lines[i], fields)) << lines[i];
    const std::size_t nSent = Resent(fields).size();
    EXPECT_LE(nSent, c.nExpectedBytes) << i;
    EXPECT_GE(nSent + 2, c.nExpectedBytes) << i;
    EXPECT_TRUE(texts[i].starts_with(fields.strMsg)) << i;
    EXPECT_EQ((fields.strMsg.size() - i) % 3, 0u) << i << ": cut inside a character";
  }
  Fields last;
  ASSERT_TRUE(Split(lines[3], last));
  EXPECT_EQ(last.strMsg, "end");
  EXPECT_EQ(engine.GetSyslogDroppedCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SyslogSizeTest,
    ::testing::Values(
        SizeCase{"TcpToADefaultCollector", "tcp", "", SYSLOG_MESSAGE_BYTES, 8096},
        SizeCase{"UdpToADefaultCollector", "udp", "", SYSLOG_MESSAGE_BYTES, 8096},
        SizeCase{"TcpRaised", "tcp", "64k", 65536, 65536},
        // No datagram over IPv4 carries more.
        SizeCase{"UdpRaisedAsFarAsADatagramGoes", "udp", "64k", 65536, 65507}),
    CaseName());

struct StorageCase {
  const char* szName;
  const char* szScheme;
  const char* szCollectorSize;
  std::size_t nMaxBytes;
};

class SyslogStorageTest : public ::testing::TestWithParam<StorageCase> {};

// A text far longer than any message, then a short one: what the output keeps afterwards is what
// a short message needs, not what the long text or its largest message did.
TEST_P(SyslogStorageTest, KeepsNoStorageOfALongMessage) {
  const StorageCase& c = GetParam();
  Rsyslogd collector(c.szCollectorSize);
  ASSERT_TRUE(collector.Start());
  CLogEngine engine(64);
  ASSERT_TRUE(OpenToCollector(engine, collector, c.szScheme, c.nMaxBytes));
  ASSERT_TRUE(CLogEngineTestAccess::LogAccepted(engine, LOGLEVEL_INFO,
                                                CString(4 * 1024 * 1024, L'x') + L"\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  engine.Log(LOGLEVEL_INFO, L"short\n");
  ASSERT_TRUE(collector.WaitForLines(2));
  EXPECT_TRUE(collector.Lines().back().ends_with("|short"));
  EXPECT_LE(CLogEngineTestAccess::SyslogStorageBytes(engine), std::size_t{320 * 1024});
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SyslogStorageTest,
    ::testing::Values(StorageCase{"TcpDefault", "tcp", "", SYSLOG_MESSAGE_BYTES},
                      // rsyslog's imtcp takes frames up to its maxFrameSize, 200000 bytes.
                      StorageCase{"TcpRaised", "tcp", "1m", 200000},
                      StorageCase{"UdpLargest", "udp", "64k", SYSLOG_MESSAGE_BYTES_MAX}),
    CaseName());

// Frames wait while the collector is away, megabytes of them; once they went out, the backlog's
// storage goes back to what a steady flow needs.
TEST(SyslogOutput, BacklogGivesBackItsStorageOnceItWentOut) {
  Rsyslogd collector;
  ASSERT_TRUE(collector.Start());
  collector.Stop();
  CLogEngine engine(32768);
  ASSERT_TRUE(engine.OpenSyslogTarget(Target("tcp", collector.TcpPort()), SYSLOG_FACILITY_USER,
                                      L"app"));
  constexpr int kCount = 3000;
  const CString strPadding(1000, L'x');
  for (int i = 0; i < kCount; ++i) {
    engine.Log(LOGLEVEL_INFO, L"%s%s\n", Numbered(i).c_str(), strPadding.c_str());
  }
  ASSERT_TRUE(WaitUntil([&] { return CLogEngineTestAccess::SyslogStorageBytes(engine) > 3000000; },
                        std::chrono::seconds(30)));
  ASSERT_TRUE(collector.Start());
  ASSERT_TRUE(collector.WaitForLines(kCount));
  EXPECT_LE(CLogEngineTestAccess::SyslogStorageBytes(engine), std::size_t{320 * 1024});
  EXPECT_EQ(engine.GetSyslogDroppedCount(), 0u);
}

// For this process alone, a name server that never answers: a private mount namespace whose
// /etc/resolv.conf names 127.0.0.1 of a private network namespace, where a socket of the caller's
// takes the queries. Returns that socket, or -1 with the reason. For a child process: the whole
// process is changed.
int MakeSilentNameServer(const std::filesystem::path& dir, std::string& strWhy) {
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return strWhy = "unshare", -1;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return strWhy = "private mounts", -1;
  }
  const std::filesystem::path conf = dir / "resolv.conf";
  std::ofstream(conf) << "nameserver 127.0.0.1\noptions timeout:20 attempts:1\n";
  if (::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    return strWhy = "bind mount of /etc/resolv.conf", -1;
  }
  const int fdControl = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  const bool bUp = ::ioctl(fdControl, SIOCGIFFLAGS, &request) == 0 &&
                   (request.ifr_flags |= IFF_UP, ::ioctl(fdControl, SIOCSIFFLAGS, &request) == 0);
  ::close(fdControl);
  if (!bUp) return strWhy = "loopback up", -1;
  const int fdServer = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(53);
  if (::bind(fdServer, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return strWhy = "bind to port 53", -1;
  }
  return fdServer;
}

struct ResolverCase {
  const char* szName;
  const char* szScheme;
  bool bDestroyEngine;  // else the output is closed
};

class SyslogResolverTest : public ::testing::TestWithParam<ResolverCase> {};

// A target named by a host whose resolver never answers: closing the output, or destroying the
// engine, waits no longer than the backlog's bound, not for the resolver's time-out. Run in a
// child process that has the resolver to itself; it reports "queried <ms>" or why it could not.
TEST_P(SyslogResolverTest, ClosingDoesNotWaitForTheResolver) {
  const ResolverCase& c = GetParam();
  TempDir dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    std::string strReport;
    const int fdServer = MakeSilentNameServer(dir.Path(), strReport);
    if (fdServer >= 0) {
      auto pEngine = std::make_unique<CLogEngine>(64);
      pEngine->OpenSyslogTarget(platform::FromUtf8(std::string(c.szScheme) +
                                                   "://collector.quorinlog.invalid:514"),
                                SYSLOG_FACILITY_USER, L"app");
      pEngine->Log(LOGLEVEL_INFO, L"waits for the name\n");
      pollfd entry{fdServer, POLLIN, 0};
      const bool bQueried = ::poll(&entry, 1, 10000) == 1;
      const auto start = std::chrono::steady_clock::now();
      if (c.bDestroyEngine) {
        pEngine.reset();
      } else {
        pEngine->CloseSyslogTarget();
      }
      const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start).count();
      strReport = (bQueried ? "queried " : "not queried ") + std::to_string(nMs);
    }
    [[maybe_unused]] const ssize_t nWritten = ::write(fds[1], strReport.data(), strReport.size());
    ::_exit(0);  // the resolver is still waiting: the process ends without waiting for it
  }
  ::close(fds[1]);
  std::string strReport;
  char buffer[256];
  pollfd entry{fds[0], POLLIN, 0};
  while (::poll(&entry, 1, 60000) == 1) {
    const ssize_t nRead = ::read(fds[0], buffer, sizeof buffer);
    if (nRead <= 0) break;
    strReport.append(buffer, static_cast<std::size_t>(nRead));
  }
  ::close(fds[0]);
  if (::waitpid(pid, nullptr, WNOHANG) != pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (!strReport.starts_with("queried") && !strReport.starts_with("not queried")) {
    GTEST_SKIP() << "no private resolver here (" << strReport << ")";
  }
  ASSERT_TRUE(strReport.starts_with("queried ")) << strReport;
  const long nMs = std::stol(strReport.substr(8));
  // The bound is SYSLOG_CLOSE_WAIT; the resolver would take 20 s.
  EXPECT_LT(nMs, SYSLOG_CLOSE_WAIT.count() + 3000) << strReport;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SyslogResolverTest,
    ::testing::Values(ResolverCase{"UdpClosed", "udp", false},
                      ResolverCase{"UdpEngineDestroyed", "udp", true},
                      ResolverCase{"TcpClosed", "tcp", false},
                      ResolverCase{"TcpEngineDestroyed", "tcp", true}),
    CaseName());

TEST(SyslogOutput, InvalidTargetsAreRefused) {
  CLogEngine engine(4);
  EXPECT_FALSE(engine.OpenSyslogTarget(L"logs.example.org:514", SYSLOG_FACILITY_USER, L"a"));
  EXPECT_FALSE(engine.OpenSyslogTarget(L"udp://127.0.0.1:514", 24, L"a"));
  EXPECT_FALSE(engine.OpenSyslogTarget(L"udp://127.0.0.1:514", -1, L"a"));
  EXPECT_FALSE(engine.OpenSyslogTarget(L"udp://127.0.0.1:514", 1, L"a", SYSLOG_MESSAGE_BYTES_MIN - 1));
  EXPECT_FALSE(engine.OpenSyslogTarget(L"udp://127.0.0.1:514", 1, L"a", SYSLOG_MESSAGE_BYTES_MAX + 1));
}

}  // namespace
