// Which widget had the keyboard focus before the change now being delivered. Qt tells a widget
// that it gained the focus before it announces the change, so the last announced focus widget is,
// during a focus-in event, the one that lost it.
#pragma once

class QWidget;

namespace platform::ui {

// Starts following the focus of the running QApplication; again after a new one, else no effect.
void TrackFocus();

// During a focus-in event: the widget that lost the focus, or null when the focus came from
// another application or from nowhere.
QWidget* FocusBeforeCurrentChange();

}  // namespace platform::ui
