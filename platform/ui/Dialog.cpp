/*
 * Builds a dialog window from a template and runs its start-up and closing commands.
 * CreateIndirect does the work in a fixed order: widget, font, size and position, attachment to
 * the CWnd, WM_SIZE, controls, OnInitDialog, then focus and showing. Data moves through
 * UpdateData, which calls the virtual DoDataExchange: to the controls at start-up, back to the
 * members on OK. Both OK and Cancel finish in EndDialog, which hides the window and keeps it.
 */
#include "platform/ui/Dialog.h"

#include <memory>
#include <utility>

#include <QPointer>
#include <QWidget>

#include "platform/Debug.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogItems.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/DialogWidget.h"
#include "platform/ui/Styles.h"
#include "platform/ui/ToolWindow.h"

namespace platform::ui {

struct DialogHost {
  // Becomes null by itself when the host widget is destroyed, so a host that goes first leaves no
  // dangling pointer.
  QPointer<QWidget> pWidget;
};

}  // namespace platform::ui

namespace {

Qt::WindowFlags WindowFlagsOf(DWORD dwStyle) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared: a style with
  // WS_BORDER alone gets no title bar.
  if ((dwStyle & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
  if (dwStyle & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (dwStyle & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (dwStyle & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  // Any one of these bits keeps the frame; with WS_BORDER alone the window has a frame but no
  // title.
  if (!(dwStyle & (WS_CAPTION | WS_THICKFRAME))) flags |= Qt::FramelessWindowHint;
  return flags;
}

}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
  ReleaseFromOtherThread();
  // The window goes while the dialog object is whole: its commands must not reach a part-gone one.
  if (auto* pWidget = dynamic_cast<platform::ui::DialogWidget*>(GetWidget())) {
    pWidget->ForgetOwner();
  }
  DestroyWindow();
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  const DialogTemplate* pTemplate = platform::ui::FindDialogTemplate(nIDTemplate);
  if (!pTemplate) {
    QL_TRACE(L"CDialog::Create: no dialog template %u\n", nIDTemplate);
    return FALSE;
  }
  return CreateIndirect(*pTemplate, pParentWnd);
}

BOOL CDialog::CreateIndirect(const DialogTemplate& dlgTemplate, CWnd* pParentWnd) {
  // An object holds one window at a time, so a second call fails here and leaves the first window
  // and m_nIDTemplate as they were.
  if (GetSafeHwnd() || !platform::ui::EnsureApplication()) return FALSE;
  m_nIDTemplate = dlgTemplate.nId;

  QWidget* pParentWidget = pParentWnd ? pParentWnd->GetWidget() : nullptr;
  // A host's widget is never the window's parent: Qt would delete the window with it.
  QWidget* pHostWidget = m_pHost ? m_pHost->pWidget.data() : nullptr;
  Qt::WindowFlags flags = WindowFlagsOf(dlgTemplate.dwStyle);
  if (pHostWidget) flags = platform::ui::ToolWindowLink::ToolFlags(flags);
  auto pGate = std::make_shared<platform::ui::WindowGate>();
  auto* pWidget = new platform::ui::DialogWidget(this, pGate, pParentWidget, flags);
  if (pHostWidget) new platform::ui::ToolWindowLink(pWidget, pHostWidget);
  pWidget->setWindowTitle(QString::fromWCharArray(dlgTemplate.szCaption ? dlgTemplate.szCaption
                                                                        : L""));
  // The font has to be set before the base units are taken from it below; otherwise the window and
  // its controls would be scaled for the default font.
  if (dlgTemplate.dwStyle & DS_SETFONT) pWidget->setFont(platform::ui::DialogFont(dlgTemplate));
  const platform::ui::DialogBaseUnits units = platform::ui::BaseUnitsOf(pWidget->font());
  const QRect rcWindow = platform::ui::DialogUnitsToPixels(units, dlgTemplate.x, dlgTemplate.y,
                                                           dlgTemplate.cx, dlgTemplate.cy);
  pWidget->resize(rcWindow.size());
  // With a parent, the template's position counts from the parent's top left corner: a parent at
  // screen (100, 50) and an offset of (10, 20) pixels give (110, 70). Without one it is a screen
  // position.
  pWidget->move(pParentWidget ? pParentWidget->mapToGlobal(rcWindow.topLeft())
                              : rcWindow.topLeft());
  if (!(dlgTemplate.dwStyle & WS_THICKFRAME)) pWidget->setFixedSize(rcWindow.size());
  // From here on the object has its window, which the SendMessage below and OnInitDialog rely on.
  AttachWidget(pWidget, true, std::move(pGate));

  // A new window learns its size before it has any controls.
  SendMessage(WM_SIZE, SIZE_RESTORED,
              MAKELPARAM(static_cast<UINT>(rcWindow.width()), static_cast<UINT>(rcWindow.height())));

  QWidget* pFirstTabStop = nullptr;
  for (const DialogItemTemplate& item : dlgTemplate.items) {
    QWidget* pControl = platform::ui::CreateDialogItem(item, *pWidget, units);
    if (!pControl) {
      QL_TRACE(L"CDialog::Create: unknown window class %ls\n", item.szClass);
      DestroyWindow();
      return FALSE;
    }
    // The order of the template's items decides which control is first. It is only noted here,
    // since OnInitDialog may still ask for no focus change by returning FALSE.
    if (!pFirstTabStop && (item.dwStyle & WS_TABSTOP)) pFirstTabStop = pControl;
  }

  const BOOL bFocusFirst = OnInitDialog();
  if (!GetSafeHwnd()) return FALSE;  // OnInitDialog destroyed the window
  if (bFocusFirst && pFirstTabStop) pFirstTabStop->setFocus(Qt::TabFocusReason);
  if (dlgTemplate.dwStyle & WS_VISIBLE) pWidget->show();
  return TRUE;
}

// The result code is ignored. A widget placed inside another is no window, so it is left showing.
void CDialog::EndDialog(int) {
  QWidget* pWidget = GetWidget();
  if (pWidget && pWidget->isWindow()) pWidget->hide();
}

// Only stored here; CreateIndirect reads it, so a window that already exists is not affected.
void CDialog::SetHostWidget(QWidget* pHost) {
  if (!pHost) {
    m_pHost.reset();
    return;
  }
  if (!m_pHost) m_pHost = std::make_unique<platform::ui::DialogHost>();
  m_pHost->pWidget = pHost;
}

bool CDialog::IsEmbedded() const {
  const QWidget* pWidget = GetWidget();
  // Without a window the answer is false, as it is for a top-level one.
  return pWidget && !pWidget->isWindow();
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  // The exchange object lives only for this call, so DoDataExchange must not keep its pointer.
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  // Fills the controls from the members, so an override should set its members before it calls the
  // base.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  // The controls are read before the window hides, so the members hold the new values when
  // EndDialog runs.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

// No UpdateData here: edits stay in the controls and the members keep their old values.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
