// A real UDP socket on 127.0.0.1 with a port the system picks, for receiving datagrams in tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

class UdpReceiver {
 public:
  UdpReceiver() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t nLen = sizeof addr;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &nLen);
    m_nPort = ntohs(addr.sin_port);
    timeval timeout{10, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~UdpReceiver() { ::close(m_fd); }
  UdpReceiver(const UdpReceiver&) = delete;
  UdpReceiver& operator=(const UdpReceiver&) = delete;

  int Port() const { return m_nPort; }

  // The next datagram whole, or nothing after ten seconds.
  std::optional<std::string> Receive() {
    std::string strBuf(70000, '\0');
    const ssize_t n = ::recv(m_fd, strBuf.data(), strBuf.size(), 0);
    if (n < 0) return std::nullopt;
    strBuf.resize(static_cast<std::size_t>(n));
    return strBuf;
  }

 private:
  int m_fd = -1;
  int m_nPort = 0;
};
