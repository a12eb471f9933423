/*
 * Binds an object to one settings file path and hands that path to the platform's private-profile
 * functions on each read or write. Doubles travel as text: they are formatted or parsed here and
 * go through the string methods, so the string methods' limits apply to them as well. Integers are
 * written the same way but read by the platform's own integer call. The path must be set before
 * any access, which the constructor ensures through SetPath.
 */
#include "settings/RegistryIO.h"

#include <locale.h>
#include <wchar.h>

#include <array>

#include "platform/PrivateProfile.h"
#include "platform/WideFormat.h"

namespace {

// The size of the read buffers: MAX_PATH characters and the terminator.
constexpr UINT READ_BUFFER_SIZE = MAX_PATH + 1;

// wcstod's rules under the "C" locale, so a full stop is the decimal separator even when the
// process runs under a locale that uses a comma.
double ParseDouble(const CString& strText) {
  // Created on the first call and kept for the life of the process. If creation fails, parsing
  // falls back to the process locale, where a decimal comma would make "1.5" stop at the full stop
  // and read as 1.
  static const locale_t s_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return s_locale ? wcstod_l(strText.c_str(), nullptr, s_locale) : wcstod(strText.c_str(), nullptr);
}

}  // namespace

CRegistryIO::CRegistryIO(const CString& strDirectory, const CString& strFileName, int bFullPath) {
  SetPath(strDirectory, strFileName, bFullPath);
}

CRegistryIO::~CRegistryIO() = default;

void CRegistryIO::SetPath(const CString& strDirectory, const CString& strFileName, int bFullPath) {
  // Only joins text: "conf" and "a.ini" give "conf/a.ini". Nothing is opened here, so a wrong path
  // shows up only in later reads and writes.
  m_strFilePath = bFullPath ? strFileName : strDirectory + L"/" + strFileName;
}

int CRegistryIO::ReadInt(const CString& strSection, const CString& strKey, int nDefault) const {
  return platform::GetPrivateProfileInt(strSection.c_str(), strKey.c_str(), nDefault,
                                        m_strFilePath.c_str());
}

BOOL CRegistryIO::WriteInt(const CString& strSection, const CString& strKey, int nValue) {
  return WriteString(strSection, strKey, platform::Format(L"%i", nValue));
}

CString CRegistryIO::ReadString(const CString& strSection, const CString& strKey,
                                const CString& strDefault) const {
  std::array<wchar_t, READ_BUFFER_SIZE> szValue{};
  platform::GetPrivateProfileString(strSection.c_str(), strKey.c_str(), strDefault.c_str(),
                                    szValue.data(), READ_BUFFER_SIZE, m_strFilePath.c_str());
  return CString(szValue.data());
}

BOOL CRegistryIO::WriteString(const CString& strSection, const CString& strKey,
                              const CString& strValue) {
  // c_str() is never null, so an empty value is passed on as empty text, not as a null pointer.
  return platform::WritePrivateProfileString(strSection.c_str(), strKey.c_str(), strValue.c_str(),
                                             m_strFilePath.c_str());
}

double CRegistryIO::ReadDouble(const CString& strSection, const CString& strKey,
                               double dDefault) const {
  // A default of 0.1234567 becomes "0.123457" and is parsed back as 0.123457. Parsing stops at the
  // first character that cannot continue the number, so a stored "2.5 mm" reads as 2.5.
  return ParseDouble(ReadString(strSection, strKey, platform::Format(L"%lf", dDefault)));
}

BOOL CRegistryIO::WriteDouble(const CString& strSection, const CString& strKey, double dValue) {
  // Twenty decimals leave a magnitude of 0.0001 with 17 significant digits, enough to identify a
  // double exactly; smaller values lose precision.
  return WriteString(strSection, strKey, platform::Format(L"%.20lf", dValue));
}

CString CRegistryIO::ReadSection(const CString& strSection) const {
  std::array<wchar_t, READ_BUFFER_SIZE> szEntries{};
  platform::GetPrivateProfileSection(strSection.c_str(), szEntries.data(), READ_BUFFER_SIZE,
                                     m_strFilePath.c_str());
  // Construction stops at the first terminator: from "a=1\0b=2\0\0" only "a=1" is returned.
  return CString(szEntries.data());
}

BOOL CRegistryIO::WriteSection(const CString& strSection, const CString& strSectionText) {
  // The list must end in two terminators; c_str() supplies the second.
  CString strList = strSectionText;
  // Done on a copy, so the caller's text stays as it was. "a=1\0b=2" gains one terminator here;
  // empty text becomes an empty list.
  strList.push_back(L'\0');
  return platform::WritePrivateProfileSection(strSection.c_str(), strList.c_str(),
                                              m_strFilePath.c_str());
}
