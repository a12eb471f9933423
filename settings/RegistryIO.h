// Accessor of one INI-format settings file, bound to the file by its full path. It keeps nothing
// but the path: every operation reads or writes the file itself, so a change made through any
// accessor (or by hand) is seen by the next read. No lock: meant for one thread at a time.
#pragma once

#include "platform/Types.h"

class CRegistryIO {
 public:
  // See SetPath.
  CRegistryIO(const CString& strDirectory, const CString& strFileName, int bFullPath);
  virtual ~CRegistryIO();

  // With bFullPath nonzero the path is strFileName alone; otherwise strDirectory, the separator
  // and strFileName, whatever strDirectory ends in: a directory that already ends in '/' gives a
  // doubled separator (the file system reads it as one), an empty one a path at the root.
  void SetPath(const CString& strDirectory, const CString& strFileName, int bFullPath);

  // Reads never fail: a missing file, section or key gives the default.
  int ReadInt(const CString& strSection, const CString& strKey, int nDefault) const;
  // Values longer than MAX_PATH characters come back cut to MAX_PATH; a default used in place of
  // a missing key loses its trailing blanks.
  CString ReadString(const CString& strSection, const CString& strKey,
                     const CString& strDefault) const;
  // The default goes through its six-decimal text, so a missing key reads as the default rounded
  // to six decimals; a key whose text holds no number reads as 0.0. The full stop is the decimal
  // separator whatever the process locale.
  double ReadDouble(const CString& strSection, const CString& strKey, double dDefault) const;
  // The first entry of the section (key=value), cut to MAX_PATH - 1 characters, or empty text.
  CString ReadSection(const CString& strSection) const;

  // Writes return nonzero when the file was written, zero otherwise; nothing is shown.
  BOOL WriteInt(const CString& strSection, const CString& strKey, int nValue);
  BOOL WriteString(const CString& strSection, const CString& strKey, const CString& strValue);
  // Fixed notation with twenty decimals: magnitudes below 5e-21 are written as zero.
  BOOL WriteDouble(const CString& strSection, const CString& strKey, double dValue);
  // strSectionText holds the new entries, key=value texts separated by L'\0'; they replace the
  // section's entries.
  BOOL WriteSection(const CString& strSection, const CString& strSectionText);

 protected:
  CString m_strFilePath;
};
