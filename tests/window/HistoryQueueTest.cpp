// Texts queued in numbers and shown in a few large edits must leave the widget exactly as appending
// them one by one to the widget would: checked against that rule run directly on a second pane.
#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Text.h"
#include "tests/support/CaseName.h"
#include "tests/window/HistoryPaneFixture.h"

namespace {

using historytest::CHistoryHost;
using historytest::HistoryPaneTest;

// The pane's rule applied to the widget itself, one text at a time.
void AppendDirectly(CRichEditCtrl& ctrl, const CString& strText, int nMaxLines) {
  CString strPaneText = platform::Replace(strText, L"\r\n", L"\n");
  strPaneText = platform::Replace(strPaneText, L"\n", L"\r\n");
  if (ctrl.GetLineCount() > nMaxLines) ctrl.ReplaceRange(0, ctrl.LineLength(0) + 1, L"");
  const long nEnd = ctrl.GetTextLength();
  ctrl.ReplaceRange(nEnd, nEnd, strPaneText.c_str());
}

// Texts of up to six characters from a small alphabet rich in line breaks.
std::vector<CString> RandomTexts(unsigned nSeed, int nCount) {
  static constexpr wchar_t kAlphabet[] = {L'a', L'b', L' ', L'\r', L'\n', L'\n', L'\u2029'};
  std::mt19937 random(nSeed);
  std::uniform_int_distribution<int> length(0, 6);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kAlphabet) - 1);
  std::vector<CString> vecTexts(static_cast<std::size_t>(nCount));
  for (CString& strText : vecTexts) {
    for (int n = length(random); n > 0; --n) strText += kAlphabet[pick(random)];
  }
  return vecTexts;
}

std::vector<CString> NumberedLines(int nCount) {
  std::vector<CString> vecTexts;
  for (int i = 0; i < nCount; ++i) vecTexts.push_back(L"line " + std::to_wstring(i) + L"\n");
  return vecTexts;
}

struct QueueCase {
  const char* szName;
  int nMaxLines;
  std::vector<CString> vecTexts;
  int nShowEvery;  // texts queued between two shows; 0: shown once, at the end
};

void PrintTo(const QueueCase& c, std::ostream* pStream) { *pStream << c.szName; }

class HistoryQueueTest : public HistoryPaneTest, public ::testing::WithParamInterface<QueueCase> {
 protected:
  void SetUp() override {
    HistoryPaneTest::SetUp();
    ASSERT_TRUE(m_reference.CreateIndirect(uitest::kPaneAndOtherDialog));
  }

  // Shows everything queued, as the window's thread does: one bounded edit per call.
  void ShowAll() {
    while (m_pane.ShowQueuedText()) {
    }
  }

  CHistoryHost m_reference;
};

TEST_P(HistoryQueueTest, LeavesTheTextThatOneByOneAppendsLeave) {
  const QueueCase& c = GetParam();
  ASSERT_TRUE(m_pane.SetMaxLines(c.nMaxLines));
  int nQueued = 0;
  for (const CString& strText : c.vecTexts) {
    AppendDirectly(m_reference.m_pane, strText, c.nMaxLines);
    m_pane.QueueText(strText);
    if (c.nShowEvery > 0 && ++nQueued % c.nShowEvery == 0) ShowAll();
  }
  ShowAll();

  EXPECT_FALSE(m_pane.HasQueuedText());
  EXPECT_EQ(m_pane.GetLineCount(), m_reference.m_pane.GetLineCount());
  const QString strExpected =
      static_cast<QPlainTextEdit*>(m_reference.m_pane.GetWidget())->toPlainText();
  ASSERT_EQ(PaneWidget().toPlainText(), strExpected);
  // And the pane goes on from there as the rule does.
  AppendDirectly(m_reference.m_pane, L"next\n", c.nMaxLines);
  m_pane.AppendText(L"next\n");
  EXPECT_EQ(PaneWidget().toPlainText(),
            static_cast<QPlainTextEdit*>(m_reference.m_pane.GetWidget())->toPlainText());
}

INSTANTIATE_TEST_SUITE_P(
    Queues, HistoryQueueTest,
    ::testing::ValuesIn(std::vector<QueueCase>{
        {"FewerLinesThanTheLimit", 1000, NumberedLines(300), 0},
        {"FarMoreLinesThanTheLimitShownOnce", 1000, NumberedLines(5000), 0},
        {"FarMoreLinesThanTheLimitShownOften", 1000, NumberedLines(5000), 7},
        {"MoreLinesThanOneEditAdds", 10000, NumberedLines(4500), 0},
        {"TinyLimitAndRandomBreaks", 3, RandomTexts(1, 400), 0},
        {"TinyLimitAndRandomBreaksShownEachTime", 3, RandomTexts(2, 400), 1},
        {"RandomBreaksShownNowAndThen", 40, RandomTexts(3, 3000), 13},
        {"RandomBreaksShownOnce", 40, RandomTexts(4, 3000), 0},
        {"LimitOfOne", 1, RandomTexts(5, 300), 5},
        {"LimitOfZeroEmptiesTheOnlyLine", 0, RandomTexts(6, 300), 3},
        {"NegativeLimit", -5, RandomTexts(7, 300), 0},
        {"OneLongTextOfManyLines", 100, {NumberedLines(1).front() + CString(5000, L'\n')}, 0},
    }),
    CaseName());

TEST_F(HistoryPaneTest, TextsQueuedFromOtherThreadsAllReachThePaneInTheirThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kTexts = 5000;
  ASSERT_TRUE(m_pane.SetMaxLines(kThreads * kTexts));
  std::vector<std::thread> vecThreads;
  for (int t = 0; t < kThreads; ++t) {
    vecThreads.emplace_back([this, t] {
      for (int i = 0; i < kTexts; ++i) {
        m_pane.QueueText(std::to_wstring(t) + L" " + std::to_wstring(i) + L"\n");
      }
    });
  }
  // The window's thread shows meanwhile, as it would on its wake messages.
  bool bPrintersDone = false;
  while (!bPrintersDone) {
    m_pane.ShowQueuedText();
    bPrintersDone = m_pane.GetLineCount() == kThreads * kTexts + 1;
  }
  for (std::thread& thread : vecThreads) thread.join();

  std::vector<int> vecNext(kThreads, 0);
  const QStringList lines = Lines();
  for (qsizetype n = 0; n + 1 < lines.size(); ++n) {
    const QStringList parts = lines[n].split(u' ');
    ASSERT_EQ(parts.size(), 2) << lines[n].toStdString();
    const int t = parts[0].toInt();
    EXPECT_EQ(parts[1].toInt(), vecNext[static_cast<std::size_t>(t)]++);
  }
  EXPECT_EQ(vecNext, std::vector<int>(kThreads, kTexts));
}

TEST_F(HistoryPaneTest, AUserEditBetweenShowsIsBuiltOn) {
  for (int i = 0; i < 1000; ++i) m_pane.QueueText(L"line " + std::to_wstring(i) + L"\n");
  while (m_pane.ShowQueuedText()) {
  }
  ASSERT_EQ(m_pane.GetLineCount(), 1001);
  PaneWidget().clear();  // the user selects everything and deletes it

  m_pane.QueueText(L"after\n");
  while (m_pane.ShowQueuedText()) {
  }
  EXPECT_EQ(PaneText(), L"after\n");
}

TEST_F(HistoryPaneTest, APaneWithoutAWindowQueuesNothing) {
  ASSERT_TRUE(m_host.DestroyWindow());
  EXPECT_FALSE(m_pane.QueueText(L"lost\n"));
  EXPECT_FALSE(m_pane.HasQueuedText());
}

}  // namespace
