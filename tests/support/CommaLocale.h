// A locale whose decimal separator is a comma, for tests of number formatting that must not
// follow the process locale.
#pragma once

#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <string>

// Switches the process to a locale whose decimal separator is a comma, building one with
// localedef into a temporary directory when none is installed.
class CommaLocale {
 public:
  explicit CommaLocale(const std::string& strScratchDir) {
    for (const char* szName : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      if (Use(szName)) return;
    }
    const std::string strLocales = strScratchDir + "/locales";
    ::mkdir(strLocales.c_str(), 0755);
    const std::string strCommand =
        "localedef -c -i de_DE -f UTF-8 '" + strLocales + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(strCommand.c_str()) == 0) {
      ::setenv("LOCPATH", strLocales.c_str(), 1);
      m_bLocPath = true;
      Use("de_DE.UTF-8");
    }
  }
  ~CommaLocale() {
    if (m_bLocPath) ::unsetenv("LOCPATH");
    std::setlocale(LC_ALL, "C");
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool Active() const { return m_bActive; }

 private:
  bool Use(const char* szName) {
    m_bActive =
        std::setlocale(LC_ALL, szName) && std::string(std::localeconv()->decimal_point) == ",";
    return m_bActive;
  }

  bool m_bLocPath = false;
  bool m_bActive = false;
};
