// Window messages across the line between the engine, which knows no window system, and the window
// layer, which installs the real delivery at load time. Until it does, there is no window to
// deliver to: sends return 0.
#pragma once

#include "platform/Types.h"

namespace platform {

struct WindowMessageHandlers {
  // Delivers (nMsg, wParam, lParam) to hWnd on the window's own thread and returns the handler's
  // result: a direct call on that thread, a blocking hand-off from any other. A window destroyed
  // before it handled the message gives 0 and is never touched.
  LRESULT (*pfnSend)(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
  // True when the calling thread is the thread that hWnd belongs to.
  bool (*pfnIsWindowThread)(HWND hWnd);
};

// Installs the window layer's handlers; null members restore "no window system".
void SetWindowMessageHandlers(const WindowMessageHandlers& handlers);

LRESULT SendMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
bool IsWindowThread(HWND hWnd);

}  // namespace platform
