// The window's thread's way into a window object, shared by the object, its hook and its widget.
// Every message, event and command that reaches the object on the window's thread passes the gate
// and holds it while the object handles it. A thread other than the window's that destroys the
// object closes the gate before any part of the object goes: the close waits for a handler that
// holds the gate, and from then on the window's thread turns everything for the object away.
// A dialog shares its gate with the objects attached to its controls, whose handlers call each
// other's, so that one close shuts them all.
#pragma once

#include <atomic>
#include <mutex>

namespace platform::ui {

class WindowGate {
 public:
  // Holds the gate for as long as it lives, unless the gate is closed; passes nest.
  class Pass {
   public:
    explicit Pass(WindowGate& gate);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // False: the gate is closed and the object must not be touched.
    explicit operator bool() const { return m_bHeld; }

   private:
    WindowGate& m_gate;
    bool m_bHeld;
  };

  // Waits until no pass holds the gate, then turns every later one away, for good. Never on a
  // thread that holds a pass.
  void Close();
  // Stale as soon as it is read on any thread but the one that closes it; only a pass is sure.
  bool IsOpen() const { return m_bOpen.load(std::memory_order_acquire); }

 private:
  std::recursive_mutex m_mtx;
  std::atomic<bool> m_bOpen{true};
};

}  // namespace platform::ui
