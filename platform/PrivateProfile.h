// Reading and writing INI-format settings files ("private profiles"): [Section] header lines
// followed by key=value lines. Every call opens the file, does its work and closes it again, so a
// call always sees the file as it is on disk now.
//
// The format as read here:
// - section and key names match without regard to case; blanks (space, TAB, VT, FF) around
//   names and values are ignored; a value enclosed in one pair of matching quotes (" or ') is the
//   text between them;
// - an empty name is a name like any other: the section under a "[]" header, the key of a line
//   that starts with '=';
// - lines whose first non-blank character is ';' or '#' are comments; other lines without '='
//   hold no key; a section name ends at its first ']' (or at the line end when there is none);
// - a NUL byte ends the text of its line: the rest of that line is ignored, and a line that
//   starts with one is blank;
// - sections that appear more than once act as one section; of a key that appears more than once,
//   the first counts; key lines before the first section header belong to no section;
// - lines end in LF, CR LF or CR; the text is UTF-8, optionally behind a byte-order mark; bytes
//   that are not UTF-8 read as U+FFFD;
// - a file that is not a regular file, starts with a UTF-16 byte-order mark or is larger than
//   PROFILE_MAX_FILE_BYTES reads as missing and is never written.
//
// Lists (a section's entries, the section names, a section's key names) are texts each followed by
// a terminator, the list by one more. A list that does not fit the caller's nSize characters is
// cut: the text that overflows keeps what fits before two terminators that end the buffer, and
// those after it are dropped. The result is then nSize - 2; otherwise it is the number of
// characters copied, not counting the final terminator. Nothing is written past nSize: for
// nSize 1 the buffer gets one terminator, for nSize 0 nothing.
//
// A write changes only the lines it must, keeps every other byte (comments, order, line ends, the
// byte-order mark) and goes to a temporary file in the same directory that then replaces the
// settings file in one rename, so a reader or a crash sees either the old file or the new one. The
// new file keeps the old one's mode and, where the process may set it, its owner. A write that
// would change nothing succeeds without touching the file. A write fails, leaving the file as it
// is, when the process may not write the file itself (the directory's permission is not enough),
// when the file has no write permission bit at all (even for root), or when the file would grow
// beyond PROFILE_MAX_FILE_BYTES. Concurrent writers to one file are not serialised: the later
// rename wins.
#pragma once

#include <cstddef>

#include "platform/Types.h"

namespace platform {

// Large enough for a file of many thousands of keys or of values of megabytes, small enough to
// read whole at every call.
inline constexpr std::size_t PROFILE_MAX_FILE_BYTES = std::size_t{64} << 20;

// The key's value read as an integer: an optional sign and the decimal digits that follow it,
// taken modulo 2^32, so both the signed and the unsigned form of a 32-bit mask read as that mask.
// nDefault when a name is null, when the file, the section or the key is missing, or when the
// value starts with anything else.
int GetPrivateProfileInt(const wchar_t* szSection, const wchar_t* szKey, int nDefault,
                         const wchar_t* szFileName);

// Copies the key's value, or szDefault (null: empty) without its trailing blanks when the file,
// the section or the key is missing, into szReturned, cut to nSize - 1 characters and terminated.
// Returns the number of characters copied, not counting the terminator.
// With szSection null it lists the names of the file's sections instead, and with szKey null the
// names of the section's keys (the lines with '='), each name once in the spelling of its first
// appearance; an empty name is left out, as it would read as the list's end. A missing file or
// section gives an empty list (two terminators); szDefault is not used.
UINT GetPrivateProfileString(const wchar_t* szSection, const wchar_t* szKey,
                             const wchar_t* szDefault, wchar_t* szReturned, UINT nSize,
                             const wchar_t* szFileName);

// Sets the key's value, creating the key, the section and the file as needed. Nonzero on success.
// Fails without touching the file when szSection is null, or when a name or the value would not
// read back as given: a line break anywhere, ']' in the section name, '=' in the key, or a key
// that starts like a comment or a section header. A value with blanks at either end, or that is
// itself enclosed in quotes, is written in quotes so that it reads back unchanged.
// szValue null deletes the key's lines from the section (the section's header stays, even when no
// key is left); szKey null deletes the section: its header lines and the key lines and other
// entries under them, while comments and blank lines stay. Deleting what is not there succeeds
// and writes nothing; no file is created.
BOOL WritePrivateProfileString(const wchar_t* szSection, const wchar_t* szKey,
                               const wchar_t* szValue, const wchar_t* szFileName);

// Lists the section's entries into pReturned: each key line as key=value (blanks around both
// removed, quotes kept) and each other non-comment line as its text. Cut to nSize as any list.
UINT GetPrivateProfileSection(const wchar_t* szSection, wchar_t* pReturned, UINT nSize,
                              const wchar_t* szFileName);

// Replaces the section's entries by pEntries, a list of texts each ended by a terminator and the
// whole list by one more. Comments and blank lines inside the section stay where they are; the new
// entries take the place of the first old one (or follow the header). Creates the section and the
// file when missing. Nonzero on success; fails without touching the file when the section name is
// not writable (as above) or an entry holds a line break or starts with '['.
BOOL WritePrivateProfileSection(const wchar_t* szSection, const wchar_t* pEntries,
                                const wchar_t* szFileName);

}  // namespace platform
