// Identifiers of the log window: its dialog template, its one control, its private messages and
// its timers.
#pragma once

#include "platform/ui/Messages.h"
#include "platform/ui/UiTypes.h"

inline constexpr UINT IDD_LOG_WINDOW = 4000;
inline constexpr UINT IDC_LOG_HISTORY = 4001;

// Carries one display text, a heap CString that the receiver frees, to the window's thread.
inline constexpr UINT WM_UPDATECTRLDATA = WM_USER + 700;
// Tells the window's thread that printed texts wait to be shown in the pane's widget.
inline constexpr UINT WM_SHOWQUEUEDLINES = WM_USER + 701;

// Hides the window once the time since it was shown has run out.
inline constexpr UINT_PTR HIDE_TIMER_ID = 0;
// Brings the pane's widget up to date after a pause between two updates.
inline constexpr UINT_PTR SHOW_TIMER_ID = 1;
