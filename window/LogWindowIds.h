// Identifiers of the log window: its dialog template, its one control and its private messages.
#pragma once

#include "platform/ui/Messages.h"

inline constexpr UINT IDD_LOG_WINDOW = 4000;
inline constexpr UINT IDC_LOG_HISTORY = 4001;

// Carries one display text, a heap CString that the receiver frees, to the window's thread.
inline constexpr UINT WM_UPDATECTRLDATA = WM_USER + 700;
// Tells the window's thread that display texts wait in the window's queue.
inline constexpr UINT WM_SHOWQUEUEDLINES = WM_USER + 701;
