// A small host of the log engine: four threads log through one engine whose callback prints every
// record it receives, with its time and level, on standard output.
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/LogEngine.h"
#include "platform/Text.h"

namespace {

void PrintRecord(LogRecord* pRecord) {
  const SYSTEMTIME& st = pRecord->m_stTime;
  std::printf("%02u:%02u:%02u.%03u  %-8s%s\n", st.wHour, st.wMinute, st.wSecond,
              st.wMilliseconds, GetLevelName(pRecord->m_nLevel),
              platform::ToUtf8(pRecord->m_strLogMsg).c_str());
}

}  // namespace

int main() {
  constexpr UINT kLevels[] = {LOGLEVEL_NORMAL, LOGLEVEL_WARNING, LOGLEVEL_ERROR, LOGLEVEL_INFO};
  {
    CLogEngine engine(32768);
    engine.SetCallback(PrintRecord);
    engine.Log(LOGLEVEL_INFO, L"%s", L"console demo started");

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&engine, &kLevels, t] {
        for (int n = 0; n < 5; ++n) {
          engine.Log(kLevels[t], L"worker %d says hello #%d (%S)", t, n, "narrow text");
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      });
    }
    for (auto& thread : threads) thread.join();
    engine.Log(LOGLEVEL_INFO, L"%s", L"console demo done");
  }  // the engine delivers what was queued, then stops its writer
  return 0;
}
