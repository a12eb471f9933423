// CDialog: a modeless dialog window built from a dialog template, with the dialog start-up
// (OnInitDialog, data exchange) and the OK and Cancel commands.
#pragma once

#include <memory>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

namespace platform::ui {
class DialogWidget;
struct DialogHost;
}

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
      : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

  BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
  CWnd* m_pDlgWnd;
};

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog();
  // Remembers the template and the parent for a later Create; creates nothing yet.
  CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Creates the window from the registered template nIDTemplate, hidden unless the template has
  // WS_VISIBLE, as a top-level window owned by pParentWnd (may be null). In order: the window,
  // one WM_SIZE, the controls, OnInitDialog, and when that returns TRUE the keyboard focus on the
  // first control with WS_TABSTOP. FALSE when there is no such template, the object has a window
  // already, no widget application can be had, or a control's window class is unknown.
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  BOOL CreateIndirect(const DialogTemplate& dlgTemplate, CWnd* pParentWnd = nullptr);

  // A modeless dialog ends by hiding; the window stays. Placed inside another widget (a host's
  // dock or layout) it stays as it is: whether it shows there is up to that widget's owner.
  void EndDialog(int nResult);
  // Runs DoDataExchange in the given direction.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // The window that Create makes next is a tool window of pHost's window (see
  // platform/ui/ToolWindow.h); null: a window of its own. pHost is not owned, and may go first.
  void SetHostWidget(QWidget* pHost);
  // Whether the window has been placed inside another widget, so that it is no window of its own.
  bool IsEmbedded() const;

 protected:
  // The base's start-up: UpdateData(FALSE), and TRUE for "focus the first control".
  virtual BOOL OnInitDialog();
  // The base exchanges nothing.
  virtual void DoDataExchange(CDataExchange* pDX);
  // Enter (where the focused control leaves it to the dialog): UpdateData, then EndDialog(IDOK).
  virtual void OnOK();
  // Escape and the close box: EndDialog(IDCANCEL).
  virtual void OnCancel();

  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 private:
  friend class platform::ui::DialogWidget;

  std::unique_ptr<platform::ui::DialogHost> m_pHost;  // null: no host widget given
};
