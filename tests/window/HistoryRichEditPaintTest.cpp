#include <QElapsedTimer>

#include "tests/window/HistoryPaneFixture.h"

namespace {

// Counts the paints of one widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int m_nPaints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint) ++m_nPaints;
    return false;
  }
};

class HistoryPaintTest : public historytest::HistoryPaneTest {
 protected:
  void SetUp() override {
    historytest::HistoryPaneTest::SetUp();
    m_host.ShowWindow(SW_SHOW);
    m_pCounter = std::make_unique<PaintCounter>(Viewport());
    ASSERT_TRUE(uitest::WaitFor([&] { return m_pCounter->m_nPaints > 0; }));
  }

  // Lets more than a frame pass without a paint (a caret blink starts the wait anew).
  void WaitForAQuietFrame() {
    int nPaints = m_pCounter->m_nPaints;
    QElapsedTimer quiet;
    quiet.start();
    ASSERT_TRUE(uitest::WaitFor([&] {
      if (m_pCounter->m_nPaints != nPaints) {
        nPaints = m_pCounter->m_nPaints;
        quiet.restart();
      }
      return quiet.elapsed() > 20;
    }));
  }

  std::unique_ptr<PaintCounter> m_pCounter;
};

TEST_F(HistoryPaintTest, AnAppendAfterAQuietFrameIsPaintedBeforeItReturns) {
  WaitForAQuietFrame();
  const int nBefore = m_pCounter->m_nPaints;
  m_pane.AppendText(L"now\n");
  EXPECT_EQ(m_pCounter->m_nPaints, nBefore + 1);
}

TEST_F(HistoryPaintTest, ABurstPaintsAtMostOnceAFrameAndItsEndAtTheNextTurn) {
  WaitForAQuietFrame();
  constexpr int kAppends = 200;
  const int nBefore = m_pCounter->m_nPaints;
  QElapsedTimer burst;
  burst.start();
  for (int i = 0; i < kAppends; ++i) m_pane.AppendText(L"burst line\n");
  const qint64 nElapsedMs = burst.elapsed();

  // The first append paints at once; after it, one paint per 16 ms at most.
  EXPECT_LE(m_pCounter->m_nPaints - nBefore, 1 + nElapsedMs / 16);
  const int nAfterBurst = m_pCounter->m_nPaints;
  platform::ui::PumpMessages();
  EXPECT_EQ(m_pCounter->m_nPaints, nAfterBurst + 1);  // the rest of the burst, once
  EXPECT_EQ(m_pane.GetLineCount(), kAppends + 1);
}

}  // namespace
