// The device context that WM_ERASEBKGND hands to a window: a painter already open on the window's
// surface, and the part of it that is being repainted.
#pragma once

#include <QRect>

class QPainter;

class CDC {
 public:
  CDC(QPainter& painter, const QRect& rcPaint) : m_painter(painter), m_rcPaint(rcPaint) {}

  QPainter& GetPainter() const { return m_painter; }
  const QRect& GetPaintRect() const { return m_rcPaint; }

 private:
  QPainter& m_painter;
  QRect m_rcPaint;
};
