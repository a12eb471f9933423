// The syslog output's connection and backlog: RFC 5424 messages to a collector, one datagram each
// over UDP, octet-counted frames over TCP. It is driven by the engine's writer and never blocks
// it: a collector that is down, slow or unreachable costs the writer a failed system call.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "engine/SyslogMessage.h"
#include "engine/SyslogTarget.h"
#include "platform/NetSocket.h"

// The bytes of frames that wait for a TCP collector, at the most; a message that does not fit is
// dropped and counted.
inline constexpr std::size_t SYSLOG_BACKLOG_BYTES = 4 * 1024 * 1024;
// The largest message by default, header included (over TCP without its octet count): longer
// texts are cut. A default rsyslog takes 8096 bytes whole and cuts the rest off, over TCP into a
// message of its own; syslog-ng takes 64 KiB.
inline constexpr std::size_t SYSLOG_MESSAGE_BYTES = 8096;
// The range an output's largest message may be set to: RFC 5424 asks every receiver to take 480
// bytes; a frame must fit the backlog several times over.
inline constexpr std::size_t SYSLOG_MESSAGE_BYTES_MIN = 480;
inline constexpr std::size_t SYSLOG_MESSAGE_BYTES_MAX = 1024 * 1024;
// No datagram over IPv4 carries more: a larger largest message is cut to this over UDP.
inline constexpr std::size_t SYSLOG_DATAGRAM_BYTES = 65507;
// Reconnects start after this and double up to the longest.
inline constexpr std::chrono::milliseconds SYSLOG_RETRY_FIRST{100};
inline constexpr std::chrono::milliseconds SYSLOG_RETRY_LONGEST{5000};

class CSyslogConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts resolving the target's host: a numeric address at once, a name on a thread of its
  // own, so that a slow resolver keeps nobody waiting. Messages are cut to nMaxMessageBytes
  // (SYSLOG_MESSAGE_BYTES_MIN to SYSLOG_MESSAGE_BYTES_MAX), over UDP at most
  // SYSLOG_DATAGRAM_BYTES.
  CSyslogConnection(SyslogTarget target, SyslogHeader header, std::size_t nMaxMessageBytes);
  // Never waits for a name's resolution still under way: its thread is left to end alone.
  ~CSyslogConnection();
  CSyslogConnection(const CSyslogConnection&) = delete;
  CSyslogConnection& operator=(const CSyslogConnection&) = delete;

  // On the writer: one record's message, sent at once when the connection allows it, else kept
  // in the backlog (TCP) or dropped (UDP, and TCP beyond the backlog's bound).
  void Send(UINT nLevel, const timespec& ts, std::wstring_view strText);
  // On the writer: connects, reconnects and sends what the backlog holds, as far as it goes
  // without waiting. Returns how long the writer may sleep before it should call again; zero
  // when nothing waits.
  std::chrono::milliseconds Pump(Clock::time_point now);
  // Gives the backlog up to nLimit to go out, polling; for the end of the output's life.
  void Drain(std::chrono::milliseconds nLimit);

  // For the engine's flush, on the writer: nTag stands for every message taken so far. Returns the
  // newest tag given whose messages have all been sent (handed to the system) or dropped;
  // nPrevious when none has yet.
  std::uint32_t SentUpTo(std::uint32_t nTag, std::uint32_t nPrevious);

  std::size_t BacklogBytes() const { return m_strBacklog.size() - m_nBacklogHead; }
  // The storage that the message being made and the backlog hold, in bytes.
  std::size_t StorageBytes() const { return m_strMessage.capacity() + m_strBacklog.capacity(); }
  std::uint64_t DroppedCount() const { return m_nDropped.load(std::memory_order_relaxed); }

 private:
  struct Resolution;
  bool AddressReady();
  void Disconnect(Clock::time_point now);
  void SendBacklog();
  void DropFramesSent();

  const SyslogTarget m_target;
  const SyslogHeader m_header;
  const std::size_t m_nMaxMessageBytes;
  // Shared with the resolving thread, which holds everything it touches: a resolver that never
  // answers keeps the thread, not this object, until its time-out.
  std::shared_ptr<Resolution> m_pResolution;
  std::thread m_resolver;
  platform::NetAddress m_address;
  bool m_bAddressReady = false;

  platform::NetSocket m_socket;
  enum class State { Idle, Connecting, Connected } m_state = State::Idle;
  Clock::time_point m_nextAttempt{};
  std::chrono::milliseconds m_nRetryDelay = SYSLOG_RETRY_FIRST;

  // The message being made; keeps the storage of a default message, gives back a larger one.
  std::string m_strMessage;
  // Frames from m_nBacklogHead on; the first m_nSentInHead bytes of them went out on the current
  // connection. A frame broken off by a lost connection goes again whole on the next. Storage
  // beyond what a steady flow needs is given back once the backlog is empty.
  std::string m_strBacklog;
  std::size_t m_nBacklogHead = 0;
  std::size_t m_nSentInHead = 0;
  std::atomic<std::uint64_t> m_nDropped{0};
  // The bytes of frames ever put in the backlog, and the tags that SentUpTo was given while
  // frames waited, each with the count at that time, oldest first. When the ring is full the
  // newest mark moves on: a tag's messages are then taken for sent only with later ones.
  struct FlushMark {
    std::uint32_t nTag;
    std::uint64_t nEnd;
  };
  std::uint64_t m_nBacklogTotal = 0;
  std::array<FlushMark, 32> m_marks{};
  std::size_t m_nFirstMark = 0;
  std::size_t m_nMarks = 0;
};
