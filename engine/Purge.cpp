// Removal of old log files on a thread of its own, oldest first.
#include <cwchar>

#include "engine/LogEngine.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/WideFormat.h"

bool FindOldestFile(const wchar_t* szPattern, wchar_t* szOut, int nCapacity) {
  if (!szPattern || !szOut || nCapacity <= 0) return false;
  CString strOldestFile;
  timespec fileTimeOldest{};
  bool bFound = false;
  platform::ForEachMatch(szPattern, [&](const CString& strPath, const timespec& fileTimeCurrent) {
    const bool bOlder = fileTimeCurrent.tv_sec < fileTimeOldest.tv_sec ||
                        (fileTimeCurrent.tv_sec == fileTimeOldest.tv_sec &&
                         fileTimeCurrent.tv_nsec < fileTimeOldest.tv_nsec);
    if (!bFound || bOlder) {
      strOldestFile = strPath;
      fileTimeOldest = fileTimeCurrent;
      bFound = true;
    }
  });
  if (!bFound || strOldestFile.size() >= static_cast<std::size_t>(nCapacity)) return false;
  std::wmemcpy(szOut, strOldestFile.c_str(), strOldestFile.size() + 1);
  return true;
}

void CLogEngine::StartPurge(int nCount, const wchar_t* szPrefix, const wchar_t* szDir) {
  std::lock_guard lock(m_mtxPurge);
  if (m_pPurgeThread || !m_bRunning.load(std::memory_order_acquire)) return;
  m_pEndedPurge.reset();  // the thread of the last purge has ended; join it

  auto* pRequest = new PurgeRequest{this, nCount, std::nullopt, std::nullopt};
  if (szPrefix) pRequest->strPrefix = szPrefix;
  if (szDir) pRequest->strDir = szDir;
  m_pPurgeThread = platform::WorkerThread::Start([pRequest] { ThreadPurgeLogs(pRequest); });
  if (!m_pPurgeThread) delete pRequest;
}

unsigned CLogEngine::ThreadPurgeLogs(PurgeRequest* pRequest) {
  const std::unique_ptr<PurgeRequest> pOwned(pRequest);
  CLogEngine* pEngine = pRequest->pEngine;
  const auto isRunning = [pEngine] { return pEngine->m_bRunning.load(std::memory_order_acquire); };

  CString strDir;
  bool bHaveDir = isRunning();
  if (bHaveDir && pRequest->strDir) {
    // An empty directory text means the current directory.
    strDir = pRequest->strDir->empty() ? CString(L"./") : *pRequest->strDir;
  } else if (bHaveDir) {
    wchar_t szDefault[MAX_PATH];
    bHaveDir = GetDefaultLogDir(szDefault, MAX_PATH);
    if (bHaveDir) strDir = szDefault;
  }

  if (bHaveDir) {
    if (strDir.back() != L'/') strDir += L'/';
    const CString strPattern =
        strDir + (pRequest->strPrefix ? platform::Format(L"%s_*.log", pRequest->strPrefix->c_str())
                                      : CString(L"*_*.log"));
    int nCount = pRequest->nCount;
    wchar_t szOldest[MAX_PATH];
    while (isRunning() && FindOldestFile(strPattern.c_str(), szOldest, MAX_PATH)) {
      // A symbolic link goes as a link, like a file; what it points to is never touched.
      const bool bDeleted = platform::DeleteUnheldFileOrLink(szOldest);
      // Without a limit, an entry that cannot go would be found first again forever.
      if (nCount <= 0 ? !bDeleted : --nCount == 0) break;
    }
  }

  // The last touch of the engine: the running slot is emptied under the lock, so that once the
  // purge has ended a new one can start, and destruction knows which thread to join.
  std::lock_guard lock(pEngine->m_mtxPurge);
  pEngine->m_pEndedPurge = std::move(pEngine->m_pPurgeThread);
  return 0;
}

void CLogEngine::StopPurge() {
  std::unique_ptr<platform::WorkerThread> pRunning, pEnded;
  {
    std::lock_guard lock(m_mtxPurge);
    pRunning = std::move(m_pPurgeThread);
    pEnded = std::move(m_pEndedPurge);
  }
  // A running purge stops at its next check of m_bRunning, which destruction has cleared.
  if (pRunning) pRunning->Join();
  pEnded.reset();
  std::lock_guard lock(m_mtxPurge);
  m_pEndedPurge.reset();  // a purge that ended meanwhile parked itself here
}
