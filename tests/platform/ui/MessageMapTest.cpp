/*
 * Sends window messages to a real dialog and checks which mapped handler runs and what arguments
 * reach it. Lookup starts in CDerivedProbe's map and goes on to CBaseProbe's and CDialog's;
 * handlers leave their evidence as a return value or in m_received. The fixture creates the window
 * before a test body runs, because an object without a window answers 0. The last test walks the
 * runtime class chain, which is separate from the chain of message maps.
 */
#include "platform/ui/Dialog.h"
#include "platform/ui/RichEditCtrl.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

constexpr UINT WM_PROBE = WM_USER + 1;      // mapped in both classes
constexpr UINT WM_BASE_ONLY = WM_USER + 2;  // mapped in the base only
constexpr UINT WM_UNMAPPED = WM_USER + 3;

struct Received {
  UINT nSizeType = 0;
  int cx = 0, cy = 0;
  UINT_PTR nTimerId = 0;
  CWnd* pOldFocus = nullptr;
};

class CBaseProbe : public CDialog {
 public:
  Received m_received;

 protected:
  LRESULT OnProbe(WPARAM, LPARAM) { return 1; }
  LRESULT OnBaseOnly(WPARAM wParam, LPARAM lParam) {
    return 2 + static_cast<LRESULT>(wParam) + lParam;
  }
  void OnSize(UINT nType, int cx, int cy) {
    m_received.nSizeType = nType;
    m_received.cx = cx;
    m_received.cy = cy;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseProbe, CDialog)
  ON_MESSAGE(WM_PROBE, &CBaseProbe::OnProbe)
  ON_MESSAGE(WM_BASE_ONLY, &CBaseProbe::OnBaseOnly)
  ON_WM_SIZE()
END_MESSAGE_MAP()

class CDerivedProbe : public CBaseProbe {
  DECLARE_DYNAMIC(CDerivedProbe)

 protected:
  LRESULT OnProbe(WPARAM wParam, LPARAM) { return 10 + static_cast<LRESULT>(wParam); }
  void OnTimer(UINT_PTR nIDEvent) { m_received.nTimerId = nIDEvent; }
  void OnSetFocus(CWnd* pOldWnd) { m_received.pOldFocus = pOldWnd; }
  DECLARE_MESSAGE_MAP()
};

// CBaseProbe declares no runtime class, so this chain goes straight to CDialog, while the message
// map below still passes through CBaseProbe.
IMPLEMENT_DYNAMIC(CDerivedProbe, CDialog)

BEGIN_MESSAGE_MAP(CDerivedProbe, CBaseProbe)
  ON_MESSAGE(WM_PROBE, &CDerivedProbe::OnProbe)
  ON_WM_TIMER()
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

class MessageMapTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    ASSERT_TRUE(m_dlg.CreateIndirect(uitest::kEmptyDialog));
  }
  CDerivedProbe m_dlg;
};

TEST_F(MessageMapTest, TheMostDerivedEntryWinsAndBaseEntriesStillApply) {
  // The derived handler gives 10 + 5 = 15; the base handler for the same message would give 1.
  EXPECT_EQ(m_dlg.SendMessage(WM_PROBE, 5, 0), 15);
  // The derived map has no entry for this message, so the base handler answers 2 + 3 + 4 = 9.
  EXPECT_EQ(m_dlg.SendMessage(WM_BASE_ONLY, 3, 4), 9);
  EXPECT_EQ(m_dlg.SendMessage(WM_UNMAPPED, 1, 1), 0);
}

TEST_F(MessageMapTest, HandlersReceiveTheirParametersUnpacked) {
  CDerivedProbe other;
  // The width travels in the low word and the height in the high word. Only the base map has the
  // size entry, so this also crosses the chain.
  m_dlg.SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480));
  m_dlg.SendMessage(WM_TIMER, 77, 0);
  // Only the address of other is compared, so it is never given a window.
  m_dlg.SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(&other), 0);

  EXPECT_EQ(m_dlg.m_received.nSizeType, SIZE_MAXIMIZED);
  EXPECT_EQ(m_dlg.m_received.cx, 640);
  EXPECT_EQ(m_dlg.m_received.cy, 480);
  EXPECT_EQ(m_dlg.m_received.nTimerId, 77u);
  EXPECT_EQ(m_dlg.m_received.pOldFocus, &other);
}

TEST_F(MessageMapTest, AWindowlessObjectAnswersZero) {
  CDerivedProbe windowless;
  EXPECT_EQ(windowless.GetSafeHwnd(), nullptr);
  EXPECT_EQ(windowless.SendMessage(WM_PROBE, 5, 0), 0);
  EXPECT_FALSE(windowless.PostMessage(WM_PROBE, 5, 0));
}

TEST(RuntimeClass, NamesTheClassAndLeadsThroughItsBases) {
  const CRuntimeClass* pClass = CDerivedProbe::GetThisClass();
  ASSERT_STREQ(pClass->m_lpszClassName, "CDerivedProbe");
  EXPECT_EQ(pClass->m_nObjectSize, static_cast<int>(sizeof(CDerivedProbe)));
  ASSERT_EQ(pClass->GetBaseClass(), CDialog::GetThisClass());
  ASSERT_EQ(pClass->GetBaseClass()->GetBaseClass(), CWnd::GetThisClass());
  EXPECT_EQ(CWnd::GetThisClass()->GetBaseClass(), nullptr);

  CDerivedProbe probe;
  const CWnd& wnd = probe;
  EXPECT_EQ(wnd.GetRuntimeClass(), pClass);
  EXPECT_TRUE(wnd.IsKindOf(CDialog::GetThisClass()));
  EXPECT_FALSE(wnd.IsKindOf(CRichEditCtrl::GetThisClass()));
}

}  // namespace
