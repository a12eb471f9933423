// The log engine: accepts leveled messages from any thread, stamps and queues them in records of a
// pool filled at construction, and serves them in order on one writer thread to the outputs that
// are switched on. This is the one header an owner of an engine includes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/LineEnds.h"
#include "engine/LogLevel.h"
#include "engine/LogRecord.h"
#include "engine/RecordStore.h"
#include "engine/SyslogConnection.h"
#include "platform/AutoResetEvent.h"
#include "platform/BoundedRing.h"
#include "platform/CacheLine.h"
#include "platform/DurableFile.h"
#include "platform/FmtBridge.h"
#include "platform/IndexStack.h"
#include "platform/PrintfCheck.h"
#include "platform/Types.h"
#include "platform/UdpSocket.h"
#include "platform/Utf8Message.h"
#include "platform/WindowMessage.h"
#include "platform/WorkerThread.h"

// Records in existence at which on-demand creation stops.
inline constexpr UINT LOG_RECORD_LIMIT = 5000;
// Bytes of the writer thread's line buffer.
inline constexpr std::size_t LOG_LINE_BUF_SIZE = 655350;
// A group of file lines goes to the disk as soon as the writer, after adding a record's line, finds
// that the group's first line has waited this long, or would have by the next record's line should
// the other outputs (callback, window, datagram, syslog) take as long again as they took since the
// line before; even while the queue still holds records; at the latest also when the line buffer
// is full or the queue empty. So a line waits for the disk at most this long plus the time by which
// the other outputs' work between two lines outgrows their work between the two lines before (and
// the write itself): behind a callback that always takes 300 ms each line is written at once, but
// one that takes 300 ms after fast ones holds the group that long, as the writer is inside it.
inline constexpr std::chrono::milliseconds LOG_FILE_GROUP_TIME{10};
// Failed writes of the log file are told on standard error at most this often.
inline constexpr std::chrono::seconds LOG_FILE_NOTICE_INTERVAL{60};
// A record whose text storage grew past this many characters gives it back when it is recycled,
// so that a burst of long messages does not keep its memory for the rest of the process.
inline constexpr std::size_t LOG_RECORD_KEEP_CHARS = 2048;
// The room such a record gets instead.
inline constexpr std::size_t LOG_RECORD_FRESH_CHARS = 128;
// How long closing the syslog output (and destruction) waits for a TCP backlog to go out.
inline constexpr std::chrono::milliseconds SYSLOG_CLOSE_WAIT{2000};
// How long destruction waits for the writer thread before it tells the user, in milliseconds.
inline constexpr int LOG_WRITER_STOP_TIMEOUT = 10000;
// How long a fatal signal's handler waits, in all, for the writers of the engines that asked for
// a crash flush before it lets the process die.
inline constexpr std::chrono::milliseconds LOG_CRASH_FLUSH_TIMEOUT{2000};
// The most engines that can have crash flush on at once, in the whole process.
inline constexpr std::size_t LOG_CRASH_FLUSH_ENGINES = 32;

// The narrow form of a message: its UTF-8 bytes followed by zero bytes, max(2 x n, UTF-8 bytes)
// + 10 bytes in all for a text of n wide units. A datagram carries all of it.
void MakeNarrowForm(std::string& strOut, std::wstring_view strText);

// The host executable's directory followed by "./Log/", into szDir, wherever that directory can be
// used (see engine/DefaultLogDir.h); otherwise, as for an application installed under /usr or
// /opt and run by a normal user, "$XDG_STATE_HOME/QuorinLog/<executable's file name>/Log/"
// ("~/.local/state" when the variable is unset or not absolute), created with its parents. False
// when the executable's path cannot be had ("Unable to get the module directory"), when it has 260
// characters or its directory does not fit ("The length of the module directory is too long"), or
// silently when neither directory can be used or the one chosen does not fit nCapacity.
bool GetDefaultLogDir(wchar_t* szDir, int nCapacity);

// Copies the full path of the entry with the oldest last-write time among those matching
// szPattern (a directory, then a name pattern with "*" and "?") into szOut. Equal times keep the
// entry listed first. False when nothing matches or the path with its terminator does not fit
// nCapacity.
bool FindOldestFile(const wchar_t* szPattern, wchar_t* szOut, int nCapacity);

class CLogEngine;

// What a purge thread is asked to do; the texts are the thread's own copies.
struct PurgeRequest {
  CLogEngine* pEngine;
  int nCount;                        // the most deletion attempts; 0 or less: no limit
  std::optional<CString> strPrefix;  // none: the log files of every prefix
  std::optional<CString> strDir;     // none: the default log directory
};

class CLogEngine {
 public:
  // Pre-allocates nPoolSize records (fewer when memory runs out). Starts no thread.
  explicit CLogEngine(UINT nPoolSize);
  // Accepts nothing more, lets the writer deliver what was queued, stops it and frees every
  // record. Nobody may call the engine once this has begun.
  ~CLogEngine();

  CLogEngine(const CLogEngine&) = delete;
  CLogEngine& operator=(const CLogEngine&) = delete;

  // Formats the message (Windows wide conventions: %s takes a wide text) and queues it when its
  // level shares a bit with m_nLevelMask. Never waits for an output: when no record is free the
  // message is dropped without notice. Any thread.
  void Log(UINT nLevel, const wchar_t* szFormat, ...);

  // UTF-8 forms of Log. This one follows C's printf conventions (%s takes a UTF-8 text, %ls a wide
  // one; see platform/NarrowFormat.h), and -Wformat checks its calls. Print takes {fmt}'s "{}"
  // placeholders and fails to compile when an argument does not suit its placeholder; a format
  // made at run time goes in fmt::runtime(). Either way the UTF-8 text becomes the wide text that
  // the wide form would have queued, each byte outside a well-formed sequence one U+FFFD, and so
  // each zero byte, which the wide text would otherwise end at. Either keeps its first whole
  // characters up to kMaxFormattedUnits bytes (platform/WideFormat.h). Nothing is formatted for a
  // level that the mask filters out.
  void Log(UINT nLevel, const char* szFormat, ...) QUORINLOG_PRINTF(3, 4);
  template <typename... Args>
  void Print(UINT nLevel, fmt::format_string<Args...> strFormat, Args&&... args) {
    const auto argStore = fmt::make_format_args(args...);
    const platform::FmtCall call{strFormat, argStore};
    LogUtf8(nLevel, &platform::WriteFmtCall, &call);
  }

  // Queues strText as it stands, as Log's "%s" would take it: up to its first zero unit and at
  // most platform::kMaxFormattedUnits units, its line ends made CR LF. With it goes where in the
  // caller's code the message was raised: szFile and szFunction in UTF-8 as the compiler gives
  // them (__FILE__, the function's signature; null or empty when not known, a byte outside a
  // well-formed sequence one U+FFFD) and nLine (0 or less when not known), copied here, so the
  // caller may free them once this returns. The record carries them apart from the text; the log
  // file's line shows them after the text (see engine/FileLine.h), the other outputs' texts do not.
  // Filtered by level as Log is; any thread.
  void LogWithSource(UINT nLevel, std::wstring_view strText, const char* szFile, int nLine,
                     const char* szFunction);

  // Callback output. Changing it waits for a delivery in progress to end.
  void SetCallback(LogCallback pfnCallback);
  void ClearCallback();

  // Window-message output: each record is sent synchronously as (nMsg, record address, 0) to hWnd
  // and handled on the window's thread. Changing the target waits for a delivery in progress to
  // end, except on the target window's own thread, which could not handle it while it waits:
  // there a delivery pending to that window is called off (the send returns 0 and the window
  // never sees the record), so that the thread may go on to destroy the engine.
  void SetWindowTarget(HWND hWnd, UINT nMsg);
  void ClearWindowTarget();

  // Datagram output: each record's narrow form as one UDP datagram to host (a dotted IPv4 address
  // or a name) and port. Failures are ignored: the output then sends nothing.
  void OpenUdpTarget(const CString& strHost, int nPort);
  void CloseUdpTarget();

  // Syslog output: each record as one RFC 5424 message to a collector, strTarget naming it as
  // "udp://host:port" (one datagram a record) or "tcp://host:port" (octet-counted frames), with
  // the facility (SYSLOG_FACILITY_USER when in doubt) and the application name given. A message
  // takes at most nMaxMessageBytes, header included (over UDP at most SYSLOG_DATAGRAM_BYTES): the
  // text is cut between characters to fit. The default is what a default rsyslog takes whole; a
  // collector configured for more (rsyslog's maxMessageSize) may be given its size. Served by the
  // writer before the file; a collector that is away never holds the writer: TCP keeps up to
  // SYSLOG_BACKLOG_BYTES of frames in order and reconnects with back-off. False, and nothing
  // changes, when the target is not of that form or nMaxMessageBytes is outside
  // SYSLOG_MESSAGE_BYTES_MIN to SYSLOG_MESSAGE_BYTES_MAX. Replaces an output already open.
  bool OpenSyslogTarget(const CString& strTarget, int nFacility, const CString& strAppName,
                        std::size_t nMaxMessageBytes = SYSLOG_MESSAGE_BYTES);
  // Gives a TCP backlog up to SYSLOG_CLOSE_WAIT to go out, then closes the output.
  void CloseSyslogTarget();
  // Messages the syslog output dropped since it was opened: beyond the backlog's bound, or
  // datagrams the system refused.
  std::uint64_t GetSyslogDroppedCount();

  // File output: opens "<prefix>_<yyyymmdd_hhmmss>.log" in szDir, or in the default log directory
  // when szDir is null, for appending with write-through, and holds it locked while it is open.
  // When another engine (in this process or another) holds that name, the file is
  // "<prefix>_<yyyymmdd_hhmmss>_<n>.log" with the smallest n from 2 that nobody holds, so that
  // engines started in the same second never share a file. False when a file is already open, the
  // prefix is null, the directory's parent is missing (the user is told) or the open fails. Each
  // failure but the first two is told on standard error, one line with the file's path and the
  // reason; only a default directory that fails for want of the executable's path has no path to
  // tell, and its message box says why.
  bool OpenLogFile(const wchar_t* szPrefix, const wchar_t* szDir);
  // Writes what is still pending for the file, then closes it.
  void CloseLogFile();
  // The full path of the file that is open, absolute and without "." components (a relative
  // directory is taken against the current directory of the open); empty while none is: before
  // OpenLogFile, after CloseLogFile or an open that failed. Any thread; never waits for a write of
  // the file.
  CString GetLogFilePath() const;

  // Starts the desktop's text editor on the current log file path; always true.
  bool OpenInEditor();

  // Deletes the oldest log files ("<prefix>_*.log", or "*_*.log" without a prefix) of szDir, or
  // of the default log directory, on a thread of its own: one fresh search before each deletion,
  // at most nCount attempts, each counted whether or not the file went. With nCount 0 or less it
  // goes on until nothing matches or an attempt fails. A file that an engine holds open is never
  // deleted. Does nothing while a purge runs or once the engine stops; the texts are copied.
  void StartPurge(int nCount, const wchar_t* szPrefix, const wchar_t* szDir);

  // Holding: every accepted message stays queued, served to no output, until ReleaseRecords. For
  // an owner that accepts messages before its outputs are open (a host prints during its start-up)
  // and must not lose them: the pool bounds what is held, and a message that finds no free record
  // is dropped and counted as ever. Call before any message can be logged.
  void HoldRecords();
  // Serves what was held, in the order accepted, to the outputs on at that moment; a held message
  // whose level the mask now filters out is left out, as if the mask had been set before it came.
  // Destruction releases what is still held.
  void ReleaseRecords();

  // Messages refused for want of a free record since construction; neither those that the level
  // filter left out nor those refused once destruction began. Any thread.
  std::uint64_t GetDroppedCount() const;

  // Waits until every message accepted before the call has been served to each output that is on:
  // given to the callback and the window, sent as a datagram, its file line written
  // (write-through: on the disk) and its syslog message sent, that is handed to the system's
  // socket (no syslog collector acknowledges a message) or dropped and counted; true then, false
  // when the time ran out first. Frames that wait in the syslog backlog for a TCP collector that
  // is away, or a connection still being made, are not sent yet: the flush waits for them, and
  // says false if its time runs out first (the other outputs are served all the same). A write
  // that fails is told on standard error as always and does not make it false. Any thread,
  // with these exceptions, which return false at once rather than wait for what cannot come:
  // on the writer thread (from the callback or a window delivery), on the window output's target
  // thread while that output is on (the writer would wait for it), once destruction began, and
  // while records are held (HoldRecords) and any is waiting; a wait under way when destruction
  // begins ends with false. With no file open it waits for the
  // outputs alone.
  bool Flush(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Crash flush: while on, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) on any thread
  // first lets the writer write what was accepted before it, waiting at most
  // LOG_CRASH_FLUSH_TIMEOUT (and not at all on the writer thread itself), then hands the signal to
  // the handler that was installed before, or to the default action. Also gives the calling thread
  // an alternate signal stack when it has none, so that a stack overflow there is flushed too.
  // False when LOG_CRASH_FLUSH_ENGINES engines have it on already or the handlers could not be
  // installed. Destruction turns it off. Not from a signal handler.
  bool SetCrashFlush(bool bOn);

  // The level filter; the owner may overwrite it at any time.
  std::atomic<UINT> m_nLevelMask{0xFFFFFFFFu};

 private:
  friend class CLogEngineTestAccess;
  struct WriterState;

  static unsigned ThreadProcessLog(CLogEngine* pEngine);
  static unsigned ThreadPurgeLogs(PurgeRequest* pRequest);
  void StopPurge();
  // Queues an already formatted text, with its code location when the caller has one; false when
  // it was dropped for want of a record or because the engine stops.
  bool Submit(UINT nLevel, std::wstring_view strText, const char* szCodeFile = nullptr,
              int nCodeLine = 0, const char* szCodeFunc = nullptr);
  // Whether a message of the level is taken at all.
  bool Accepts(UINT nLevel) const;
  // Queues the text that pfnWrite writes, for the UTF-8 forms.
  void LogUtf8(UINT nLevel, platform::Utf8Writer pfnWrite, const void* pContext);
  void StartWriterIfNeeded();
  using Slot = CRecordStore::Slot;
  bool TakeFreeSlot(Slot& nSlot);
  // Returns how long the writer may sleep at most before the outputs want it again (zero: until
  // woken).
  std::chrono::milliseconds DrainQueue(WriterState& state);
  // While records that were held are being served: whether the record at queue position nPos is
  // served, false for a held one whose level the mask filters out now; ends the filter past them.
  bool PassesHeldFilter(WriterState& state, std::uint32_t nPos, const LogRecord& record);
  void SleepUntilWoken(std::chrono::milliseconds nLongest);
  void ServeOutputs(LogRecord& record, const timespec& ts, WriterState& state);
  void DeliverToCallback(LogRecord& record);
  void DeliverToWindow(LogRecord& record);
  void SendDatagram(const LogRecord& record, std::string& strNarrow);
  void SendToSyslog(const LogRecord& record, const timespec& ts);
  // Moves the syslog backlog on; how long the writer may sleep before it should again (zero:
  // until woken).
  std::chrono::milliseconds PumpSyslog();
  void AddFileLine(const LogRecord& record);
  void FlushFileLines();
  void WritePendingFileLines();
  void RecycleRecord(Slot nSlot);
  bool PoolExceedsItsSize() const;
  void StopWriter();
  std::size_t FreeAllRecords();

  bool m_bDynamicPool = true;
  HWND m_hWndTarget = nullptr;
  UINT m_nTargetMsg = 0;
  CString m_strHost;
  int m_nPort = 0;
  LogCallback m_pfnCallback = nullptr;
  std::atomic<UINT> m_nRecordCount{0};  // records in existence
  UINT m_nPoolSize = 0;  // records pre-allocated, and the free pool's keep limit
  std::unique_ptr<platform::WorkerThread> m_pWriterThread;
  std::atomic<bool> m_bWriterStarted{false};  // m_pWriterThread was set once
  // The running purge, null when none runs; guarded by m_mtxPurge. An ended purge thread moves
  // itself to m_pEndedPurge, to be joined by the next purge or by destruction.
  std::unique_ptr<platform::WorkerThread> m_pPurgeThread;
  std::unique_ptr<platform::WorkerThread> m_pEndedPurge;

  // One lock per output and per piece of shared state; no path holds two of them at once, but for
  // m_mtxOpenFilePath, which is taken under m_mtxFile and takes nothing itself. The output locks
  // are held across deliveries and are re-entrant. The caller's path takes none: the free pool
  // and the queue are lock-free.
  std::recursive_mutex m_mtxUdp;
  std::recursive_mutex m_mtxFile;
  std::recursive_mutex m_mtxSyslog;
  std::recursive_mutex m_mtxWindow;
  std::recursive_mutex m_mtxCallback;
  std::recursive_mutex m_mtxThreadStart;
  std::mutex m_mtxPurge;
  // The open file's path, for GetLogFilePath: m_mtxFile is held across write-through writes, which
  // a host asking for the path from its window's thread should not wait for.
  mutable std::mutex m_mtxOpenFilePath;
  CString m_strOpenFilePath;  // guarded by m_mtxOpenFilePath, changed under m_mtxFile too

  // Every record that may exist has a slot in m_records, and the pool and the queue pass slots.
  // The free pool is the records that came back, in a ring taken in the order they came back,
  // and the records allocated at construction and never taken, which callers take (and make in
  // their slots, with an empty text) only when the ring is empty. The records in use are thus as
  // many as the most messages that were ever in flight at once, rather than the whole pool, and
  // only their memory is touched. Each ring has a cell for every slot: a push onto the queue
  // never finds it full.
  CRecordStore m_records;
  platform::BoundedRing<Slot> m_ringPool;  // free records that came back, the longest free first
  // Slots m_nFirstUntaken to m_nUntakenEnd - 1 hold records never taken.
  alignas(platform::kCacheLineSize) std::atomic<Slot> m_nFirstUntaken{0};
  Slot m_nUntakenEnd = 0;
  platform::IndexStack m_stackUnused;  // slots without a record, where the pool may grow
  platform::BoundedRing<Slot> m_ringQueue;  // waiting to be written, in order of acceptance
  // Set by the writer just before it waits for m_hWakeEvent; the caller that clears it sets the
  // event. Read after every accepted message, written only around a sleep: a line of its own.
  alignas(platform::kCacheLineSize) std::atomic<bool> m_bWriterAsleep{false};
  platform::AutoResetEvent m_hWakeEvent;
  std::atomic<bool> m_bRunning{true};
  std::unique_ptr<platform::UdpSocket> m_pSocket;  // guarded by m_mtxUdp
  // Log file naming; each text keeps the value its step of OpenLogFile gave it.
  CString m_strLogDir;  // ends in the path separator once a file was opened
  CString m_strPrefix;
  CString m_strFileName;
  CString m_strFileLogPath;
  platform::DurableFile m_file;  // guarded by m_mtxFile

  // Window deliveries run without m_mtxWindow held, so that the target's own thread can change the
  // target meanwhile; the window that a delivery is in progress to, and its end, are told here.
  HWND m_hWndDelivering = nullptr;  // guarded by m_mtxWindow
  platform::SendCancellation m_sendCancel;  // calls off the delivery in progress
  // Whether each output is on, readable without its lock: the writer takes no lock for an output
  // that is off. Each is written under its output's lock.
  std::atomic<bool> m_bCallbackOn{false};
  std::atomic<bool> m_bWindowOn{false};
  std::atomic<bool> m_bUdpOn{false};
  std::atomic<bool> m_bFileOn{false};
  std::atomic<bool> m_bSyslogOn{false};
  std::unique_ptr<CSyslogConnection> m_pSyslog;  // guarded by m_mtxSyslog
  std::condition_variable_any m_condWindowIdle;
  // File lines waiting to be written as one group, where each of them ends, and when the first
  // of them was added; guarded by m_mtxFile.
  std::string m_strPendingLines;
  std::vector<std::size_t> m_nPendingLineEnds;
  std::chrono::steady_clock::time_point m_tFirstPendingLine;
  // When the last line was added (or written, when it was), none at the start of a drain.
  std::optional<std::chrono::steady_clock::time_point> m_tLastFileLine;
  std::optional<std::chrono::steady_clock::time_point> m_tLastFileNotice;  // m_mtxFile
  bool m_bWriterStopped = false;  // owner's thread only

  // Flush and crash flush. The writer stores how far it has got, as a queue position below which
  // every record was served and its line written, once per drain and once per group of file lines
  // written; a flush waits until that, and the position for syslog, pass the queue's push
  // position at its call. The crash flush waits for the file alone.
  using QueuePos = platform::BoundedRing<Slot>::Position;
  static constexpr std::uint32_t kServedPerProgress = 1024;  // without a file: a store this often
  void PublishServed();
  bool HasServedUpTo(QueuePos nMark) const;
  // Served, and the syslog output's messages of those records sent too.
  bool IsFlushedUpTo(QueuePos nMark) const;
  bool IsWriterThread() const;
  bool IsWindowTargetThread();
  static void FlushForCrash(int nSignal);
  alignas(platform::kCacheLineSize) std::atomic<QueuePos> m_nServedPos{0};
  // Likewise, below which every record's syslog message was also sent or dropped; stored first.
  std::atomic<QueuePos> m_nSyslogSentPos{0};
  std::atomic<int> m_nWriterTid{0};  // the writer's kernel thread id while it runs, otherwise 0
  bool m_bCrashFlush = false;        // in the crash flush table; see engine/CrashFlush.cpp
  // HoldRecords and ReleaseRecords: never held, holding, or released; once released, m_nHeldEnd is
  // the queue's push position at the release, below which the writer filters by the mask again.
  enum HoldState : int { kNeverHeld, kHolding, kReleased };
  std::atomic<int> m_nHoldState{kNeverHeld};
  std::atomic<QueuePos> m_nHeldEnd{0};
  bool IsHolding() const { return m_nHoldState.load(std::memory_order_seq_cst) == kHolding; }

  // A thread's note of the queue position it is claiming, until it has published it: a cell that
  // a thread claimed and then died on is never published, and the crash flush passes over it.
  // One for each thread that ever logged, in a table of the whole process (CrashFlush.cpp).
  struct alignas(platform::kCacheLineSize) ClaimNote {
    std::atomic<std::uintptr_t> nThread{0};  // platform::ThisThreadId of its thread; 0: free
    std::atomic<const void*> pRing{nullptr};  // the queue being claimed in, null when none
    std::atomic<QueuePos> nPos{0};
  };
  static ClaimNote& ThisThreadsClaimNote();
  static constexpr std::size_t kMaxClaimNotes = 512;
  static ClaimNote s_claimNotes[kMaxClaimNotes];
  static ClaimNote s_spareClaimNote;
  // The writer's pop: also, during a crash flush, past a cell whose claimer died, and the values
  // of such cells once published after all.
  bool PopQueued(Slot& nSlot);
  bool IsClaimOfDyingThread(QueuePos nPos) const;
  // Set while a fatal signal's handler waits for this engine: the writer no longer waits for
  // what a dying thread would have done (see PopQueued and RecycleRecord).
  std::atomic<bool> m_bCrashFlushing{false};
  static constexpr int kMaxSkipped = 8;
  QueuePos m_nSkipped[kMaxSkipped] = {};  // positions passed over; writer only
  int m_nSkippedCount = 0;                // writer only
  // Written by refused callers alone: a line of its own (the last of the engine), which accepted
  // messages never touch.
  alignas(platform::kCacheLineSize) std::atomic<std::uint64_t> m_nDropped{0};
};
