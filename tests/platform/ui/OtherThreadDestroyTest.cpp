// A dialog destroyed on a thread other than its window's while the window's thread is inside one
// of its handlers: the destruction waits for the handler, which finds the dialog and its control
// whole to its end, and no handler runs afterwards.
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/RichEditCtrl.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

constexpr UINT WM_BUSY = WM_USER + 20;

// What the test sees of a dialog that is being destroyed; it outlives the dialog.
struct Probe {
  std::atomic<bool> bInHandler{false};
  std::atomic<bool> bDestroying{false};
  std::atomic<bool> bHandlerDone{false};
  std::atomic<bool> bHandlerDoneBeforeMembersWent{false};
  std::atomic<bool> bDestroyed{false};
  std::atomic<int> nHandledAfterDestruction{0};
};

class CBusyDialog : public CDialog {
 public:
  explicit CBusyDialog(Probe& probe) : CDialog(uitest::IDD_TEST_DIALOG), m_probe(probe) {}
  ~CBusyDialog() override {
    ReleaseFromOtherThread();
    m_probe.bHandlerDoneBeforeMembersWent = m_probe.bHandlerDone.load();
  }

  CRichEditCtrl m_pane;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_pane.SubclassDlgItem(uitest::IDC_TEST_PANE, this);
    return TRUE;
  }
  LRESULT OnBusy(WPARAM, LPARAM) {
    m_probe.bInHandler = true;
    while (!m_probe.bDestroying) std::this_thread::yield();
    // Time for a destruction that does not wait to get well under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_pane.ReplaceSel(L"still here");
    m_vecWork.assign(1000, m_pane.GetTextLength());
    m_probe.bHandlerDone = true;
    return 0;
  }
  void OnTimer(UINT_PTR) {
    if (m_probe.bDestroyed) ++m_probe.nHandledAfterDestruction;
  }
  DECLARE_MESSAGE_MAP()

 private:
  Probe& m_probe;
  std::vector<long> m_vecWork;
};

BEGIN_MESSAGE_MAP(CBusyDialog, CDialog)
  ON_MESSAGE(WM_BUSY, &CBusyDialog::OnBusy)
  ON_WM_TIMER()
END_MESSAGE_MAP()

using OtherThreadDestroyTest = uitest::UiTest;

TEST_F(OtherThreadDestroyTest, WaitsForTheHandlerThatRunsAndLetsNoneRunAfterwards) {
  platform::ui::RegisterDialogTemplate(uitest::kPaneDialog);
  Probe probe;
  auto* pDialog = new CBusyDialog(probe);
  ASSERT_TRUE(pDialog->Create(uitest::IDD_TEST_DIALOG, nullptr));
  pDialog->ShowWindow(SW_SHOW);
  ASSERT_NE(pDialog->SetTimer(1, 10), 0u);
  const QPointer<QWidget> pWidget = pDialog->GetWidget();
  const QPointer<QWidget> pPane = pDialog->m_pane.GetWidget();
  ASSERT_TRUE(pDialog->PostMessage(WM_BUSY));

  std::thread destroyer([&] {
    while (!probe.bInHandler) std::this_thread::yield();
    probe.bDestroying = true;
    delete pDialog;
    probe.bDestroyed = true;
  });
  // The window's thread runs the handler, then its timer's turns, then the widget's deletion.
  const bool bGone = uitest::WaitFor([&] { return probe.bDestroyed && pWidget.isNull(); });
  destroyer.join();

  EXPECT_TRUE(bGone);
  EXPECT_TRUE(probe.bHandlerDoneBeforeMembersWent);
  EXPECT_TRUE(pPane.isNull()) << "the control goes with its dialog";
  EXPECT_EQ(probe.nHandledAfterDestruction, 0);
}

}  // namespace
