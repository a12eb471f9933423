// The host's side of the window layer: the Qt application that windows live in, the pump for a
// host without its own Qt event loop, and the handlers that the layer installs on first use.
#pragma once

#include <chrono>
#include <functional>

namespace platform::ui {

// Makes sure a QApplication exists and installs the layer's handlers: the window-message
// delivery that the engine calls (platform::SendMessageW, platform::IsWindowThread), the message
// box over QMessageBox, and the focus tracking. Without an application it creates one on the
// calling thread, which then is the thread of every window; with no display (no DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM) on the "offscreen" platform, so a host without a screen
// still runs. Called by the layer whenever a window is created; false only when the process has a
// Qt application that cannot show widgets.
bool EnsureApplication();

// Handles every message and event already waiting on the calling (window) thread, without waiting
// for more. A host without a Qt event loop calls it regularly.
void PumpMessages();

// Handles messages and events until fnDone returns true (checked at least every few milliseconds)
// or the timeout passes; returns fnDone's last answer.
bool PumpMessagesUntil(const std::function<bool()>& fnDone, std::chrono::milliseconds timeout);

}  // namespace platform::ui
