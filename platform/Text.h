// Small helpers over CString, and the narrow (UTF-8) form of wide text that files, datagrams and
// paths carry.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

// Removes leading and trailing white space (blank, TAB, CR, LF, VT, FF).
CString Trim(std::wstring_view text);

// Replaces every occurrence of strFrom (non-empty) by strTo, scanning left to right.
CString Replace(std::wstring_view text, std::wstring_view strFrom, std::wstring_view strTo);

// Appends the UTF-8 form of text to out and returns the number of bytes appended. Every unit that
// is no Unicode scalar value (a surrogate, a value above U+10FFFF) becomes one U+FFFD.
std::size_t AppendUtf8(std::string& out, std::wstring_view text);
// The same for the longest start of text whose UTF-8 form takes at most nMaxBytes: never part of
// a character, and nothing of the text after it is converted.
std::size_t AppendUtf8(std::string& out, std::wstring_view text, std::size_t nMaxBytes);

std::string ToUtf8(std::wstring_view text);

// Decodes UTF-8; every byte that does not belong to a well-formed sequence becomes one U+FFFD.
CString FromUtf8(std::string_view text);

// Appends the decoding of text to out, as FromUtf8 makes it, reusing out's storage.
void AppendFromUtf8(CString& out, std::string_view text);

// Decodes a message's UTF-8 text as FromUtf8 does, except that each zero byte becomes one U+FFFD
// as well. A message's wide text is read up to its first zero unit where it is passed on (the
// file line, the pane, a "%s"), so a zero unit would lose the rest of a text that carries its
// length, and its line end with it.
CString MessageFromUtf8(std::string_view text);
void AppendMessageFromUtf8(CString& out, std::string_view text);

// Appends a message's UTF-16 text (as Qt holds text), each unpaired surrogate and each zero unit
// as one U+FFFD, as MessageFromUtf8 treats malformed bytes and zero bytes.
void AppendMessageFromUtf16(CString& out, std::u16string_view text);
// Appends a message's Latin-1 text, each zero byte as one U+FFFD.
void AppendMessageFromLatin1(CString& out, std::string_view text);

// Appends text to out as well-formed UTF-8: each byte that belongs to no well-formed sequence
// becomes one U+FFFD, as FromUtf8 decodes it, and the rest is copied as it is.
void AppendWellFormedUtf8(std::string& out, std::string_view text);

// The length of a UTF-8 text that was cut at some byte, without its last character when the cut
// has left that one incomplete.
inline std::size_t WholeUtf8Length(std::string_view text) {
  const std::size_t nSize = text.size();
  for (std::size_t nBack = 1; nBack <= 4 && nBack <= nSize; ++nBack) {
    const auto ch = static_cast<unsigned char>(text[nSize - nBack]);
    if ((ch & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
    const std::size_t nLength = (ch & 0xE0) == 0xC0 ? 2 : (ch & 0xF0) == 0xE0 ? 3
                                : (ch & 0xF8) == 0xF0 ? 4 : 1;
    return nLength > nBack ? nSize - nBack : nSize;
  }
  return nSize;
}

// Appends to out the decoding, as by FromUtf8, of the UTF-8 text szText that ends at a NUL, and
// stops after nMaxChars characters; returns the number of characters appended. No byte after the
// last character appended is read, other than those that might still continue a sequence, so that
// a text the count cuts short need not end with a NUL.
std::size_t AppendFromUtf8(CString& out, const char* szText, std::size_t nMaxChars);

}  // namespace platform
