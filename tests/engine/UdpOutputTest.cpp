#include <gtest/gtest.h>

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"
#include "tests/support/CaseName.h"
#include "tests/support/UdpReceiver.h"

namespace {

struct DatagramCase {
  const char* szName;
  CString strText;    // as logged
  std::string strLead;  // the text bytes at the start of the datagram
  std::size_t nSize;
};

class DatagramTest : public ::testing::TestWithParam<DatagramCase> {};

TEST_P(DatagramTest, OneDatagramPerRecordWithTheWholeZeroFilledBuffer) {
  UdpReceiver receiver;
  CLogEngine engine(4);
  engine.OpenUdpTarget(L"127.0.0.1", receiver.Port());
  engine.Log(LOGLEVEL_INFO, L"%s", GetParam().strText.c_str());
  const auto datagram = receiver.Receive();
  ASSERT_TRUE(datagram.has_value());
  ASSERT_EQ(datagram->size(), GetParam().nSize);
  EXPECT_EQ(datagram->substr(0, GetParam().strLead.size()), GetParam().strLead);
  EXPECT_EQ(datagram->find_first_not_of('\0', GetParam().strLead.size()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatagramTest,
    ::testing::Values(
        DatagramCase{"HiCrLf", L"Hi\r\n", "Hi\r\n", 18},
        DatagramCase{"LoneLfCountsAfterItsCrIsAdded", L"Hi\n", "Hi\r\n", 18},
        DatagramCase{"Empty", L"", "", 10},
        DatagramCase{"TwiceTheUnitsPlusTen", L"order 17 filled", "order 17 filled", 40},
        DatagramCase{"LatinTwiceN", L"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9", 16},
        // UTF-8 needs more than 2 x n here: the datagram grows to carry the whole text.
        DatagramCase{"CjkNeedsMoreThanTwiceN", L"\ud55c\uae00", "\xed\x95\x9c\xea\xb8\x80", 16}),
    CaseName());

TEST(UdpOutput, HostNameAndReplacedDestination) {
  UdpReceiver first, second;
  CLogEngine engine(4);
  engine.OpenUdpTarget(L"localhost", first.Port());
  engine.Log(LOGLEVEL_INFO, L"one");
  ASSERT_TRUE(first.Receive().has_value());
  engine.OpenUdpTarget(L"127.0.0.1", second.Port());  // a second open replaces the socket
  engine.Log(LOGLEVEL_INFO, L"two");
  const auto datagram = second.Receive();
  ASSERT_TRUE(datagram.has_value());
  EXPECT_EQ(datagram->substr(0, 3), "two");
}

TEST(UdpOutput, FailuresAreIgnoredAndTheWriterGoesOn) {
  // Nobody listens on the first port (sends are refused); an unknown host fails the connect.
  int nDeadPort;
  {
    UdpReceiver closed;
    nDeadPort = closed.Port();
  }
  CLogEngine engine(4);
  engine.OpenUdpTarget(L"127.0.0.1", nDeadPort);
  HeldCallback::Reset();
  engine.SetCallback(HeldCallback::Callback);
  for (int i = 0; i < 3; ++i) engine.Log(LOGLEVEL_INFO, L"%d", i);
  engine.OpenUdpTarget(L"no-such-host.invalid", 9);
  engine.Log(LOGLEVEL_INFO, L"3");
  ASSERT_TRUE(HeldCallback::WaitReceived(4));
  engine.CloseUdpTarget();
}

}  // namespace
