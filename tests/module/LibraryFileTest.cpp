// The library file as a host and a packager see it without loading it: its dynamic symbols, its
// soname and version links, and the version data in its note section.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "QuorinLogVersion.h"

namespace fs = std::filesystem;

namespace {

#ifdef NDEBUG
constexpr const char* kBaseName = "libQuorinLog";
#else
constexpr const char* kBaseName = "libQuorinLogD";
#endif

const fs::path kLibraryDir = fs::path(QUORINLOG_LIBRARY_FILE).parent_path();

// The standard output of a command, one element per line.
std::vector<std::string> RunLines(const std::string& strCommand) {
  std::vector<std::string> lines;
  FILE* pPipe = ::popen(("LC_ALL=C " + strCommand).c_str(), "r");
  if (!pPipe) return lines;
  std::string strLine;
  for (int c; (c = std::fgetc(pPipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(strLine);
      strLine.clear();
    } else {
      strLine += static_cast<char>(c);
    }
  }
  EXPECT_EQ(::pclose(pPipe), 0) << strCommand;
  return lines;
}

// A defined dynamic symbol belongs to the log window class when it is one of its members or its
// run-time class record, or its virtual table or type information.
bool BelongsToLogWindow(const std::string& strName) {
  static const std::regex kOurs(
      R"(^(CDlgLogWindow::.*|vtable for CDlgLogWindow|typeinfo for CDlgLogWindow|typeinfo name for CDlgLogWindow)$)");
  return std::regex_match(strName, kOurs);
}

// Besides the class, what a host calls on it: its window base's operations, and the pump of a
// host without a Qt event loop. Exactly these.
const std::set<std::string> kHostOperations = {
    "T CWnd::IsKindOf(CRuntimeClass const*) const",
    "T CWnd::GetSafeHwnd() const",
    "T CWnd::IsWindowThread() const",
    "T CWnd::ShowWindow(int)",
    "T CWnd::IsWindowVisible() const",
    "T CWnd::GetClientRect(RECT*) const",
    "T CWnd::MoveWindow(int, int, int, int, int)",
    "T CWnd::MoveWindow(RECT const*, int)",
    "T CWnd::SetFocus()",
    "T CWnd::Invalidate()",
    "T CWnd::RedrawWindow()",
    "T platform::ui::PumpMessages()",
};

TEST(LibraryFile, ExportsTheLogWindowClassAndWhatAHostCallsOnIt) {
  // "address type name" for every symbol the file defines for others to bind to.
  const auto lines = RunLines("nm -D --defined-only -C '" QUORINLOG_LIBRARY_FILE "'");
  ASSERT_FALSE(lines.empty());
  std::set<std::string> exported;
  for (const std::string& strLine : lines) {
    const std::size_t nName = strLine.find(' ', strLine.find(' ') + 1);
    ASSERT_NE(nName, std::string::npos) << strLine;
    const std::string strName = strLine.substr(nName + 1);
    const std::string strTypeAndName = strLine.substr(strLine.find(' ') + 1);  // "T name"
    EXPECT_TRUE(BelongsToLogWindow(strName) || kHostOperations.count(strTypeAndName))
        << "exported but not the log window's: " << strLine;
    exported.insert(strTypeAndName);
  }
  for (const std::string& strOperation : kHostOperations) {
    EXPECT_TRUE(exported.count(strOperation)) << "not exported: " << strOperation;
  }
  const std::string kText = "std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, "
                            "std::allocator<wchar_t> >";
  for (const std::string& strExpected : {
           "T CDlgLogWindow::CDlgLogWindow(" + kText + ", CWnd*)",
           std::string("T CDlgLogWindow::~CDlgLogWindow()"),
           "T CDlgLogWindow::SetLogPath(" + kText + ", " + kText + ")",
           std::string("T CDlgLogWindow::Printf(wchar_t const*, ...)"),
           std::string("T CDlgLogWindow::Printf(int, wchar_t const*, ...)"),
           "T CDlgLogWindow::Printf(" + kText + ")",
           std::string("T CDlgLogWindow::RouteQtMessages(bool)"),
           std::string("T CDlgLogWindow::StopRoutingQtMessages()"),
           std::string("T CDlgLogWindow::GetLogFilePath[abi:cxx11]() const"),
           std::string("T CDlgLogWindow::PurgeLogFiles(int)"),
           // The UTF-8 forms, and the one function that the {fmt} form's template calls.
           std::string("T CDlgLogWindow::Printf(char const*, ...)"),
           std::string("T CDlgLogWindow::Printf(int, char const*, ...)"),
           std::string("T CDlgLogWindow::Printf(std::basic_string_view<char, "
                       "std::char_traits<char> >)"),
           std::string("T CDlgLogWindow::PrintUtf8(void (*)(std::__cxx11::basic_string<char, "
                       "std::char_traits<char>, std::allocator<char> >&, void const*), "
                       "void const*)"),
           std::string("T CDlgLogWindow::GetRuntimeClass() const"),
           std::string("D CDlgLogWindow::classCDlgLogWindow"),
           std::string("V vtable for CDlgLogWindow"),
           std::string("V typeinfo for CDlgLogWindow"),
       }) {
    EXPECT_TRUE(exported.count(strExpected)) << "not exported: " << strExpected;
  }
}

TEST(LibraryFile, CarriesTheMajorVersionSonameBehindItsVersionLinks) {
  const std::string strBase = kBaseName;
  const std::string strMajor = std::to_string(QUORINLOG_VERSION_MAJOR);
  EXPECT_EQ(fs::path(QUORINLOG_LIBRARY_FILE).filename(),
            strBase + ".so." + QUORINLOG_VERSION_STRING);

  // The linker name leads to the soname, which leads to the file itself.
  const fs::path linkerName = kLibraryDir / (strBase + ".so");
  const fs::path soname = kLibraryDir / (strBase + ".so." + strMajor);
  ASSERT_TRUE(fs::is_symlink(linkerName));
  ASSERT_TRUE(fs::is_symlink(soname));
  EXPECT_EQ(fs::read_symlink(linkerName), strBase + ".so." + strMajor);
  EXPECT_EQ(fs::read_symlink(soname), strBase + ".so." + QUORINLOG_VERSION_STRING);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(QUORINLOG_LIBRARY_FILE)));

  std::vector<std::string> sonames;
  for (const std::string& strLine : RunLines("readelf -d '" QUORINLOG_LIBRARY_FILE "'")) {
    if (strLine.find("(SONAME)") != std::string::npos) sonames.push_back(strLine);
  }
  ASSERT_EQ(sonames.size(), 1u);
  EXPECT_NE(sonames[0].find("Library soname: [" + strBase + ".so." + strMajor + "]"),
            std::string::npos)
      << sonames[0];
}

TEST(LibraryFile, VersionDataReadsBackFromTheFile) {
  const std::string strFileName = std::string(kBaseName) + ".so";
#ifdef NDEBUG
  const std::string strFlags = "none";
#else
  const std::string strFlags = "Debug";
#endif
  const std::vector<std::string> expected = {
      std::string("FileVersionNumbers=") + QUORINLOG_VERSION_STRING,
      std::string("ProductVersionNumbers=") + QUORINLOG_VERSION_STRING,
      std::string("FileVersion=") + QUORINLOG_VERSION_STRING,
      std::string("ProductVersion=") + QUORINLOG_VERSION_STRING,
      "FileDescription=Log manager",
      "ProductName=QuorinLog",
      "InternalName=" + strFileName,
      "OriginalFilename=" + strFileName,
      "FileFlags=" + strFlags,
      "FileType=Shared library",
      "Language=en-US, UTF-8",
      "ExecutionLevel=asInvoker, uiAccess=false",
      "DpiAwareness=PerMonitorV2 (Qt 6 default)",
  };
  EXPECT_EQ(RunLines("'" QUORINLOG_VERSION_INFO "' '" QUORINLOG_LIBRARY_FILE "'"), expected);
}

}  // namespace
