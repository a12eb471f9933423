/*
 * Turns a host and port into a socket address, then drives one non-blocking descriptor towards it.
 * Connect may answer Pending, after which CheckConnect is repeated until it gives Connected or
 * Failed; Send and PeerClosed then report the socket's state without waiting. A failed connect
 * closes the descriptor, while a failed Send or a closed peer leaves it open until Close, the next
 * Connect or destruction.
 */
#include "platform/NetSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

bool Resolve(const std::string& strHost, int nPort, int nFlags, int nSockType,
             NetAddress& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = nSockType;
  hints.ai_flags = nFlags | AI_NUMERICSERV;
  const std::string strPort = std::to_string(nPort);
  addrinfo* pList = nullptr;
  if (getaddrinfo(strHost.c_str(), strPort.c_str(), &hints, &pList) != 0 || pList == nullptr) {
    return false;
  }
  const bool bFits = pList->ai_addrlen <= sizeof address.storage;
  if (bFits) {
    std::memcpy(&address.storage, pList->ai_addr, pList->ai_addrlen);
    address.nLength = pList->ai_addrlen;
  }
  freeaddrinfo(pList);
  return bFits;
}

}  // namespace

bool ResolveNumeric(const std::string& strHost, int nPort, NetAddress& address) {
  return Resolve(strHost, nPort, AI_NUMERICHOST, 0, address);
}

bool ResolveHost(const std::string& strHost, int nPort, bool bStream, NetAddress& address) {
  return Resolve(strHost, nPort, 0, bStream ? SOCK_STREAM : SOCK_DGRAM, address);
}

NetSocket::Progress NetSocket::Connect(const NetAddress& address, bool bStream) {
  Close();
  m_fd = ::socket(address.storage.ss_family,
                  (bStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return Progress::Failed;
  if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address.storage), address.nLength) == 0) {
    return Progress::Connected;
  }
  if (errno == EINPROGRESS) return Progress::Pending;
  Close();
  return Progress::Failed;
}

NetSocket::Progress NetSocket::CheckConnect() {
  if (m_fd < 0) return Progress::Failed;
  pollfd entry{m_fd, POLLOUT, 0};
  // Writability says that the attempt has ended, not that it succeeded: a refused connection also
  // polls ready, and only SO_ERROR tells it apart.
  const int nReady = ::poll(&entry, 1, 0);
  if (nReady == 0) return Progress::Pending;
  int nError = 0;
  socklen_t nLength = sizeof nError;
  if (nReady < 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0 ||
      nError != 0) {
    Close();
    return Progress::Failed;
  }
  return Progress::Connected;
}

long NetSocket::Send(const char* pData, std::size_t nSize) {
  if (m_fd < 0) return -1;
  // MSG_NOSIGNAL makes a broken connection return EPIPE, hence -1, instead of raising SIGPIPE,
  // which by default ends the process.
  const ssize_t nSent = ::send(m_fd, pData, nSize, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (nSent >= 0) return static_cast<long>(nSent);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ENOBUFS) return 0;
  return -1;
}

bool NetSocket::PeerClosed() {
  if (m_fd < 0) return true;
  char buffer[512];
  for (;;) {
    // End of stream shows only after the unread data before it: with 1200 bytes queued, the reads
    // give 512, 512 and 176, then 0 if the peer closed or EAGAIN if not.
    const ssize_t nRead = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (nRead > 0) continue;  // a collector has nothing to say: drop it
    if (nRead == 0) return true;
    return !(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
}

void NetSocket::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

}  // namespace platform
