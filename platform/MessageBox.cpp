/*
 * Routes each message through one process-wide atomic handler pointer, where null stands for the
 * stderr writer.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>

#include "platform/Text.h"

namespace platform {
namespace {

std::atomic<MessageBoxHandler> g_pfnHandler{nullptr};

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler pfnHandler) {
  return g_pfnHandler.exchange(pfnHandler);
}

void ShowMessageBox(const CString& strText) {
  // One load, so the null test and the call use the same pointer even if another thread swaps it.
  const MessageBoxHandler pfnHandler = g_pfnHandler.load();
  (pfnHandler ? pfnHandler : WriteMessageToStderr)(strText);
}

void WriteMessageToStderr(const CString& strText) {
  std::string strLine = ToUtf8(strText);
  strLine.push_back('\n');
  std::fwrite(strLine.data(), 1, strLine.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
