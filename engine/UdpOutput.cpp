// The datagram output: every record's narrow form as one UDP datagram to a fixed destination.
#include "engine/LogEngine.h"
#include "platform/Text.h"

void CLogEngine::OpenUdpTarget(const CString& strHost, int nPort) {
  std::lock_guard lock(m_mtxUdp);
  m_strHost = strHost;
  m_nPort = nPort;
  CloseUdpTarget();
  // Failures leave the socket in place: every send then fails without notice.
  m_pSocket = std::make_unique<platform::UdpSocket>();
  if (m_pSocket->Create()) m_pSocket->Connect(platform::ToUtf8(m_strHost), m_nPort);
  m_bUdpOn.store(true, std::memory_order_release);
}

void CLogEngine::CloseUdpTarget() {
  std::lock_guard lock(m_mtxUdp);
  m_pSocket.reset();
  m_bUdpOn.store(false, std::memory_order_release);
}

void CLogEngine::SendDatagram(const LogRecord& record, std::string& strNarrow) {
  if (!m_bUdpOn.load(std::memory_order_acquire)) return;
  MakeNarrowForm(strNarrow, record.m_strLogMsg);
  {
    std::lock_guard lock(m_mtxUdp);
    if (m_pSocket) m_pSocket->Send(strNarrow.data(), strNarrow.size());
  }
  // No datagram is larger than this; the storage of a longer text is not kept for the next one.
  constexpr std::size_t kLargestDatagram = 65535;
  if (strNarrow.capacity() > kLargestDatagram) std::string().swap(strNarrow);
}
