// Qt's messages routed into a log window of a host whose GUI thread runs an event dispatcher of the
// host's own. Qt wakes that dispatcher inside every post to a window, on the posting thread, while
// the window layer holds the window's hook lock; a message that the dispatcher raises there comes
// back through the log window's handler, which posts to the same window.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimerEvent>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "tests/window/LogWindowFixture.h"

namespace {

using logwindowtest::LogWindowTest;
using Clock = std::chrono::steady_clock;

// Raises a warning the next time this thread wakes the dispatcher.
thread_local bool t_bRaiseOnWakeUp = false;

// The host's dispatcher: posted events and timers, no sockets; every other thread only wakes it.
class HostDispatcher : public QAbstractEventDispatcher {
 public:
  bool processEvents(QEventLoop::ProcessEventsFlags flags) override {
    m_bInterrupted = false;
    emit awake();
    QCoreApplication::sendPostedEvents();
    bool bHandled = FireDueTimers();
    if (!bHandled && (flags & QEventLoop::WaitForMoreEvents) && !m_bInterrupted) {
      emit aboutToBlock();
      {
        std::unique_lock lock(m_mtxWake);
        m_cvWake.wait_until(lock, NextDeadline(), [this] { return m_bWoken; });
        m_bWoken = false;
      }
      emit awake();
      QCoreApplication::sendPostedEvents();
      bHandled = FireDueTimers();
    }
    return bHandled;
  }

  void registerSocketNotifier(QSocketNotifier*) override {}
  void unregisterSocketNotifier(QSocketNotifier*) override {}

  void registerTimer(int nTimerId, qint64 nInterval, Qt::TimerType type,
                     QObject* pObject) override {
    m_timers[nTimerId] = {nInterval, type, pObject,
                          Clock::now() + std::chrono::milliseconds(nInterval)};
  }

  bool unregisterTimer(int nTimerId) override { return m_timers.erase(nTimerId) > 0; }

  bool unregisterTimers(QObject* pObject) override {
    const auto nErased = std::erase_if(m_timers, [pObject](const auto& entry) {
      return entry.second.pObject == pObject;
    });
    return nErased > 0;
  }

  QList<TimerInfo> registeredTimers(QObject* pObject) const override {
    QList<TimerInfo> timers;
    for (const auto& [nTimerId, timer] : m_timers) {
      if (timer.pObject != pObject) continue;
      timers.append(TimerInfo(nTimerId, static_cast<int>(timer.nInterval), timer.type));
    }
    return timers;
  }

  int remainingTime(int nTimerId) override {
    const auto it = m_timers.find(nTimerId);
    if (it == m_timers.end()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(it->second.due - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }

  void wakeUp() override {
    if (std::exchange(t_bRaiseOnWakeUp, false)) qWarning("%s", "raised by the host's dispatcher");
    Wake();
  }

  void interrupt() override {
    m_bInterrupted = true;
    Wake();
  }

 private:
  struct Timer {
    qint64 nInterval;
    Qt::TimerType type;
    QObject* pObject;
    Clock::time_point due;
  };

  void Wake() {
    const std::lock_guard lock(m_mtxWake);
    m_bWoken = true;
    m_cvWake.notify_all();
  }

  bool FireDueTimers() {
    const auto now = Clock::now();
    std::vector<int> due;
    for (const auto& [nTimerId, timer] : m_timers) {
      if (timer.due <= now) due.push_back(nTimerId);
    }
    for (const int nTimerId : due) {
      const auto it = m_timers.find(nTimerId);  // an earlier one may have stopped it
      if (it == m_timers.end()) continue;
      it->second.due = now + std::chrono::milliseconds(it->second.nInterval);
      QTimerEvent event(nTimerId);
      QCoreApplication::sendEvent(it->second.pObject, &event);
    }
    return !due.empty();
  }

  Clock::time_point NextDeadline() const {
    auto deadline = Clock::now() + std::chrono::milliseconds(100);
    for (const auto& [nTimerId, timer] : m_timers) deadline = std::min(deadline, timer.due);
    return deadline;
  }

  std::map<int, Timer> m_timers;  // the GUI thread only
  std::mutex m_mtxWake;
  std::condition_variable m_cvWake;
  bool m_bWoken = false;
  std::atomic<bool> m_bInterrupted{false};
};

class QtMessageDispatcherTest : public LogWindowTest {
 protected:
  static void SetUpTestSuite() {
    // Before the application, which then takes it for the GUI thread.
    if (!QCoreApplication::instance()) QCoreApplication::setEventDispatcher(new HostDispatcher);
  }
};

TEST_F(QtMessageDispatcherTest, AMessageRaisedWhileAPostWakesTheHostsLoopShowsInTheSameWindow) {
  ASSERT_NE(dynamic_cast<HostDispatcher*>(QAbstractEventDispatcher::instance()), nullptr);
  Open();
  Window().RouteQtMessages();
  // Another thread sends the window a message: the post of it wakes the dispatcher, whose warning
  // the handler posts to the window while that thread holds the window's hook lock.
  std::atomic<bool> bSent{false};
  std::thread sender([&] {
    t_bRaiseOnWakeUp = true;
    Window().SendMessage(WM_USER + 77);
    bSent = true;
  });
  if (!uitest::WaitFor([&] { return bSent.load(); })) {
    ADD_FAILURE() << "the sending thread waits for a lock it holds itself";
    std::_Exit(1);  // it never lets go: neither it nor the window can end
  }
  sender.join();
  EXPECT_TRUE(uitest::WaitFor([&] {
    return Printed().find(L"]:\t raised by the host's dispatcher\n") != std::wstring::npos;
  })) << platform::ToUtf8(Printed());
  Window().StopRoutingQtMessages();
}

}  // namespace
