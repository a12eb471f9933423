// Uses the installed static core: an engine logs one line into a file under argv[1]; the line is
// in the file once the engine is gone. Prints "logged" and the version the headers carry.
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
  }
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().find("core consumer 7") != std::string::npos) {
      std::printf("logged\nversion %s\n", QUORINLOG_VERSION_STRING);
      return 0;
    }
  }
  std::printf("the line is in no file\n");
  return 1;
}
