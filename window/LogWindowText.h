// Text objects that the log window prints as they stand: the types a host's toolkit keeps its
// texts in, each read in its own encoding and never taken for a format. window/LogWindowQt.h
// teaches the window Qt's; a class that turns itself into a C string is read as UTF-8 without it.
#pragma once

#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace quorinlog {

// A text as its owner holds it.
struct TextView {
  enum class Encoding { kUtf8, kUtf16, kLatin1 };
  Encoding encoding;
  const void* pData;
  std::size_t nUnits;  // bytes, or UTF-16 units

  static TextView Utf8(std::string_view text) { return {Encoding::kUtf8, text.data(), text.size()}; }
  static TextView Utf16(std::u16string_view text) {
    return {Encoding::kUtf16, text.data(), text.size()};
  }
  static TextView Latin1(std::string_view text) {
    return {Encoding::kLatin1, text.data(), text.size()};
  }
};

// Specialised for each text type the window takes as it stands, with a static
// TextView View(const Text&).
template <typename Text>
struct TextTraits {};

// A class that converts itself to a C string, as QByteArray does, would otherwise pick the printf
// form when it is printed alone: a run-time text would become a format, and its "%" signs would
// read arguments that were never passed. It is read as UTF-8 instead, all of it when it tells its
// size.
template <typename Text>
  requires(std::is_class_v<Text> && std::is_convertible_v<const Text&, const char*>)
struct TextTraits<Text> {
  static TextView View(const Text& text) {
    if constexpr (requires {
                    { text.data() } -> std::convertible_to<const char*>;
                    { text.size() } -> std::convertible_to<std::size_t>;
                  }) {
      return TextView::Utf8(std::string_view(text.data(), static_cast<std::size_t>(text.size())));
    } else {
      return TextView::Utf8(std::string_view(static_cast<const char*>(text)));
    }
  }
};

template <typename Text>
concept PrintableText = requires(const Text& text) {
  { TextTraits<Text>::View(text) } -> std::same_as<TextView>;
};

}  // namespace quorinlog
