// Texts queued in numbers and shown in a few large edits must leave the widget exactly as appending
// them one by one to the widget would, each line then cut to the pane's display bound: checked
// against that rule run directly on a second pane.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTextCursor>

#include <algorithm>

#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Text.h"
#include "platform/WideFormat.h"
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

// Shows everything queued, as the window's thread does: one bounded edit per call.
void ShowAll(CHistoryRichEdit& pane) {
  while (pane.ShowQueuedText()) {
  }
}

// What the pane shows of a line longer than it shows whole.
std::wstring LeftOut(std::size_t nCount) {
  return platform::Format(nCount == 1 ? L" \u2026 [%zu character left out]"
                                      : L" \u2026 [%zu characters left out]",
                          nCount);
}

// Every line of strText (joined by "\n") cut to the pane's display bound.
std::wstring CutLongLines(const std::wstring& strText) {
  constexpr std::size_t kMax = CHistoryLines::MAX_LINE_CHARS;
  std::wstring strCut;
  for (std::size_t nStart = 0;;) {
    const std::size_t nEnd = std::min(strText.find(L'\n', nStart), strText.size());
    const std::size_t nLength = nEnd - nStart;
    strCut.append(strText, nStart, std::min(nLength, kMax));
    if (nLength > kMax) strCut += LeftOut(nLength - kMax);
    if (nEnd == strText.size()) return strCut;
    strCut += L'\n';
    nStart = nEnd + 1;
  }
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

// Texts of up to 600 letters with a line break now and then: lines run across several texts and
// often past the display bound.
std::vector<CString> RandomLongTexts(unsigned nSeed, int nCount) {
  std::mt19937 random(nSeed);
  std::uniform_int_distribution<int> length(0, 600);
  std::uniform_int_distribution<int> pick(0, 2999);
  std::vector<CString> vecTexts(static_cast<std::size_t>(nCount));
  for (CString& strText : vecTexts) {
    for (int n = length(random); n > 0; --n) {
      const int nPick = pick(random);
      strText += nPick == 0 ? L'\n' : nPick == 1 ? L'\r' : static_cast<wchar_t>(L'a' + nPick % 26);
    }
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

  std::wstring ReferenceText() {
    return static_cast<QPlainTextEdit*>(m_reference.m_pane.GetWidget())
        ->toPlainText()
        .toStdWString();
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
    if (c.nShowEvery > 0 && ++nQueued % c.nShowEvery == 0) ShowAll(m_pane);
  }
  ShowAll(m_pane);

  EXPECT_FALSE(m_pane.HasQueuedText());
  EXPECT_EQ(m_pane.GetLineCount(), m_reference.m_pane.GetLineCount());
  ASSERT_EQ(PaneText(), CutLongLines(ReferenceText()));
  // And the pane goes on from there as the rule does.
  AppendDirectly(m_reference.m_pane, L"next\n", c.nMaxLines);
  m_pane.AppendText(L"next\n");
  EXPECT_EQ(PaneText(), CutLongLines(ReferenceText()));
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
        // Cut lines, their marks counting on while the line goes on.
        {"LongLinesShownOnce", 100, RandomLongTexts(8, 400), 0},
        {"LongLinesShownEachTime", 100, RandomLongTexts(9, 400), 1},
        {"LongLinesDroppedWhileShownNowAndThen", 5, RandomLongTexts(10, 400), 3},
        {"LongLinesInAOneLinePane", 1, RandomLongTexts(11, 200), 2},
        {"OneLineOfManyTextsShownEachTime", 10, std::vector<CString>(50, CString(100, L'x')), 1},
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

// The user selects everything the pane shows and deletes it; the texts after that show from the
// start of the empty pane.
struct ClearCase {
  const char* szName;
  std::vector<CString> vecShownBefore;
};

void PrintTo(const ClearCase& c, std::ostream* pStream) { *pStream << c.szName; }

class UserClearTest : public HistoryPaneTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(UserClearTest, TextsAfterTheUserClearedThePaneShow) {
  for (const CString& strText : GetParam().vecShownBefore) m_pane.QueueText(strText);
  ShowAll(m_pane);
  PaneWidget().clear();

  m_pane.QueueText(L"after\n");
  ShowAll(m_pane);
  EXPECT_EQ(PaneText(), L"after\n");
}

INSTANTIATE_TEST_SUITE_P(
    Clears, UserClearTest,
    ::testing::ValuesIn(std::vector<ClearCase>{
        {"ManyLines", NumberedLines(1000)},
        // One line before and after: only its length tells the pane that the mark went.
        {"ACutLine", {CString(CHistoryLines::MAX_LINE_CHARS + 10, L'x')}},
    }),
    CaseName());

TEST_F(HistoryPaneTest, WhatTheUserTypesAfterACutLineStaysAndTheNewCountFollowsIt) {
  constexpr std::size_t kMax = CHistoryLines::MAX_LINE_CHARS;
  m_pane.QueueText(CString(kMax + 10, L'x'));
  ShowAll(m_pane);
  QTextCursor cursor(PaneWidget().document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("typed"));

  m_pane.QueueText(L"more");
  ShowAll(m_pane);
  EXPECT_EQ(PaneText(), CString(kMax, L'x') + LeftOut(10) + L"typed" + LeftOut(14));
}

TEST_F(HistoryPaneTest, APaneWithoutAWindowQueuesNothing) {
  ASSERT_TRUE(m_host.DestroyWindow());
  EXPECT_FALSE(m_pane.QueueText(L"lost\n"));
  EXPECT_FALSE(m_pane.HasQueuedText());
}

}  // namespace
