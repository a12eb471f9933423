// Window, dialog and edit-control style bits as dialog templates write them.
#pragma once

#include "platform/ui/UiTypes.h"

inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;  // title bar and border
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_VSCROLL = 0x00200000u;
inline constexpr DWORD WS_HSCROLL = 0x00100000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;  // on a child window; shares the bit with MAXIMIZEBOX

inline constexpr DWORD DS_SETFONT = 0x00000040u;

inline constexpr DWORD ES_MULTILINE = 0x00000004u;
inline constexpr DWORD ES_AUTOVSCROLL = 0x00000040u;
inline constexpr DWORD ES_AUTOHSCROLL = 0x00000080u;
inline constexpr DWORD ES_READONLY = 0x00000800u;
inline constexpr DWORD ES_WANTRETURN = 0x00001000u;
