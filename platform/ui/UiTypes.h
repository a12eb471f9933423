// Value types of the window layer: rectangles, the wider integer types that window calls take,
// and the packing of two 16-bit halves into a message parameter.
#pragma once

#include <cstdint>

#include "platform/Types.h"

using LONG = std::int32_t;
using DWORD = std::uint32_t;
using UINT_PTR = std::uintptr_t;

// Macros, not constants: curses, libjpeg and others define TRUE and FALSE as macros of the same
// values, each guarded or undefined first, so either order of inclusion compiles.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// A RECT that converts to a RECT pointer, so that calls taking LPRECT or LPCRECT accept it.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int nLeft, int nTop, int nRight, int nBottom) : RECT{nLeft, nTop, nRight, nBottom} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }

  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }

  bool operator==(const CRect& rc) const {
    return left == rc.left && top == rc.top && right == rc.right && bottom == rc.bottom;
  }
};

constexpr UINT LOWORD(LPARAM lValue) { return static_cast<UINT>(lValue) & 0xFFFFu; }
constexpr UINT HIWORD(LPARAM lValue) { return (static_cast<UINT>(lValue) >> 16) & 0xFFFFu; }
constexpr LPARAM MAKELPARAM(UINT nLow, UINT nHigh) {
  return static_cast<LPARAM>((nLow & 0xFFFFu) | ((nHigh & 0xFFFFu) << 16));
}
