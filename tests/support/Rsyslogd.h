// A real rsyslogd of the test's own: listening on 127.0.0.1 only, with imtcp on a port the system
// picks and imudp on a free port, no root daemon's configuration, and every message it receives
// written to a file as rsyslog parsed it: "PRI|APP-NAME|PROCID|TIMESTAMP|HOSTNAME|MSG", one line
// each. It can be stopped and started again on the same ports. Its largest message is 64 KiB, or
// what the test names in rsyslog's notation ("10000", "1m"), or, for an empty name, rsyslog's own
// default.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

class Rsyslogd {
 public:
  static constexpr const char* kProgram = "/usr/sbin/rsyslogd";

  explicit Rsyslogd(std::string strMaxMessageSize = "64k")
      : m_strMaxMessageSize(std::move(strMaxMessageSize)) {
    m_nUdpPort = FreeUdpPort();
  }
  ~Rsyslogd() { Stop(); }
  Rsyslogd(const Rsyslogd&) = delete;
  Rsyslogd& operator=(const Rsyslogd&) = delete;

  // Starts the daemon and waits until it listens; false when it did not come up. A second start
  // listens on the ports of the first.
  bool Start() {
    if (m_pid > 0) return true;
    const std::filesystem::path dir = m_dir.Path();
    std::filesystem::remove(dir / "tcp.port");
    std::ofstream conf(dir / "rsyslog.conf", std::ios::trunc);
    conf << "global(workDirectory=\"" << dir.string() << "\"";
    if (!m_strMaxMessageSize.empty()) conf << " maxMessageSize=\"" << m_strMaxMessageSize << "\"";
    conf << ")\n"
         << "module(load=\"imtcp\")\nmodule(load=\"imudp\")\n"
         << "template(name=\"fields\" type=\"string\" string=\"%pri%|%app-name%|%procid%|"
            "%timereported:::date-rfc3339%|%hostname%|%msg%\\n\")\n"
         << "ruleset(name=\"in\") { action(type=\"omfile\" file=\"" << OutputPath().string()
         << "\" template=\"fields\") }\n"
         << "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"" << m_nTcpPort
         << "\" listenPortFileName=\"" << (dir / "tcp.port").string() << "\" ruleset=\"in\")\n"
         << "input(type=\"imudp\" address=\"127.0.0.1\" port=\"" << m_nUdpPort
         << "\" ruleset=\"in\")\n";
    conf.close();
    const std::string strConf = (dir / "rsyslog.conf").string();
    const std::string strPid = (dir / "rsyslogd.pid").string();
    std::vector<std::string> args = {kProgram, "-n", "-f", strConf, "-i", strPid};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, kProgram, nullptr, nullptr, argv.data(), environ) != 0) {
      m_pid = -1;
      return false;
    }
    // Listening once it has written the TCP port (it does so only for a port it picked), or once
    // its port takes a connection; the UDP input is opened before the TCP one.
    const bool bPortKnown = m_nTcpPort != 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream portFile(dir / "tcp.port");
      int nPort = 0;
      if (bPortKnown ? Accepts(m_nTcpPort) : (portFile >> nPort && nPort > 0)) {
        if (!bPortKnown) m_nTcpPort = nPort;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return true;
      }
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
  }

  // Stops the daemon and waits for it: what it received is in the output file by then.
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

  int TcpPort() const { return m_nTcpPort; }
  int UdpPort() const { return m_nUdpPort; }
  std::filesystem::path OutputPath() const { return m_dir.Path() / "received.log"; }

  // The lines received so far.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(OutputPath(), std::ios::binary);
    for (std::string strLine; std::getline(in, strLine);) lines.push_back(strLine);
    return lines;
  }

  // The number of lines received so far; reads each byte of the output once.
  std::size_t LineCount() const {
    std::ifstream in(OutputPath(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(m_nCountedBytes));
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      const std::streamsize nRead = in.gcount();
      m_nCountedBytes += static_cast<std::size_t>(nRead);
      m_nCountedLines += static_cast<std::size_t>(std::count(buffer, buffer + nRead, '\n'));
    }
    return m_nCountedLines;
  }

  // Waits until at least nCount lines were received; false when they stop coming for nQuiet.
  bool WaitForLines(std::size_t nCount,
                    std::chrono::milliseconds nQuiet = std::chrono::seconds(20)) const {
    std::size_t nLast = 0;
    auto lastGrowth = std::chrono::steady_clock::now();
    for (;;) {
      const std::size_t nNow = LineCount();
      if (nNow >= nCount) return true;
      const auto now = std::chrono::steady_clock::now();
      if (nNow != nLast) {
        nLast = nNow;
        lastGrowth = now;
      } else if (now - lastGrowth > nQuiet) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  static bool Accepts(int nPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
    const bool bConnected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bConnected;
  }

  // A UDP port that was free a moment ago; imudp of this rsyslog cannot say which port it took.
  static int FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &nLength);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

  TempDir m_dir;
  std::string m_strMaxMessageSize;
  pid_t m_pid = -1;
  int m_nTcpPort = 0;  // 0 until the first start has picked one
  int m_nUdpPort = 0;
  mutable std::size_t m_nCountedBytes = 0;
  mutable std::size_t m_nCountedLines = 0;
};
