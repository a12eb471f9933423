/*
 * Turns the text of a syslog target into transport, host and port, or into nothing at the first
 * part that does not fit. The blanks are trimmed, then the scheme, the host and the port are taken
 * off in that order, as views into the caller's text. The checks are on form alone: no name is
 * looked up here.
 */
#include "engine/SyslogTarget.h"

#include <algorithm>
#include <charconv>

namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The prefix must be given in lower case, since only the text's letters are folded.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// A host name or IPv4 address: letters, digits, '-', '.' and '_', not starting with '-'.
bool IsHostName(std::string_view host) {
  return !host.empty() && host.size() <= 253 && host.front() != '-' &&
         std::all_of(host.begin(), host.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.' || c == '_';
         });
}

bool IsIpv6Address(std::string_view host) {
  // 45 characters is the longest written form: six groups of four digits with their colons (30)
  // and a dotted IPv4 tail (15).
  return !host.empty() && host.size() <= 45 &&
         std::all_of(host.begin(), host.end(), [](char c) {
           return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') ||
                  c == ':' || c == '.';
         });
}

}  // namespace

std::optional<SyslogTarget> ParseSyslogTarget(std::string_view strText) {
  std::string_view text = TrimBlanks(strText);
  SyslogTarget target;
  if (StartsWithIgnoringCase(text, "udp://")) {
    target.transport = SyslogTarget::Transport::Udp;
  } else if (StartsWithIgnoringCase(text, "tcp://")) {
    target.transport = SyslogTarget::Transport::Tcp;
  } else {
    return std::nullopt;
  }
  // Both schemes are six characters long.
  text.remove_prefix(6);

  std::string_view host;
  std::string_view port;
  if (text.starts_with('[')) {
    const std::size_t nClose = text.find(']');
    // With "[::1]:514" nClose is 4, the host "::1" and the port "514". If the bracket ends the
    // text, substr gives an empty view, which is refused.
    if (nClose == std::string_view::npos || text.substr(nClose + 1, 1) != ":") return std::nullopt;
    host = text.substr(1, nClose - 1);
    port = text.substr(nClose + 2);
    if (!IsIpv6Address(host)) return std::nullopt;
  } else {
    // An IPv6 address without brackets is refused: "::1:514" splits at the last colon, and
    // IsHostName takes no colon in "::1".
    const std::size_t nColon = text.rfind(':');
    if (nColon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, nColon);
    port = text.substr(nColon + 1);
    if (!IsHostName(host)) return std::nullopt;
  }
  int nPort = 0;
  const auto [pEnd, ec] = std::from_chars(port.data(), port.data() + port.size(), nPort);
  // from_chars stops quietly at the first character that is no digit, so "514x" is caught by
  // comparing pEnd; a number too large for int shows in ec.
  if (port.empty() || ec != std::errc() || pEnd != port.data() + port.size() || nPort < 1 ||
      nPort > 65535) {
    return std::nullopt;
  }
  target.strHost = host;
  target.nPort = nPort;
  return target;
}
