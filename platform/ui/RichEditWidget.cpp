/*
 * Maps window style bits onto a plain-text editor once, at construction, and keeps the bits
 * because key handling consults them later. Painting fills the background from the palette before
 * the base class draws, separately for the outer widget and for the viewport.
 */
#include "platform/ui/RichEditWidget.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/ui/Styles.h"

namespace platform::ui {
namespace {

Qt::ScrollBarPolicy ScrollBarPolicy(DWORD dwStyle, DWORD dwScrollBit) {
  // Switching a bar off only hides it; code can still scroll through its value.
  return (dwStyle & dwScrollBit) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
}

}  // namespace

RichEditWidget::RichEditWidget(DWORD dwStyle, QWidget* pParent)
    : QPlainTextEdit(pParent), m_dwStyle(dwStyle) {
  setLineWrapMode((dwStyle & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                           : QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(ScrollBarPolicy(dwStyle, WS_VSCROLL));
  setHorizontalScrollBarPolicy(ScrollBarPolicy(dwStyle, WS_HSCROLL));
  setFrameStyle((dwStyle & WS_BORDER) ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
  setReadOnly(dwStyle & ES_READONLY);
  setFocusPolicy((dwStyle & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
}

bool RichEditWidget::event(QEvent* pEvent) {
  if (pEvent->type() == QEvent::Paint) {  // the frame and the corner between the scroll bars
    QPainter painter(this);
    painter.fillRect(static_cast<QPaintEvent*>(pEvent)->rect(), palette().window());
  }
  return QPlainTextEdit::event(pEvent);
}

void RichEditWidget::paintEvent(QPaintEvent* pEvent) {
  {
    // The inner scope ends this painter before the base class opens its own on the same viewport.
    QPainter painter(viewport());
    painter.fillRect(pEvent->rect(), palette().base());
  }
  QPlainTextEdit::paintEvent(pEvent);
}

void RichEditWidget::keyPressEvent(QKeyEvent* pEvent) {
  const bool bEnter = pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter;
  const auto modifiers = pEvent->modifiers() & ~Qt::KeypadModifier;
  if (bEnter && modifiers == Qt::NoModifier && !(m_dwStyle & ES_WANTRETURN)) {
    // An ignored key travels on to the parent widget. Keypad Enter counts too, while Shift+Enter
    // stays with the editor.
    pEvent->ignore();  // the dialog's default command
    return;
  }
  QPlainTextEdit::keyPressEvent(pEvent);
}

}  // namespace platform::ui
