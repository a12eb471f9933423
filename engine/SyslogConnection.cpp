#include "engine/SyslogConnection.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "platform/KeepLoaded.h"

namespace {

// Sends go out in pieces of at least this much while the writer serves records; the rest at the
// end of each drain.
constexpr std::size_t kSendEarlyBytes = 64 * 1024;
// How soon the writer looks again at a connection that is under way or a send buffer that was
// full.
constexpr std::chrono::milliseconds kPollAgain{10};
// An empty backlog keeps storage up to this, which a steady flow to a collector that keeps up
// fills between two sends; what a burst or an absent collector made it grow to goes back.
constexpr std::size_t kBacklogKeepBytes = 4 * kSendEarlyBytes;

// Replaces the storage of str by a fresh one of nKeep bytes when it grew past that.
void GiveBackStorage(std::string& str, std::size_t nKeep) {
  if (str.capacity() <= nKeep) return;
  std::string strFresh;
  strFresh.reserve(nKeep);
  str.swap(strFresh);
}

}  // namespace

struct CSyslogConnection::Resolution {
  std::mutex mutex;
  bool bDone = false;
  bool bResolved = false;
  platform::NetAddress address;
};

CSyslogConnection::CSyslogConnection(SyslogTarget target, SyslogHeader header,
                                     std::size_t nMaxMessageBytes)
    : m_target(std::move(target)),
      m_header(std::move(header)),
      m_nMaxMessageBytes(m_target.transport == SyslogTarget::Transport::Udp
                             ? std::min(nMaxMessageBytes, SYSLOG_DATAGRAM_BYTES)
                             : nMaxMessageBytes) {
  m_strMessage.reserve(SYSLOG_MESSAGE_BYTES);
  if (platform::ResolveNumeric(m_target.strHost, m_target.nPort, m_address)) {
    m_bAddressReady = true;
  }
}

CSyslogConnection::~CSyslogConnection() {
  if (!m_resolver.joinable()) return;
  bool bDone = false;
  {
    std::lock_guard lock(m_pResolution->mutex);
    bDone = m_pResolution->bDone;
  }
  if (bDone) {
    m_resolver.join();  // it has only to return
    return;
  }
  // The resolver may take its whole time-out (seconds, or more with a name server that never
  // answers), which neither closing the output nor destroying the engine waits for. The thread
  // runs this library's code to its end, also after a host has unloaded the library.
  platform::KeepThisLibraryLoaded();
  m_resolver.detach();
}

bool CSyslogConnection::AddressReady() {
  if (m_bAddressReady) return true;
  const auto now = Clock::now();
  if (m_pResolution) {
    bool bResolved = false;
    {
      std::lock_guard lock(m_pResolution->mutex);
      if (!m_pResolution->bDone) return false;
      bResolved = m_pResolution->bResolved;
      if (bResolved) m_address = m_pResolution->address;
    }
    m_resolver.join();
    m_pResolution.reset();
    if (bResolved) {
      m_bAddressReady = true;
      return true;
    }
    Disconnect(now);  // schedules the next attempt
    return false;
  }
  if (now < m_nextAttempt) return false;
  // A name: resolved on a thread of its own, which only this object joins.
  auto pResolution = std::make_shared<Resolution>();
  try {
    m_resolver = std::thread([pResolution, strHost = m_target.strHost, nPort = m_target.nPort,
                              bStream = m_target.transport == SyslogTarget::Transport::Tcp] {
      platform::NetAddress address;
      const bool bResolved = platform::ResolveHost(strHost, nPort, bStream, address);
      std::lock_guard lock(pResolution->mutex);
      pResolution->address = address;
      pResolution->bResolved = bResolved;
      pResolution->bDone = true;
    });
  } catch (const std::system_error&) {
    Disconnect(now);
    return false;
  }
  m_pResolution = std::move(pResolution);
  return false;
}

void CSyslogConnection::Send(UINT nLevel, const timespec& ts, std::wstring_view strText) {
  m_strMessage.clear();
  AppendSyslogMessage(m_strMessage, m_header, nLevel, ts, strText, m_nMaxMessageBytes);

  if (m_target.transport == SyslogTarget::Transport::Udp) {
    if (m_state != State::Connected && AddressReady() &&
        m_socket.Connect(m_address, false) == platform::NetSocket::Progress::Connected) {
      m_state = State::Connected;
    }
    // A datagram that cannot go now is lost, as UDP loses it anyway.
    if (m_state != State::Connected ||
        m_socket.Send(m_strMessage.data(), m_strMessage.size()) !=
            static_cast<long>(m_strMessage.size())) {
      m_nDropped.fetch_add(1, std::memory_order_relaxed);
    }
    GiveBackStorage(m_strMessage, SYSLOG_MESSAGE_BYTES);
    return;
  }

  // RFC 6587 octet counting: the message's length in decimal, a blank, the message.
  char szLength[24];
  const auto [pEnd, ec] = std::to_chars(szLength, szLength + sizeof szLength, m_strMessage.size());
  const std::size_t nFrame = static_cast<std::size_t>(pEnd - szLength) + 1 + m_strMessage.size();
  if (BacklogBytes() + nFrame > SYSLOG_BACKLOG_BYTES) {
    m_nDropped.fetch_add(1, std::memory_order_relaxed);
    GiveBackStorage(m_strMessage, SYSLOG_MESSAGE_BYTES);
    return;
  }
  // What went out is removed from the front only now and then, so that the backlog's storage
  // is not made again for every frame.
  if (m_nBacklogHead > 0 && m_nBacklogHead >= m_strBacklog.size() / 2) {
    m_strBacklog.erase(0, m_nBacklogHead);
    m_nBacklogHead = 0;
  }
  m_strBacklog.append(szLength, pEnd);
  m_strBacklog += ' ';
  m_strBacklog += m_strMessage;
  m_nBacklogTotal += nFrame;
  GiveBackStorage(m_strMessage, SYSLOG_MESSAGE_BYTES);
  if (m_state == State::Connected && BacklogBytes() - m_nSentInHead >= kSendEarlyBytes) {
    SendBacklog();
  }
}

std::chrono::milliseconds CSyslogConnection::Pump(Clock::time_point now) {
  if (m_target.transport == SyslogTarget::Transport::Udp) {
    // Only a name still being resolved asks to be looked at again.
    if (!AddressReady() && m_pResolution) return kPollAgain;
    return std::chrono::milliseconds::zero();
  }
  if (BacklogBytes() == 0 && m_state != State::Connected) return std::chrono::milliseconds::zero();
  if (!AddressReady()) {
    if (m_pResolution) return kPollAgain;
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(m_nextAttempt - now),
                    std::chrono::milliseconds(1));
  }
  if (m_state == State::Idle) {
    if (now < m_nextAttempt) {
      return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(m_nextAttempt - now),
                      std::chrono::milliseconds(1));
    }
    switch (m_socket.Connect(m_address, true)) {
      case platform::NetSocket::Progress::Connected: m_state = State::Connected; break;
      case platform::NetSocket::Progress::Pending: m_state = State::Connecting; break;
      case platform::NetSocket::Progress::Failed: Disconnect(now); return m_nRetryDelay;
    }
  }
  if (m_state == State::Connecting) {
    switch (m_socket.CheckConnect()) {
      case platform::NetSocket::Progress::Connected: m_state = State::Connected; break;
      case platform::NetSocket::Progress::Pending: return kPollAgain;
      case platform::NetSocket::Progress::Failed: Disconnect(now); return m_nRetryDelay;
    }
  }
  SendBacklog();
  if (m_state != State::Connected) {
    return BacklogBytes() ? m_nRetryDelay : std::chrono::milliseconds::zero();
  }
  m_nRetryDelay = SYSLOG_RETRY_FIRST;
  return BacklogBytes() ? kPollAgain : std::chrono::milliseconds::zero();
}

std::uint32_t CSyslogConnection::SentUpTo(std::uint32_t nTag, std::uint32_t nPrevious) {
  // Frames leave the backlog in order, and only once sent whole.
  const std::uint64_t nSent = m_nBacklogTotal - BacklogBytes();
  std::uint32_t nResult = nPrevious;
  for (; m_nMarks > 0 && m_marks[m_nFirstMark].nEnd <= nSent; --m_nMarks) {
    nResult = m_marks[m_nFirstMark].nTag;
    m_nFirstMark = (m_nFirstMark + 1) % m_marks.size();
  }
  if (BacklogBytes() == 0) {
    m_nMarks = 0;
    return nTag;
  }
  FlushMark& last = m_marks[(m_nFirstMark + m_nMarks + m_marks.size() - 1) % m_marks.size()];
  if (m_nMarks > 0 && (last.nEnd == m_nBacklogTotal || m_nMarks == m_marks.size())) {
    last = {nTag, m_nBacklogTotal};
  } else {
    m_marks[(m_nFirstMark + m_nMarks) % m_marks.size()] = {nTag, m_nBacklogTotal};
    ++m_nMarks;
  }
  return nResult;
}

void CSyslogConnection::SendBacklog() {
  // A collector that went away has closed its side, and the system would still take what is sent
  // into the dead connection: it waits for the next connection instead. (A collector that goes
  // away after this look loses what was sent meanwhile: plain TCP cannot tell.)
  if (m_socket.PeerClosed()) {
    Disconnect(Clock::now());
    return;
  }
  while (BacklogBytes() > m_nSentInHead) {
    const long nSent = m_socket.Send(m_strBacklog.data() + m_nBacklogHead + m_nSentInHead,
                                     BacklogBytes() - m_nSentInHead);
    if (nSent < 0) {
      Disconnect(Clock::now());
      return;
    }
    if (nSent == 0) return;  // the system's buffer is full: later
    m_nSentInHead += static_cast<std::size_t>(nSent);
    DropFramesSent();
  }
}

void CSyslogConnection::DropFramesSent() {
  while (m_nSentInHead > 0) {
    const char* pFrame = m_strBacklog.data() + m_nBacklogHead;
    std::size_t nLength = 0;
    const auto [pSpace, ec] = std::from_chars(pFrame, pFrame + BacklogBytes(), nLength);
    const std::size_t nFrame = static_cast<std::size_t>(pSpace - pFrame) + 1 + nLength;
    if (m_nSentInHead < nFrame) return;
    m_nBacklogHead += nFrame;
    m_nSentInHead -= nFrame;
  }
  if (BacklogBytes() == 0) {
    m_strBacklog.clear();
    m_nBacklogHead = 0;
    GiveBackStorage(m_strBacklog, kBacklogKeepBytes);
  }
}

void CSyslogConnection::Disconnect(Clock::time_point now) {
  m_socket.Close();
  m_state = State::Idle;
  // The frame that was under way goes again whole: the collector drops a frame cut short.
  m_nSentInHead = 0;
  m_nextAttempt = now + m_nRetryDelay;
  m_nRetryDelay = std::min(m_nRetryDelay * 2, SYSLOG_RETRY_LONGEST);
}

void CSyslogConnection::Drain(std::chrono::milliseconds nLimit) {
  const auto deadline = Clock::now() + nLimit;
  for (;;) {
    const auto now = Clock::now();
    const std::chrono::milliseconds nWait = Pump(now);
    if (BacklogBytes() == 0 || nWait == std::chrono::milliseconds::zero() || now >= deadline) {
      return;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(nWait, deadline - now));
  }
}
