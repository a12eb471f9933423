/*
 * Drives the history pane's public calls and window messages, then checks what reached the plain
 * text widget behind it. Most checks are tables of cases: a struct holds the inputs and the
 * expected outcome, a parameterized test runs the same steps on each row, and the row's name
 * becomes part of the test's name. Text goes in through AppendText, with the options set
 * beforehand, and comes back as joined text, single lines or a line count that includes the empty
 * line after a final break. The scroll and focus tests also need the pane shown and active before
 * they set up their starting state.
 */
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QScrollBar>
#include <QTextBlock>
#include <string>
#include <vector>

#include "platform/LocalTime.h"
#include "platform/ui/DC.h"
#include "tests/support/CaseName.h"
#include "tests/window/HistoryPaneFixture.h"

namespace {

using historytest::HistoryPaneTest;

// Ends in a break, so one append of it adds one line and leaves the last line empty for the next.
std::wstring NumberedLine(int i) { return L"line " + std::to_wstring(i) + L"\n"; }

// --- Line ends and the comma split ---------------------------------------------------------------

struct TextCase {
  const char* szName;
  BOOL bSplitOnComma;
  const wchar_t* szText;
  const wchar_t* szPaneText;  // lines joined by "\n"
  int nLineCount;
};

class HistoryTextTest : public HistoryPaneTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(HistoryTextTest, AppendsTheTextAsLines) {
  m_pane.SetSplitOnComma(GetParam().bSplitOnComma);
  m_pane.AppendText(GetParam().szText);
  EXPECT_EQ(PaneText(), GetParam().szPaneText);
  EXPECT_EQ(m_pane.GetLineCount(), GetParam().nLineCount);
}

// With the split on, empty pieces are dropped and each remaining piece gets a line break of its
// own: ",a,,b," leaves "a" and "b", hence "a\nb\n", which counts as three lines with the empty
// last one.
INSTANTIATE_TEST_SUITE_P(
    Texts, HistoryTextTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        {"ALoneLfIsOneLineBreak", FALSE, L"two\nwords", L"two\nwords", 2},
        {"CrLfIsOneLineBreak", FALSE, L"two\r\nwords", L"two\nwords", 2},
        {"ATrailingBreakLeavesAnEmptyLastLine", FALSE, L"one\n", L"one\n", 2},
        {"ALoneCrStaysALineBreak", FALSE, L"two\rwords", L"two\nwords", 2},
        {"CrBeforeCrLfGivesTwoBreaks", FALSE, L"a\r\r\nb", L"a\n\nb", 3},
        {"AnEmptyTextAddsNothing", FALSE, L"", L"", 1},
        {"CommasAreTextWhenTheSplitIsOff", FALSE, L"a,b", L"a,b", 1},
        {"PiecesBetweenCommasBecomeLines", TRUE, L",a,,b,", L"a\nb\n", 3},
        {"CommasOnlyAppendNothing", TRUE, L",,,", L"", 1},
        {"ATextWithoutCommasEndsInALineBreak", TRUE, L"abc", L"abc\n", 2},
        {"LineBreaksInsideAPieceStay", TRUE, L"a\nb,c", L"a\nb\nc\n", 4},
    }),
    CaseName());

// --- Trimming ------------------------------------------------------------------------------------

struct TrimCase {
  const char* szName;
  int nPrefilledLines;  // one-line appends "line i\n" first
  BOOL bSplitOnComma;
  std::vector<std::wstring> vecAppends;
  int nLineCount;
  const char* szFirstLine;
};

class HistoryTrimTest : public HistoryPaneTest, public ::testing::WithParamInterface<TrimCase> {};

// The trim looks at the count before the new text goes in and drops a single line, however many
// the text brings. After 1000 one-line appends the pane has 1001 lines; five more lines make 1001
// - 1 + 5 = 1005, and each later one-line append drops one and adds one, so the count stays at
// 1005.
TEST_P(HistoryTrimTest, DropsExactlyOneOldLinePerAppendOverTheLimit) {
  ASSERT_TRUE(m_pane.SetMaxLines(1000));
  for (int i = 0; i < GetParam().nPrefilledLines; ++i) m_pane.AppendText(NumberedLine(i));
  // Switched on only after the prefill: a piece gets a break of its own, which would come on top
  // of the one that NumberedLine already has.
  m_pane.SetSplitOnComma(GetParam().bSplitOnComma);
  for (const std::wstring& strText : GetParam().vecAppends) m_pane.AppendText(strText);

  EXPECT_EQ(m_pane.GetLineCount(), GetParam().nLineCount);
  EXPECT_EQ(Lines().front(), GetParam().szFirstLine);
  EXPECT_EQ(Lines().back(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Trimming, HistoryTrimTest,
    ::testing::ValuesIn(std::vector<TrimCase>{
        {"AThousandAppendsKeepEveryLine", 999, FALSE, {NumberedLine(999)}, 1001, "line 0"},
        {"TheThousandAndFirstDropsTheFirstLine", 1000, FALSE, {NumberedLine(1000)}, 1001, "line 1"},
        {"LaterAppendsKeepAThousandLines",
         1000,
         FALSE,
         {NumberedLine(1000), NumberedLine(1001), NumberedLine(1002)},
         1001,
         "line 3"},
        {"AFiveLineTextIntoAFullPaneLeavesFourLinesOverTheLimitForGood",
         1000,
         FALSE,
         {L"a\nb\nc\nd\ne\n", NumberedLine(1000), NumberedLine(1001)},
         1005,
         "line 3"},
        {"CommasOnlyIntoAFullPaneStillTrim", 1000, TRUE, {L",,,"}, 1000, "line 1"},
    }),
    CaseName());

TEST_F(HistoryPaneTest, AnyLimitIsKeptAsGiven) {
  EXPECT_TRUE(m_pane.SetMaxLines(0));
  m_pane.AppendText(L"a\n");  // one line, the empty one, is over the limit and goes first
  // "a" and the empty line after it are both over the limit of 0, but only "a" is dropped, so the
  // new text lands on the empty line and "b\n" is the whole content.
  m_pane.AppendText(L"b\n");
  EXPECT_EQ(PaneText(), L"b\n");
  EXPECT_TRUE(m_pane.SetMaxLines(-5));
}

// --- Time prefix ---------------------------------------------------------------------------------

struct ClockCase {
  const char* szName;
  std::uint16_t wHour, wMinute, wSecond;
  const wchar_t* szPrefix;
};

class HistoryClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(HistoryClockTest, FormatsHoursMinutesAndSecondsInTwoDigitsThenATab) {
  // The fields run year, month, day of week, day, then the time. The 999 milliseconds show that
  // the seconds are cut and not rounded: 23:59:59.999 still gives [23:59:59].
  SYSTEMTIME st{2024, 1, 3, 31, GetParam().wHour, GetParam().wMinute, GetParam().wSecond, 999};
  EXPECT_EQ(FormatHistoryTimePrefix(st), GetParam().szPrefix);
}

INSTANTIATE_TEST_SUITE_P(Clock, HistoryClockTest,
                         ::testing::ValuesIn(std::vector<ClockCase>{
                             {"Afternoon", 14, 3, 59, L"[14:03:59]\t"},
                             {"Morning", 9, 5, 3, L"[09:05:03]\t"},
                             {"Midnight", 0, 0, 0, L"[00:00:00]\t"},
                             {"LastSecondOfTheDay", 23, 59, 59, L"[23:59:59]\t"},
                         }),
                         CaseName());

TEST_F(HistoryPaneTest, WithTheTimePrefixTheFirstPieceStartsWithTheClockTime) {
  m_pane.SetTimePrefix(TRUE);
  m_pane.SetSplitOnComma(TRUE);
  EXPECT_TRUE(m_pane.GetTimePrefix());
  // The clock may move to the next second during the append, so the expected text is built before
  // and after it, and either one is accepted.
  const CString strBefore = FormatHistoryTimePrefix(platform::GetLocalTime()) + L"x";
  m_pane.AppendText(L"x,y");
  const CString strAfter = FormatHistoryTimePrefix(platform::GetLocalTime()) + L"x";

  const CString strFirst = Lines()[0].toStdWString();
  EXPECT_TRUE(strFirst == strBefore || strFirst == strAfter) << Lines()[0].toStdString();
  EXPECT_EQ(Lines()[1], "y");
  EXPECT_EQ(m_pane.GetLineCount(), 3);
}

// --- Selection, view and focus -------------------------------------------------------------------

TEST_F(HistoryPaneTest, AUserSelectionIsDiscardedAndTheTextGoesToTheEnd) {
  m_pane.AppendText(L"one\ntwo\n");
  QTextCursor userSelection = PaneWidget().textCursor();
  // Positions 1 to 6 of "one\ntwo\n" cover "ne\ntw", a selection across two lines. An append that
  // replaced the selection would lose these characters, which the text check would show.
  userSelection.setPosition(1);
  userSelection.setPosition(6, QTextCursor::KeepAnchor);
  PaneWidget().setTextCursor(userSelection);

  m_pane.AppendText(L"three\n");

  EXPECT_EQ(PaneText(), L"one\ntwo\nthree\n");
  EXPECT_FALSE(PaneWidget().textCursor().hasSelection());
  // The end of the text is position 14: 4 + 4 + 6 characters, each line break counted as one.
  EXPECT_EQ(PaneWidget().textCursor().position(), m_pane.GetTextLength());
}

TEST_F(HistoryPaneTest, TheViewFollowsTheNewestTextEvenWhenTheUserScrolledAway) {
  ShowAndActivate();
  for (int i = 0; i < 300; ++i) m_pane.AppendText(NumberedLine(i));
  m_pane.SendMessage(WM_VSCROLL, SB_TOP, 0);
  ASSERT_EQ(m_pane.GetFirstVisibleLine(), 0);

  m_pane.AppendText(NumberedLine(300));

  const QScrollBar& bar = *PaneWidget().verticalScrollBar();
  // With a maximum of 0 there would be nothing to scroll, and the next check would pass whatever
  // the append did.
  EXPECT_GT(bar.maximum(), 0);
  EXPECT_EQ(bar.value(), bar.maximum());
  // The text ends in a break, so the document's last block is empty and the newest line is the one
  // before it.
  const QTextBlock last = PaneWidget().document()->lastBlock().previous();  // "line 300"
  EXPECT_EQ(last.text(), "line 300");
  EXPECT_TRUE(Viewport().rect().contains(PaneWidget().cursorRect(QTextCursor(last))));
}

struct ScrollCase {
  const char* szName;
  int nStartLine;  // first visible line before the call
  int nLastLines;
  bool bExpectAtTarget;  // else: stays where it was
};

class HistoryScrollTest : public HistoryPaneTest, public ::testing::WithParamInterface<ScrollCase> {
};

TEST_P(HistoryScrollTest, ScrollToLastLinesOnlyEverScrollsDown) {
  ShowAndActivate();
  for (int i = 0; i < 100; ++i) m_pane.AppendText(NumberedLine(i));  // 101 lines
  // The appends leave the view at the bottom, and LineScroll moves relative to where it is, so the
  // view goes to the top first.
  m_pane.SendMessage(WM_VSCROLL, SB_TOP, 0);
  m_pane.LineScroll(GetParam().nStartLine);
  ASSERT_EQ(m_pane.GetFirstVisibleLine(), GetParam().nStartLine);

  m_pane.ScrollToLastLines(GetParam().nLastLines);

  const int nLowest = PaneWidget().verticalScrollBar()->maximum();
  ASSERT_GT(nLowest, 20);
  const int nExpected = GetParam().bExpectAtTarget
                            ? std::min(m_pane.GetLineCount() - GetParam().nLastLines, nLowest)
                            : GetParam().nStartLine;
  EXPECT_EQ(m_pane.GetFirstVisibleLine(), nExpected);
}

INSTANTIATE_TEST_SUITE_P(Scrolling, HistoryScrollTest,
                         ::testing::ValuesIn(std::vector<ScrollCase>{
                             {"FromTheTopDownToTheLastLines", 0, 90, true},
                             {"AsFarAsTheViewCanScroll", 0, 1, true},
                             {"NeverUpWhenAlreadyPastTheTarget", 20, 90, false},
                         }),
                         CaseName());

TEST_F(HistoryPaneTest, ErasesNothingOfItsBackground) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  {
    // The painter ends with this block, before the image is read.
    QPainter painter(&image);
    CDC dc(painter, image.rect());
    EXPECT_EQ(m_pane.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0), TRUE);
  }
  EXPECT_EQ(image.pixelColor(4, 4), QColor(Qt::red));
}

struct FocusCase {
  const char* szName;
  BOOL bAcceptFocus;
  bool bFocusFromOtherControl;  // else the focus comes from nowhere
  bool bPaneEndsWithFocus;
};

class HistoryFocusTest : public HistoryPaneTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(HistoryFocusTest, AClickIntoThePaneLeavesTheFocusWhereTheSwitchSays) {
  m_pane.SetAcceptFocus(GetParam().bAcceptFocus);
  // The pane's parent must hold at least two plain text edits; the assertion below makes sure that
  // the second is not the pane itself.
  QWidget& other = *PaneWidget().parentWidget()->findChildren<QPlainTextEdit*>().at(1);
  ASSERT_NE(&other, &PaneWidget());
  ShowAndActivate();
  if (GetParam().bFocusFromOtherControl) {
    other.setFocus(Qt::OtherFocusReason);
  } else {
    // With no widget focused, the click takes the focus from nobody, and a refusing pane has
    // nowhere to hand it back to.
    if (QWidget* pFocus = QApplication::focusWidget()) pFocus->clearFocus();
  }
  // The click must not come before the starting focus has settled, or the pane could see a
  // different previous owner than the case names.
  ASSERT_TRUE(uitest::WaitFor([&] {
    return QApplication::focusWidget() == (GetParam().bFocusFromOtherControl ? &other : nullptr);
  }));

  QTest::mouseClick(&Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // Lets whatever the click has queued run before the focus is read.
  platform::ui::PumpMessages();

  QWidget* pExpected = GetParam().bPaneEndsWithFocus ? &PaneWidget() : &other;
  EXPECT_EQ(QApplication::focusWidget(), pExpected);
}

INSTANTIATE_TEST_SUITE_P(Focus, HistoryFocusTest,
                         ::testing::ValuesIn(std::vector<FocusCase>{
                             {"AnAcceptingPaneKeepsIt", TRUE, true, true},
                             {"ARefusingPaneHandsItBack", FALSE, true, false},
                             {"ARefusingPaneKeepsItWhenNoWindowLostIt", FALSE, false, true},
                         }),
                         CaseName());

}  // namespace
