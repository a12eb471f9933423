// The path through the installed static core's text helper (QuorinLog::core).
#include "platform/Text.h"

CString WidePath(const char* szPath) { return platform::FromUtf8(szPath); }
