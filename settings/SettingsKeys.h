// The system's settings file: its name, its one section, and each key with its default. The file
// is prepared by hand; the system only reads it, and a missing file or key gives the default.
#pragma once

// Lives in the log window's configuration directory.
inline constexpr wchar_t SETTINGS_FILE_NAME[] = L"QuorinLog.ini";
inline constexpr wchar_t SETTINGS_SECTION_GENERAL[] = L"General";

// A switch: 0 starts each display line with a running number, any other value with the time.
inline constexpr wchar_t SETTINGS_KEY_PREFIX_TIME_STAMP[] = L"Prefix Time Stamp";
inline constexpr int SETTINGS_DEFAULT_PREFIX_TIME_STAMP = 0;

// Milliseconds after which the shown log window hides itself (the window caps it at 5000).
inline constexpr wchar_t SETTINGS_KEY_AUTO_CONCEAL_TIME[] = L"Auto Conceal Time";
inline constexpr int SETTINGS_DEFAULT_AUTO_CONCEAL_TIME = 5000;

// The engine's level mask; 255 passes every level except LOGLEVEL_DEBUGF (256).
inline constexpr wchar_t SETTINGS_KEY_LOG_LEVEL[] = L"LOG_LEVEL";
inline constexpr int SETTINGS_DEFAULT_LOG_LEVEL = 255;

// Where the syslog output sends, "udp://host:port" or "tcp://host:port"; absent or empty: off.
inline constexpr wchar_t SETTINGS_KEY_SYSLOG_TARGET[] = L"Syslog Target";
// The syslog facility by name ("user", "local0" to "local7", ...); absent or empty: "user".
inline constexpr wchar_t SETTINGS_KEY_SYSLOG_FACILITY[] = L"Syslog Facility";
// The largest syslog message in bytes, header included, for a collector that takes more than a
// default rsyslog; absent or empty: SYSLOG_MESSAGE_BYTES.
inline constexpr wchar_t SETTINGS_KEY_SYSLOG_MAX_SIZE[] = L"Syslog Max Size";

// The directory of the log window's log file; a relative one is taken against the configuration
// directory, where this file lives. Made with its parents. Absent or empty: the default log
// directory (beside the executable, or the user's state directory).
inline constexpr wchar_t SETTINGS_KEY_LOG_DIRECTORY[] = L"Log Directory";
// The log file's name prefix, "<prefix>_<yyyymmdd_hhmmss>.log"; absent or empty: the default.
inline constexpr wchar_t SETTINGS_KEY_LOG_FILE_PREFIX[] = L"Log File Prefix";
inline constexpr wchar_t SETTINGS_DEFAULT_LOG_FILE_PREFIX[] = L"Vantrelle";
