// The path widened by hand, for the pkg-config build, which has the shared library alone.
#include <string>

#include "platform/Types.h"

CString WidePath(const char* szPath) {
  const std::string strPath(szPath);
  return CString(strPath.begin(), strPath.end());  // test paths are ASCII
}
