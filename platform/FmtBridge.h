// The {fmt} side of type-checked printing. A caller's template checks its format against its
// arguments at compile time and packs both into an FmtCall; the library then has the text written
// into storage of its own through WriteFmtCall, which the caller's code compiles. No {fmt} type
// crosses the library's interface, only a function pointer and the address of the call.
#pragma once

#include <fmt/format.h>

#include <exception>
#include <iterator>
#include <string>

namespace platform {

struct FmtCall {
  fmt::string_view format;
  fmt::format_args args;
};

// The format as written, then what went wrong in brackets; nothing when even that finds no memory.
inline void WriteFmtError(std::string& strOut, fmt::string_view format,
                          const char* szWhat) noexcept {
  try {
    strOut.assign(format.data(), format.size()).append(" [").append(szWhat).append("]");
  } catch (...) {
    strOut.clear();
  }
}

// A platform::Utf8Writer (platform/Utf8Message.h) for the FmtCall at pCall. An error that {fmt}
// finds only as it runs (a negative width taken from an argument) and a standard exception from a
// formatter of the caller's are written as WriteFmtError writes them; any other exception goes on
// to the caller of the log call, whose message is then dropped.
inline void WriteFmtCall(std::string& strOut, const void* pCall) {
  const auto& call = *static_cast<const FmtCall*>(pCall);
  try {
    fmt::vformat_to(std::back_inserter(strOut), call.format, call.args);
  } catch (const std::exception& error) {
    WriteFmtError(strOut, call.format, error.what());
  }
}

}  // namespace platform
