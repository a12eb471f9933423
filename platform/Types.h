// The basic value types that the system's classes are written in: integer widths, the local time
// record, and the handles of windows and loaded modules.
#pragma once

#include <cstdint>
#include <string>

using BOOL = std::int32_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Text inside the system is wide; on Linux a wchar_t is one UTF-32 unit.
using CString = std::wstring;

// Local wall-clock time, eight 16-bit fields in this order.
struct SYSTEMTIME {
  std::uint16_t wYear;
  std::uint16_t wMonth;
  std::uint16_t wDayOfWeek;  // 0 = Sunday
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};

// A window of the window layer; null means "no window".
class CWnd;
using HWND = CWnd*;

// A module handle as dlopen returns it; null names the host executable.
using HINSTANCE = void*;

// A guarded macro, as other libraries that carry Windows names define it.
#ifndef MAX_PATH
#define MAX_PATH 260
#endif
