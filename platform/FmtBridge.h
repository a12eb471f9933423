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
// memory than the limit. {fmt} writes through *it++ = ch: the write happens in the assignment, on
// the very iterator, which {fmt} hands back when it is done.
class FmtCappedOutput {
 public:
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;

  explicit FmtCappedOutput(std::string& strOut) : m_pOut(&strOut) {
    // Little room to begin with, however much storage a longer message left: growing the size
    // fills the new room, which costs no more than the text only while the room at most doubles.
    strOut.resize(std::min<std::size_t>(kFirstRoom, kMaxFormattedUnits));
    m_pNext = strOut.data();
    m_pEnd = m_pNext + strOut.size();
  }

  FmtCappedOutput& operator*() { return *this; }
  FmtCappedOutput& operator++() { return *this; }
  FmtCappedOutput& operator++(int) { return *this; }
  FmtCappedOutput& operator=(char ch) {
    if (m_pNext == m_pEnd && !Grow()) return *this;
    *m_pNext++ = ch;
    return *this;
  }

  // Cuts the string back to the text written. A text that the limit (or a want of memory) cut
  // short ends with its last whole character.
  void Finish() {
    m_pOut->resize(static_cast<std::size_t>(m_pNext - m_pOut->data()));
    if (m_bCut) m_pOut->resize(WholeUtf8Length(*m_pOut));
  }

 private:
  static constexpr std::size_t kFirstRoom = 256;

  // Makes more room once the room is full; false, and the text is cut, at the limit.
  bool Grow() noexcept {
    if (m_bCut) return false;
    std::string& strOut = *m_pOut;
    const std::size_t nUsed = strOut.size();
    const std::size_t nRoom = std::min(kMaxFormattedUnits, 2 * nUsed);
    if (nRoom <= nUsed) {
      m_bCut = true;
      return false;
    }
    try {
      if (nRoom <= strOut.capacity()) {
        strOut.resize(nRoom);
      } else {
        // Storage of just that size: the string's own growth would double past the limit.
        std::string strGrown;
        strGrown.reserve(nRoom);
        strGrown.assign(strOut).resize(nRoom);
        strOut.swap(strGrown);
      }
    } catch (...) {
      m_bCut = true;  // no memory: the text written so far stays
      return false;
    }
    m_pNext = strOut.data() + nUsed;
    m_pEnd = strOut.data() + strOut.size();
    return true;
  }

  std::string* m_pOut;
  char* m_pNext;
  char* m_pEnd;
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
    fmt::vformat_to(FmtCappedOutput(strOut), call.format, call.args).Finish();
  } catch (const std::exception& error) {
    WriteFmtError(strOut, call.format, error.what());
  }
}

}  // namespace platform
