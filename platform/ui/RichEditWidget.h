// The Qt side of a rich-edit control ("RichEdit20W"): a plain-text view configured from the
// control's style bits. Like the native control it paints every pixel it covers itself, so the
// window may skip erasing its background, and without ES_WANTRETURN it leaves Enter to the dialog.
#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>

#include "platform/ui/UiTypes.h"

namespace platform::ui {

class RichEditWidget final : public QPlainTextEdit {
 public:
  RichEditWidget(DWORD dwStyle, QWidget* pParent);

  QTextBlock FirstVisibleBlock() const { return firstVisibleBlock(); }

 protected:
  bool event(QEvent* pEvent) override;
  void paintEvent(QPaintEvent* pEvent) override;
  void keyPressEvent(QKeyEvent* pEvent) override;

 private:
  DWORD m_dwStyle;
};

}  // namespace platform::ui
