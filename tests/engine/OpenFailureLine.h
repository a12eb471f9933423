// The line that the engine writes on standard error when a log file does not open.
#pragma once

#include <regex>
#include <string>

// Whether strErr is exactly one such line, for an "App" log file in strDir (ending in the
// separator) and the reason strReason.
inline bool IsOpenFailureLine(const std::string& strErr, const std::string& strDir,
                              const std::string& strReason) {
  const std::string strHead = "QuorinLog: cannot open log file \"" + strDir;
  const std::string strTail = "\": " + strReason + "\n";
  if (!strErr.starts_with(strHead) || !strErr.ends_with(strTail) ||
      strErr.size() < strHead.size() + strTail.size()) {
    return false;
  }
  const std::string strName =
      strErr.substr(strHead.size(), strErr.size() - strHead.size() - strTail.size());
  return std::regex_match(strName, std::regex(R"(App_\d{8}_\d{6}\.log)"));
}
