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
}

void CLogEngine::CloseUdpTarget() {
  std::lock_guard lock(m_mtxUdp);
  m_pSocket.reset();
}

void CLogEngine::SendDatagram(const std::string& strNarrow) {
  std::lock_guard lock(m_mtxUdp);
  if (m_pSocket) m_pSocket->Send(strNarrow.data(), strNarrow.size());
}
