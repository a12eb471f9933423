// A connected IPv4 datagram socket whose sends block: the destination is fixed once, and each send
// is one datagram to it.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket() { Close(); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Creates the socket, bound to any local address and a port the system picks.
  bool Create();
  // Fixes the destination: a dotted IPv4 address or a host name, and a port.
  bool Connect(const std::string& strHost, int nPort);
  // One datagram; false when it was not sent (no socket, no destination, refused, too large).
  bool Send(const char* pData, std::size_t nSize);
  void Close();

 private:
  int m_fd = -1;
};

}  // namespace platform
