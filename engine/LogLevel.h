// Log levels: one bit per level, and the names under which each level is shown.
#pragma once

#include "platform/Types.h"

inline constexpr UINT LOGLEVEL_NORMAL = 1;
inline constexpr UINT LOGLEVEL_WARNING = 2;
inline constexpr UINT LOGLEVEL_ERROR = 4;
inline constexpr UINT LOGLEVEL_DEBUG = 8;
inline constexpr UINT LOGLEVEL_DEBUG2 = 16;
inline constexpr UINT LOGLEVEL_DEBUG3 = 32;
inline constexpr UINT LOGLEVEL_INFO = 64;
inline constexpr UINT LOGLEVEL_DEBUGF = 256;  // bit 128 has no level

// The name of a level that equals one named value, else "UNKNOWN"; a value with several bits set
// is not split. The texts are static: never null, never to be freed. Any thread may call these.
const char* GetLevelName(UINT nLevel);
const wchar_t* GetLevelNameW(UINT nLevel);
