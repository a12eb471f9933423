#include "platform/WindowMessage.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<LRESULT (*)(HWND, UINT, WPARAM, LPARAM)> g_pfnSend{nullptr};
std::atomic<bool (*)(HWND)> g_pfnIsWindowThread{nullptr};

}  // namespace

void SetWindowMessageHandlers(const WindowMessageHandlers& handlers) {
  g_pfnSend = handlers.pfnSend;
  g_pfnIsWindowThread = handlers.pfnIsWindowThread;
}

LRESULT SendMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  const auto pfnSend = g_pfnSend.load();
  return (pfnSend && hWnd) ? pfnSend(hWnd, nMsg, wParam, lParam) : 0;
}

bool IsWindowThread(HWND hWnd) {
  const auto pfnIsWindowThread = g_pfnIsWindowThread.load();
  return pfnIsWindowThread && hWnd && pfnIsWindowThread(hWnd);
}

}  // namespace platform
