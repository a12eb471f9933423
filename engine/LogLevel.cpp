/*
 * Both lookups scan one table for an exact match, so a level's narrow and wide names stay together
 * in one row.
 */
#include "engine/LogLevel.h"

namespace {

struct LevelName {
  UINT nLevel;
  const char* szName;
  const wchar_t* szNameW;
};

constexpr LevelName kLevelNames[] = {
    {LOGLEVEL_NORMAL, "NORMAL", L"NORMAL"}, {LOGLEVEL_WARNING, "WARNING", L"WARNING"},
    {LOGLEVEL_ERROR, "ERROR", L"ERROR"},    {LOGLEVEL_DEBUG, "DEBUG", L"DEBUG"},
    {LOGLEVEL_DEBUG2, "DEBUG2", L"DEBUG2"}, {LOGLEVEL_DEBUG3, "DEBUG3", L"DEBUG3"},
    {LOGLEVEL_INFO, "INFO", L"INFO"},       {LOGLEVEL_DEBUGF, "DEBUGF", L"DEBUGF"},
};

constexpr LevelName kUnknown = {0, "UNKNOWN", L"UNKNOWN"};

const LevelName& Find(UINT nLevel) {
  for (const LevelName& entry : kLevelNames) {
    if (entry.nLevel == nLevel) return entry;
  }
  // Reached by 0, by 128 and by combined bits: 3, NORMAL with WARNING, equals no row.
  return kUnknown;
}

}  // namespace

const char* GetLevelName(UINT nLevel) { return Find(nLevel).szName; }

const wchar_t* GetLevelNameW(UINT nLevel) { return Find(nLevel).szNameW; }
