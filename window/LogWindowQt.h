// The log window for Qt hosts: Qt's text types printed as they stand, {fmt} formatting of them,
// and the window placed among the host's own widgets. Everything here is inline, so that the
// library's interface carries no Qt type; include it instead of window/DlgLogWindow.h in code
// that has Qt at hand.
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "window/DlgLogWindow.h"

// --- Texts ---------------------------------------------------------------------------------------
//
// window.Printf(text) and window.Log(nLevel, text) print a QString, QStringView, QByteArray (UTF-8)
// or QLatin1String as it stands; in window.Print(...) and engine.Print(...) each of them takes a
// "{}" placeholder.

namespace quorinlog {

template <>
struct TextTraits<QString> {
  static TextView View(const QString& text) {
    const QStringView view(text);
    return TextView::Utf16(std::u16string_view(view.utf16(), static_cast<std::size_t>(view.size())));
  }
};

template <>
struct TextTraits<QStringView> {
  static TextView View(QStringView text) {
    return TextView::Utf16(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
  }
};

template <>
struct TextTraits<QLatin1String> {
  static TextView View(QLatin1String text) {
    return TextView::Latin1(std::string_view(text.data(), static_cast<std::size_t>(text.size())));
  }
};

#ifdef QT_NO_CAST_FROM_BYTEARRAY
// Otherwise QByteArray converts itself to a C string, which window/LogWindowText.h reads as UTF-8.
template <>
struct TextTraits<QByteArray> {
  static TextView View(const QByteArray& text) {
    return TextView::Utf8(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  }
};
#endif

// UTF-8 for {fmt}, each unpaired surrogate as U+FFFD, as the window prints a QString.
inline void AppendUtf8(std::string& out, std::u16string_view text) {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t ch = text[i];
    if (ch >= 0xD800 && ch <= 0xDFFF) {
      const bool bPair = ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                         text[i + 1] <= 0xDFFF;
      ch = bPair ? 0x10000 + ((ch - 0xD800) << 10) + (text[++i] - 0xDC00) : 0xFFFD;
    }
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (ch < 0x800) {
      out += static_cast<char>(0xC0 | (ch >> 6));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
      out += static_cast<char>(0xE0 | (ch >> 12));
      out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (ch >> 18));
      out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
}

// Formats a Qt text as {fmt} formats a std::string_view of its UTF-8 form: width, precision and
// alignment count characters.
template <typename Text>
struct QtTextFormatter : fmt::formatter<fmt::string_view> {
  template <typename FormatContext>
  auto format(const Text& text, FormatContext& ctx) const -> decltype(ctx.out()) {
    const TextView view = TextTraits<Text>::View(text);
    std::string strUtf8;
    switch (view.encoding) {
      case TextView::Encoding::kUtf8:
        return fmt::formatter<fmt::string_view>::format(
            fmt::string_view(static_cast<const char*>(view.pData), view.nUnits), ctx);
      case TextView::Encoding::kUtf16:
        AppendUtf8(strUtf8, std::u16string_view(static_cast<const char16_t*>(view.pData), view.nUnits));
        break;
      case TextView::Encoding::kLatin1:
        for (const char ch : std::string_view(static_cast<const char*>(view.pData), view.nUnits)) {
          const auto byte = static_cast<unsigned char>(ch);
          if (byte < 0x80) {
            strUtf8 += ch;
          } else {
            strUtf8 += static_cast<char>(0xC0 | (byte >> 6));
            strUtf8 += static_cast<char>(0x80 | (byte & 0x3F));
          }
        }
        break;
    }
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(strUtf8), ctx);
  }
};

}  // namespace quorinlog

template <>
struct fmt::formatter<QString> : quorinlog::QtTextFormatter<QString> {};
template <>
struct fmt::formatter<QStringView> : quorinlog::QtTextFormatter<QStringView> {};
template <>
struct fmt::formatter<QLatin1String> : quorinlog::QtTextFormatter<QLatin1String> {};
template <>
struct fmt::formatter<QByteArray> : fmt::formatter<fmt::string_view> {
  template <typename FormatContext>
  auto format(const QByteArray& text, FormatContext& ctx) const -> decltype(ctx.out()) {
    return fmt::formatter<fmt::string_view>::format(
        fmt::string_view(text.constData(), static_cast<std::size_t>(text.size())), ctx);
  }
};

// --- Placing the window --------------------------------------------------------------------------

// A tool window of a host's window: CDlgLogWindow window(L"App", pMainWindow), or
// SetParentWidget(pMainWindow) before SetLogPath (see window/DlgLogWindow.h).

namespace quorinlog {

// The widget the log window lives in, from SetLogPath on; null before, and once it is gone. A
// host may place it in a dock (QDockWidget::setWidget) or a layout, on the window's thread. Placed
// there it is no window of its own: it shows whenever its container does, its hide timer, Enter
// and Escape leave it alone, and it takes the size its container gives; ShowWindow still hides and
// shows it within the container. Taken out again (setParent(nullptr)) it is a window once more,
// hidden until shown, and a tool window of its parent's window again when it has one. Qt's
// ownership holds: a container that the host destroys takes the widget with it, and the log window
// goes on writing its log with no pane to show it in; take the widget out first to keep it.
// Destroying the log window first takes the widget out of its container.
inline QWidget* LogWindowWidget(CDlgLogWindow& window) { return window.GetWidget(); }

}  // namespace quorinlog
