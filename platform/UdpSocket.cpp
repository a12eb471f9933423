/*
 * Wraps one IPv4 UDP descriptor, where an m_fd of -1 means no socket. Send passes no address, so
 * Create and then Connect must succeed before it.
 */
#include "platform/UdpSocket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace platform {

bool UdpSocket::Create() {
  Close();
  m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool UdpSocket::Connect(const std::string& strHost, int nPort) {
  if (m_fd < 0 || nPort < 0 || nPort > 65535) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* pResult = nullptr;
  if (::getaddrinfo(strHost.c_str(), nullptr, &hints, &pResult) != 0 || !pResult) return false;
  sockaddr_in remote{};
  // Copied out before the list is freed; the port is set afterwards because the lookup was given
  // no service.
  std::memcpy(&remote, pResult->ai_addr, sizeof remote);
  ::freeaddrinfo(pResult);
  remote.sin_port = htons(static_cast<uint16_t>(nPort));
  return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
}

bool UdpSocket::Send(const char* pData, std::size_t nSize) {
  if (m_fd < 0) return false;
  return ::send(m_fd, pData, nSize, MSG_NOSIGNAL) == static_cast<ssize_t>(nSize);
}

void UdpSocket::Close() {
  if (m_fd < 0) return;
  ::close(m_fd);
  // Lets Close run twice, as when the destructor follows it, without closing a descriptor number
  // that was reused since.
  m_fd = -1;
}

}  // namespace platform
