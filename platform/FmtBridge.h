// The {fmt} side of type-checked printing. A caller's template checks its format against its
// arguments at compile time and packs both into an FmtCall; the library then has the text written
// into storage of its own through WriteFmtCall, which the caller's code compiles. No {fmt} type
// crosses the library's interface, only a function pointer and the address of the call.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/Text.h"
#include "platform/WideFormat.h"

namespace platform {

struct FmtCall {
  fmt::string_view format;
  fmt::format_args args;
};

// Where WriteFmtCall has {fmt} write a message: the front of a string whose size is the room that
// the writing may use. The room doubles as the text needs, up to kMaxFormattedUnits bytes; what
// would go past that is dropped as it comes, so that an argument of any length costs no more
// memory than the limit.
class FmtCappedText {
  // The room left: where the next byte goes, and where the room ends.
  struct Room {
    char* pNext;
    char* pEnd;
  };

 public:
  // The output iterator that {fmt} writes through, as *it++ = ch: the write happens in the
  // assignment, on the very iterator, which {fmt} hands back when it is done. It carries the
  // room's bounds, and more room comes back by value, so that the compiler can keep them in
  // registers while {fmt} copies a run of text through it.
  class Output {
   public:
    using iterator_category = std::output_iterator_tag;
    using value_type = void;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = void;

    Output& operator*() { return *this; }
    Output& operator++() { return *this; }
    Output& operator++(int) { return *this; }
    Output& operator=(char ch) {
      if (m_room.pNext == m_room.pEnd) [[unlikely]] {
        m_room = m_pText->Grow(m_room.pNext);
        if (m_room.pNext == m_room.pEnd) return *this;  // cut at the limit
      }
      *m_room.pNext++ = ch;
      return *this;
    }

   private:
    friend class FmtCappedText;
    Output(FmtCappedText* pText, char* pNext, char* pEnd)
        : m_pText(pText), m_room{pNext, pEnd} {}

    FmtCappedText* m_pText;
    Room m_room;
  };

  // strOut comes empty.
  explicit FmtCappedText(std::string& strOut) : m_strOut(strOut) {
    // Little room to begin with, however much storage a longer message left: growing the size
    // fills the new room, which costs no more than the text only while the room at most doubles.
    m_strOut.resize(std::min<std::size_t>(kFirstRoom, kMaxFormattedUnits));
  }
  FmtCappedText(const FmtCappedText&) = delete;
  FmtCappedText& operator=(const FmtCappedText&) = delete;

  Output Begin() { return Output(this, m_strOut.data(), m_strOut.data() + m_strOut.size()); }

  // Cuts the string back to the text written up to end. A text that the limit (or a want of
  // memory) cut short ends with its last whole character.
  void Finish(const Output& end) {
    m_strOut.resize(static_cast<std::size_t>(end.m_room.pNext - m_strOut.data()));
    if (m_bCut) m_strOut.resize(WholeUtf8Length(m_strOut));
  }

 private:
  static constexpr std::size_t kFirstRoom = 256;

  // More room once the room is full, pNext being its end; none, and the text is cut, at the
  // limit.
  Room Grow(char* pNext) noexcept {
    const std::size_t nUsed = m_strOut.size();
    const std::size_t nRoom = std::min(kMaxFormattedUnits, 2 * nUsed);
    if (m_bCut || nRoom <= nUsed) {
      m_bCut = true;
      return {pNext, pNext};
    }
    try {
      if (nRoom <= m_strOut.capacity()) {
        m_strOut.resize(nRoom);
      } else {
        // Storage of just that size: the string's own growth would double past the limit.
        std::string strGrown;
        strGrown.reserve(nRoom);
        strGrown.assign(m_strOut).resize(nRoom);
        m_strOut.swap(strGrown);
      }
    } catch (...) {
      m_bCut = true;  // no memory: the text written so far stays
      return {pNext, pNext};
    }
    return {m_strOut.data() + nUsed, m_strOut.data() + m_strOut.size()};
  }

  std::string& m_strOut;
  bool m_bCut = false;
};

// The format as written with what went wrong in brackets after it, and before the format's line
// end ("\n" or "\r\n") when it has one, so that the line still ends where the caller ends it.
// Within the limit of a message; nothing when even that finds no memory.
inline void WriteFmtError(std::string& strOut, fmt::string_view format,
                          const char* szWhat) noexcept {
  const std::string_view strFormat(format.data(), format.size());
  const std::string_view strWhat(szWhat);
  const std::size_t nEnd = strFormat.ends_with("\r\n") ? 2 : strFormat.ends_with('\n') ? 1 : 0;
  const std::string_view strLineEnd = strFormat.substr(strFormat.size() - nEnd);
  std::string_view strBody = strFormat.substr(0, strFormat.size() - nEnd);
  const std::size_t nNote = strWhat.size() + 3 + nEnd;  // " [", "]" and the line end
  if (nNote > kMaxFormattedUnits) {
    strOut.clear();
    return;
  }
  if (strBody.size() > kMaxFormattedUnits - nNote) {
    strBody = strBody.substr(0, WholeUtf8Length(strBody.substr(0, kMaxFormattedUnits - nNote)));
  }
  try {
    strOut.assign(strBody).append(" [").append(strWhat).append("]").append(strLineEnd);
  } catch (...) {
    strOut.clear();
  }
}

// A platform::Utf8Writer (platform/Utf8Message.h) for the FmtCall at pCall. A result longer than
// kMaxFormattedUnits bytes keeps its first whole characters up to that many bytes. An error that
// {fmt} finds only as it runs (a negative width taken from an argument) and a standard exception
// from a formatter of the caller's are written as WriteFmtError writes them; any other exception
// goes on to the caller of the log call, whose message is then dropped.
inline void WriteFmtCall(std::string& strOut, const void* pCall) {
  const auto& call = *static_cast<const FmtCall*>(pCall);
  try {
    FmtCappedText text(strOut);
    text.Finish(fmt::vformat_to(text.Begin(), call.format, call.args));
  } catch (const std::exception& error) {
    WriteFmtError(strOut, call.format, error.what());
  }
}

}  // namespace platform
