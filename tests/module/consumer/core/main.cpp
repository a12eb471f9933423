// Uses the installed static core: an engine logs a line in each form (wide, UTF-8 in C's
// conventions, UTF-8 with {fmt} placeholders) into a file under argv[1]; the lines are in the file
// once the engine is gone. Prints "logged" and the version the headers carry.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QuorinLogVersion.h"
#include "engine/LogEngine.h"
#include "platform/Text.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  {
    CLogEngine engine(64);
    engine.m_nLevelMask = 0xFF;
    const CString strDir = platform::FromUtf8(argv[1]) + L"/";
    if (!engine.OpenLogFile(L"Core", strDir.c_str())) return 3;
    engine.Log(LOGLEVEL_INFO, L"core consumer %d\n", 7);
    engine.Log(LOGLEVEL_INFO, "core narrow %s %d\n", "Gr\xc3\xbc\xc3\x9f" "e", 8);
    engine.Print(LOGLEVEL_INFO, "core typed {} {}\n", "\xe6\x9d\xb1\xe4\xba\xac", 9);
  }
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    const std::string strText = text.str();
    if (strText.find("core consumer 7") != std::string::npos &&
        strText.find("core narrow Gr\xc3\xbc\xc3\x9f" "e 8") != std::string::npos &&
        strText.find("core typed \xe6\x9d\xb1\xe4\xba\xac 9") != std::string::npos) {
      std::printf("logged\nversion %s\n", QUORINLOG_VERSION_STRING);
      return 0;
    }
  }
  std::printf("the lines are in no file\n");
  return 1;
}
