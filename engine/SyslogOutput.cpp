// The syslog output: every record as one RFC 5424 message to a collector (see SyslogConnection).
#include <unistd.h>

#include "engine/LogEngine.h"
#include "platform/Text.h"

namespace {

std::string HostName() {
  // A byte is held back from gethostname and the buffer starts zeroed, so even a name that fills
  // it stays terminated. On failure the empty result becomes "-" in the header.
  char szName[256] = {};
  if (gethostname(szName, sizeof szName - 1) != 0) return {};
  return szName;
}

}  // namespace

bool CLogEngine::OpenSyslogTarget(const CString& strTarget, int nFacility,
                                  const CString& strAppName, std::size_t nMaxMessageBytes) {
  std::optional<SyslogTarget> target = ParseSyslogTarget(platform::ToUtf8(strTarget));
  // Facility 23 is the last code, local7. A refused call returns before the lock, so the output in
  // use carries on unchanged.
  if (!target || nFacility < 0 || nFacility > 23 || nMaxMessageBytes < SYSLOG_MESSAGE_BYTES_MIN ||
      nMaxMessageBytes > SYSLOG_MESSAGE_BYTES_MAX) {
    return false;
  }
  auto pConnection = std::make_unique<CSyslogConnection>(
      std::move(*target),
      MakeSyslogHeader(nFacility, HostName(), platform::ToUtf8(strAppName),
                       static_cast<long>(getpid())),
      nMaxMessageBytes);
  {
    // The connection is built before the lock is taken, so the writer waits for no more than the
    // swap, which leaves the replaced connection, if there was one, in pConnection.
    std::lock_guard lock(m_mtxSyslog);
    pConnection.swap(m_pSyslog);
    m_bSyslogOn.store(true, std::memory_order_release);
  }
  // The output replaced gets its backlog out without holding up the writer.
  if (pConnection) pConnection->Drain(SYSLOG_CLOSE_WAIT);
  return true;
}

void CLogEngine::CloseSyslogTarget() {
  // Declared outside the locked block so that draining and destruction happen after the lock is
  // released.
  std::unique_ptr<CSyslogConnection> pConnection;
  {
    std::lock_guard lock(m_mtxSyslog);
    m_bSyslogOn.store(false, std::memory_order_release);
    pConnection.swap(m_pSyslog);
  }
  if (pConnection) pConnection->Drain(SYSLOG_CLOSE_WAIT);
}

std::uint64_t CLogEngine::GetSyslogDroppedCount() {
  std::lock_guard lock(m_mtxSyslog);
  // The count belongs to the current connection: it starts again from zero when the target is
  // replaced.
  return m_pSyslog ? m_pSyslog->DroppedCount() : 0;
}

void CLogEngine::SendToSyslog(const LogRecord& record, const timespec& ts) {
  if (!m_bSyslogOn.load(std::memory_order_acquire)) return;
  std::lock_guard lock(m_mtxSyslog);
  // Tested again under the lock, because the target may be closed after the flag was read.
  if (m_pSyslog) m_pSyslog->Send(record.m_nLevel, ts, record.m_strLogMsg);
}

std::chrono::milliseconds CLogEngine::PumpSyslog() {
  if (!m_bSyslogOn.load(std::memory_order_acquire)) return std::chrono::milliseconds::zero();
  std::lock_guard lock(m_mtxSyslog);
  return m_pSyslog ? m_pSyslog->Pump(CSyslogConnection::Clock::now())
                   : std::chrono::milliseconds::zero();
}
