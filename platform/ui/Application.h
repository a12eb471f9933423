// The host's side of the window layer: the Qt application that windows live in, the pump for a
// host without its own Qt event loop, and the handlers that the layer installs on first use.
#pragma once

#include <chrono>
#include <functional>

#include "platform/ui/MessagePump.h"

namespace platform::ui {

// Makes sure a QApplication exists and installs the layer's handlers: the window-message
// delivery that the engine calls (platform::SendMessageW, platform::IsWindowThread), the message
// box over QMessageBox, and the focus tracking. Without an application it creates one on the
// calling thread, which then is the thread of every window; with no display (no DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM) on the "offscreen" platform, so a host without a screen
// still runs. Called by the layer whenever a window is created; false only when the process has a
// Qt application that cannot show widgets.
bool EnsureApplication();

// Destroys the application that EnsureApplication made, when it made one and that is safe: on the
// application's thread, outside any event loop of it, with no widget left. Otherwise the
// application stays for the rest of the process, with the arguments it refers to. True when no
// application of the layer's making is left. Never while the process exits: Qt has destroyed
// global objects of its own by then (see platform/UnloadCheck.h). The shared library calls it as
// dlclose unloads it, so that an application it made for its host goes with it.
bool DestroyOwnApplication();

// Handles messages and events until fnDone returns true (checked at least every few milliseconds)
// or the timeout passes; returns fnDone's last answer.
bool PumpMessagesUntil(const std::function<bool()>& fnDone, std::chrono::milliseconds timeout);

}  // namespace platform::ui
