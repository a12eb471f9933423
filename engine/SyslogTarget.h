// Where a syslog output sends: "udp://host:port" or "tcp://host:port", as a settings file names it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct SyslogTarget {
  enum class Transport { Udp, Tcp };
  Transport transport = Transport::Udp;
  std::string strHost;  // a name, a dotted IPv4 address, or an IPv6 address without its brackets
  int nPort = 0;
};

// The target a text names, or nothing when it is not of the form "udp://host:port" or
// "tcp://host:port" (scheme in any case; host a name, an IPv4 address or a bracketed IPv6 address;
// port 1 to 65535; nothing after the port). Blanks around the text are ignored.
std::optional<SyslogTarget> ParseSyslogTarget(std::string_view strText);
