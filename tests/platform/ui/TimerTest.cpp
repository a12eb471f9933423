/*
 * Runs real window timers on a dialog and judges them by what its OnTimer recorded: the ids in
 * order and the time of each tick. WaitFor pumps the messages that deliver the ticks, so nothing
 * is recorded unless a test waits. Tables of set and kill steps check which ids fire, with a later
 * sentinel timer marking the end of the observation. Further tests cover repetition, the earliest
 * allowed time of a tick, and the refusal of timers without a window.
 */
#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

#include "platform/ui/Dialog.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

constexpr UINT_PTR kSentinel = 99;  // fires well after every short timer of a case
constexpr UINT kSentinelElapse = 300;
constexpr int kKill = -1;

class CTimerRecorder : public CDialog {
 public:
  std::vector<UINT_PTR> m_vecFired;
  std::vector<std::chrono::steady_clock::time_point> m_vecFiredAt;
  bool m_bKillOnFire = true;

 protected:
  void OnTimer(UINT_PTR nIDEvent) {
    m_vecFired.push_back(nIDEvent);
    m_vecFiredAt.push_back(std::chrono::steady_clock::now());
    // Killing the timer from its own handler leaves one tick per id; tests that need repeated
    // ticks switch this off first.
    if (m_bKillOnFire) KillTimer(nIDEvent);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTimerRecorder, CDialog)
  ON_WM_TIMER()
END_MESSAGE_MAP()

struct TimerStep {
  UINT_PTR nId;
  int nElapse;  // kKill: KillTimer
};

struct TimerCase {
  const char* szName;
  std::vector<TimerStep> vecSteps;
  std::set<UINT_PTR> setFiredBeforeSentinel;
};

class TimerTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    ASSERT_TRUE(m_wnd.CreateIndirect(uitest::kEmptyDialog));
  }
  CTimerRecorder m_wnd;
};

class TimerCaseTest : public TimerTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(TimerCaseTest, FiresExactlyTheExpectedIds) {
  for (const TimerStep& step : GetParam().vecSteps) {
    // Tested before the cast below, which would turn -1 into a huge unsigned period.
    if (step.nElapse == kKill) {
      m_wnd.KillTimer(step.nId);
    } else {
      ASSERT_NE(m_wnd.SetTimer(step.nId, static_cast<UINT>(step.nElapse)), 0u);
    }
  }
  // Started after the steps, so the short timers of 10 or 20 ms are due long before its 300 ms. A
  // 60000 ms timer cannot fire in that time, so its absence shows that the longer period took
  // effect.
  ASSERT_NE(m_wnd.SetTimer(kSentinel, kSentinelElapse), 0u);
  ASSERT_TRUE(uitest::WaitFor([&] {
    return std::count(m_wnd.m_vecFired.begin(), m_wnd.m_vecFired.end(), kSentinel) > 0;
  }));

  // A set drops order and repeats: the cases state which ids fire, not how often or in what
  // sequence.
  std::set<UINT_PTR> setFired(m_wnd.m_vecFired.begin(), m_wnd.m_vecFired.end());
  setFired.erase(kSentinel);
  EXPECT_EQ(setFired, GetParam().setFiredBeforeSentinel);
}

INSTANTIATE_TEST_SUITE_P(
    Timers, TimerCaseTest,
    ::testing::ValuesIn(std::vector<TimerCase>{
        {"EachIdFiresWithItsOwnIdZeroIncluded", {{0, 10}, {1, 10}, {2, 20}}, {0, 1, 2}},
        {"SettingAnIdAgainRestartsItWithTheNewPeriod", {{1, 60000}, {1, 10}}, {1}},
        {"ALongerPeriodReplacesAPendingShortOne", {{1, 10}, {1, 60000}}, {}},
        {"AKilledTimerNeverFires", {{1, 10}, {1, kKill}}, {}},
        {"KillingOneIdLeavesTheOthers", {{1, 10}, {2, 10}, {1, kKill}}, {2}},
    }),
    CaseName());

TEST_F(TimerTest, ATimerRepeatsUntilKilled) {
  m_wnd.m_bKillOnFire = false;
  ASSERT_NE(m_wnd.SetTimer(5, 10), 0u);
  ASSERT_TRUE(uitest::WaitFor([&] { return m_wnd.m_vecFired.size() >= 3; }));
  EXPECT_TRUE(m_wnd.KillTimer(5));
  // The first kill removed the timer, so a second one finds nothing and reports failure.
  EXPECT_FALSE(m_wnd.KillTimer(5));
}

struct PeriodCase {
  const char* szName;
  UINT nElapse;
};

class TimerPeriodTest : public TimerTest, public ::testing::WithParamInterface<PeriodCase> {};

// Qt's default timers move a tick up to 5 % either way to share wake-ups with other timers; a
// window timer waits its whole period. Periods from each of Qt's rounding bands.
TEST_P(TimerPeriodTest, NoTickComesBeforeItsWholePeriodsHavePassed) {
  constexpr std::size_t kTicks = 4;
  const std::chrono::milliseconds period(GetParam().nElapse);
  m_wnd.m_bKillOnFire = false;
  // Read before the timer is set, so the measured time can only be longer than the real wait; read
  // afterwards, a punctual tick could look early.
  const auto tStart = std::chrono::steady_clock::now();
  ASSERT_NE(m_wnd.SetTimer(7, GetParam().nElapse), 0u);
  ASSERT_TRUE(uitest::WaitFor([&] { return m_wnd.m_vecFiredAt.size() >= kTicks; }));
  m_wnd.KillTimer(7);

  for (std::size_t nTick = 1; nTick <= kTicks; ++nTick) {
    // Each tick is measured from the start, so early ticks cannot hide behind late ones: with 25
    // ms, tick 4 must come at 100 ms or later. Lateness is not limited here, because a busy
    // machine may delay any tick.
    EXPECT_GE(m_wnd.m_vecFiredAt[nTick - 1] - tStart, static_cast<int>(nTick) * period)
        << "tick " << nTick;
  }
}

INSTANTIATE_TEST_SUITE_P(Periods, TimerPeriodTest,
                         ::testing::ValuesIn(std::vector<PeriodCase>{{"Period25ms", 25},
                                                                     {"Period41ms", 41},
                                                                     {"Period97ms", 97},
                                                                     {"Period230ms", 230}}),
                         CaseName());

TEST(WindowlessTimer, IsRefused) {
  CTimerRecorder windowless;
  // Zero is the failure result of SetTimer, which is why the other tests assert that it is not 0.
  EXPECT_EQ(windowless.SetTimer(1, 10), 0u);
  EXPECT_FALSE(windowless.KillTimer(1));
}

}  // namespace
