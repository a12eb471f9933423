// A client socket that never blocks its thread: a datagram socket or a stream connection to one
// address, with the connection's progress and the peer's close observable without waiting.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <string>

namespace platform {

// A resolved address of either family.
struct NetAddress {
  sockaddr_storage storage{};
  socklen_t nLength = 0;
};

// The address of a numeric host (dotted IPv4 or IPv6 text) at once; false for a name.
bool ResolveNumeric(const std::string& strHost, int nPort, NetAddress& address);
// The first address of any host, numeric or a name; a name may keep the caller for the
// resolver's time-out.
bool ResolveHost(const std::string& strHost, int nPort, bool bStream, NetAddress& address);

class NetSocket {
 public:
  enum class Progress { Connected, Pending, Failed };

  NetSocket() = default;
  ~NetSocket() { Close(); }
  NetSocket(const NetSocket&) = delete;
  NetSocket& operator=(const NetSocket&) = delete;

  // Opens a non-blocking socket and starts connecting it to address: for a datagram socket this
  // only fixes the destination, for a stream it may still be under way.
  Progress Connect(const NetAddress& address, bool bStream);
  // For a stream whose connect was pending: where it stands now.
  Progress CheckConnect();
  // Bytes taken by the system (0 when it can take none now), or -1 when the socket failed. A
  // datagram is taken whole or not at all.
  long Send(const char* pData, std::size_t nSize);
  // For a connected stream: true once the peer has closed its side or the connection broke; data
  // the peer sent meanwhile is read and discarded.
  bool PeerClosed();
  bool IsOpen() const { return m_fd >= 0; }
  void Close();

 private:
  int m_fd = -1;
};

}  // namespace platform
