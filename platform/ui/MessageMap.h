// Message maps: a static table per class of message id to handler, searched from the most derived
// class to the root. A row's adapter unpacks wParam and lParam the way the message defines them
// and calls the class's member, so handlers keep their natural signatures.
//
// In the class body:     DECLARE_MESSAGE_MAP()
// In one source file:    BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//                          ON_WM_SIZE()
//                          ON_MESSAGE(WM_MYMESSAGE, &CMyDialog::OnMyMessage)
//                        END_MESSAGE_MAP()
#pragma once

#include "platform/ui/Messages.h"
#include "platform/ui/UiTypes.h"

class CWnd;
class CDC;

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  LRESULT (*pfnHandler)(CWnd* pWnd, WPARAM wParam, LPARAM lParam);  // null ends the table
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root class
  const AFX_MSGMAP_ENTRY* lpEntries;
};

namespace platform::ui::msgmap {

// T is the class whose map holds the row; pfn may be a member of T or of one of its bases.
template <class T, auto pfn>
LRESULT OnSize(CWnd* pWnd, WPARAM wParam, LPARAM lParam) {
  (static_cast<T*>(pWnd)->*pfn)(static_cast<UINT>(wParam), static_cast<int>(LOWORD(lParam)),
                                static_cast<int>(HIWORD(lParam)));
  return 0;
}

template <class T, auto pfn>
LRESULT OnTimer(CWnd* pWnd, WPARAM wParam, LPARAM) {
  (static_cast<T*>(pWnd)->*pfn)(static_cast<UINT_PTR>(wParam));
  return 0;
}

template <class T, auto pfn>
LRESULT OnSetFocus(CWnd* pWnd, WPARAM wParam, LPARAM) {
  (static_cast<T*>(pWnd)->*pfn)(reinterpret_cast<CWnd*>(wParam));
  return 0;
}

template <class T, auto pfn>
LRESULT OnEraseBkgnd(CWnd* pWnd, WPARAM wParam, LPARAM) {
  return (static_cast<T*>(pWnd)->*pfn)(reinterpret_cast<CDC*>(wParam));
}

template <class T, auto pfn>
LRESULT OnMessage(CWnd* pWnd, WPARAM wParam, LPARAM lParam) {
  return (static_cast<T*>(pWnd)->*pfn)(wParam, lParam);
}

}  // namespace platform::ui::msgmap

#define DECLARE_MESSAGE_MAP()                         \
 protected:                                           \
  static const AFX_MSGMAP* GetThisMessageMap();       \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    using TheBaseClass = baseClass;                                                 \
    static constexpr AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                            \
  {0, nullptr}                                                                       \
  }                                                                                  \
  ;                                                                                  \
  static constexpr AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap,        \
                                            &messageEntries[0]};                     \
  return &messageMap;                                                                \
  }

// WM_SIZE: void OnSize(UINT nType, int cx, int cy), the new client size.
#define ON_WM_SIZE() {WM_SIZE, &::platform::ui::msgmap::OnSize<ThisClass, &ThisClass::OnSize>},
// WM_TIMER: void OnTimer(UINT_PTR nIDEvent).
#define ON_WM_TIMER() {WM_TIMER, &::platform::ui::msgmap::OnTimer<ThisClass, &ThisClass::OnTimer>},
// WM_SETFOCUS: void OnSetFocus(CWnd* pOldWnd), the window that lost the focus or null.
#define ON_WM_SETFOCUS() \
  {WM_SETFOCUS, &::platform::ui::msgmap::OnSetFocus<ThisClass, &ThisClass::OnSetFocus>},
// WM_ERASEBKGND: BOOL OnEraseBkgnd(CDC* pDC), nonzero when the background counts as erased.
#define ON_WM_ERASEBKGND() \
  {WM_ERASEBKGND, &::platform::ui::msgmap::OnEraseBkgnd<ThisClass, &ThisClass::OnEraseBkgnd>},
// Any message: LRESULT memberFxn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
  {message, &::platform::ui::msgmap::OnMessage<ThisClass, memberFxn>},
