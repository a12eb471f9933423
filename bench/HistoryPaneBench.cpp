// Appends 100000 one-line texts to a history pane capped at 1000 lines, and the same texts to a
// QPlainTextEdit with setMaximumBlockCount(1000) and appendPlainText (Qt's own log-viewer idiom),
// both shown on the offscreen platform; prints both rates and their ratio. Each text reaches its
// view as a posted event, the way display texts reach the log window, and the event loop drains
// the whole burst; both views paint whenever their own rules let them. A last run with the pane
// capped at 10000 lines shows that an append costs the same whatever the pane holds.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Styles.h"
#include "window/HistoryRichEdit.h"

namespace {

constexpr int kTexts = 100000;
constexpr int kWarmUpTexts = 2000;
constexpr int kMaxLines = 1000;
constexpr int kLargeMaxLines = 10000;
constexpr UINT WM_APPEND = WM_USER + 700;

constexpr DialogItemTemplate kItems[] = {
    {4001, L"RichEdit20W", L"", 0, 0, 431, 316,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_AUTOHSCROLL |
         ES_MULTILINE,
     0}};
constexpr DialogTemplate kDialog = {
    4000, 0, 0, 432, 318,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT,
    0, L"Log Window", 8, 400, false, 129, L"Fixedsys", kItems};

// The pane in a dialog, fed through its message map.
class CPaneDialog : public CDialog {
 public:
  CHistoryRichEdit m_pane;
  int m_nAppended = 0;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_pane.SubclassDlgItem(4001, this);
    m_pane.SetAcceptFocus(TRUE);
    return TRUE;
  }
  LRESULT OnAppend(WPARAM wParam, LPARAM) {
    m_pane.AppendText(*reinterpret_cast<const std::wstring*>(wParam));
    ++m_nAppended;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaneDialog, CDialog)
  ON_MESSAGE(WM_APPEND, &CPaneDialog::OnAppend)
END_MESSAGE_MAP()

// The plain-text view, fed by events of its own.
class AppendEvent : public QEvent {
 public:
  explicit AppendEvent(QString strText) : QEvent(Type()), m_strText(std::move(strText)) {}
  static QEvent::Type Type() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  QString m_strText;
};

class AppendingEdit : public QPlainTextEdit {
 public:
  int m_nAppended = 0;

 protected:
  bool event(QEvent* pEvent) override {
    if (pEvent->type() != AppendEvent::Type()) return QPlainTextEdit::event(pEvent);
    appendPlainText(static_cast<AppendEvent*>(pEvent)->m_strText);
    ++m_nAppended;
    return true;
  }
};

// Posts nTexts texts through fnPost, then drains the event loop; the rate in texts a second.
double LinesPerSecond(int nTexts, const std::function<void(int)>& fnPost, const int& nAppended) {
  const int nBefore = nAppended;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < nTexts; ++i) fnPost(i);
  platform::ui::PumpMessagesUntil([&] { return nAppended - nBefore == nTexts; },
                                  std::chrono::minutes(10));
  platform::ui::PumpMessages();  // the last paint
  return nTexts / (timer.nsecsElapsed() / 1e9);
}

}  // namespace

int main() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::ui::EnsureApplication();

  std::vector<std::wstring> vecTexts;
  std::vector<QString> vecQtTexts;
  for (int i = 0; i < kTexts; ++i) {
    vecTexts.push_back(L"[" + std::to_wstring(100000 + i) +
                       L"] [(Error No = 04, Reason = LOGLEVEL_ERROR] a printed message\n");
    vecQtTexts.push_back(QString::fromStdWString(vecTexts.back()).chopped(1));  // Qt adds the break
  }

  CPaneDialog dlg;
  dlg.CreateIndirect(kDialog);
  dlg.ShowWindow(SW_SHOW);
  const auto fnPostToPane = [&](int i) {
    dlg.PostMessage(WM_APPEND, reinterpret_cast<WPARAM>(&vecTexts[i]), 0);
  };

  AppendingEdit edit;
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.setMaximumBlockCount(kMaxLines);
  edit.setGeometry(dlg.GetWidget()->geometry());
  edit.show();
  const auto fnPostToEdit = [&](int i) {
    QCoreApplication::postEvent(&edit, new AppendEvent(vecQtTexts[i]));
  };

  LinesPerSecond(kWarmUpTexts, fnPostToPane, dlg.m_nAppended);
  LinesPerSecond(kWarmUpTexts, fnPostToEdit, edit.m_nAppended);
  const double dOurs = LinesPerSecond(kTexts, fnPostToPane, dlg.m_nAppended);
  const double dQt = LinesPerSecond(kTexts, fnPostToEdit, edit.m_nAppended);

  dlg.m_pane.SetMaxLines(kLargeMaxLines);
  LinesPerSecond(kLargeMaxLines, fnPostToPane, dlg.m_nAppended);  // fills the larger pane
  const double dOursLarge = LinesPerSecond(kTexts / 5, fnPostToPane, dlg.m_nAppended);

  std::printf("history pane, CHistoryRichEdit::AppendText:      %10.0f lines/s\n", dOurs);
  std::printf("QPlainTextEdit::appendPlainText, 1000 blocks:    %10.0f lines/s\n", dQt);
  std::printf("ratio pane / QPlainTextEdit:                     %10.2f\n", dOurs / dQt);
  std::printf("history pane capped at 10000 lines:              %10.0f lines/s\n", dOursLarge);
  return 0;
}
