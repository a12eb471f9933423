// The peer: spdlog's asynchronous logger as a C++ team would set it up for the same job — one
// worker thread, a bounded queue that overruns its oldest message when full, a basic file sink,
// and a line laid out like ours (local time to the millisecond, level, message, CR LF).
#pragma once

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <cstddef>
#include <memory>
#include <string>

#include "BenchSupport.h"

namespace bench {

class SpdlogPeer {
 public:
  // nQueue: queue slots, the same as our engine's records in each figure.
  SpdlogPeer(const std::string& strPath, std::size_t nQueue)
      : m_pPool(std::make_shared<spdlog::details::thread_pool>(nQueue, 1)) {
    auto pSink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(strPath, true);
    m_pLogger = std::make_shared<spdlog::async_logger>(
        "bench", std::move(pSink), m_pPool, spdlog::async_overflow_policy::overrun_oldest);
    m_pLogger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "%Y-%m-%d %H:%M:%S.%e  %-8l %v", spdlog::pattern_time_type::local, "\r\n"));
  }
  ~SpdlogPeer() { Stop(); }
  SpdlogPeer(const SpdlogPeer&) = delete;
  SpdlogPeer& operator=(const SpdlogPeer&) = delete;

  void Log(int nOrder, int nUnits) { m_pLogger->info(kPeerFormat, nOrder, nUnits); }

  // Asks the worker to hand what it wrote so far to the file (the sink buffers in user space).
  void Flush() { m_pLogger->flush(); }

  // Lets the worker write everything queued, then closes the file.
  void Stop() {
    if (!m_pPool) return;
    m_pLogger->flush();
    m_pLogger.reset();
    m_pPool.reset();  // the pool's destructor drains the queue and joins its worker
  }

 private:
  std::shared_ptr<spdlog::details::thread_pool> m_pPool;
  std::shared_ptr<spdlog::async_logger> m_pLogger;
};

}  // namespace bench
