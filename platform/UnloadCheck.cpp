/*
 * Mirrors one static's lifetime in g_state: armed while the sentinel lives, gone after its
 * destructor.
 */
#include "platform/UnloadCheck.h"

#include <atomic>

namespace platform {
namespace {

enum class State { kUnarmed, kArmed, kGone };

// Trivially destructible, so it can still be read after the sentinel is destroyed.
std::atomic<State> g_state{State::kUnarmed};

struct Sentinel {
  Sentinel() { g_state.store(State::kArmed, std::memory_order_release); }
  ~Sentinel() { g_state.store(State::kGone, std::memory_order_release); }
  Sentinel(const Sentinel&) = delete;
  Sentinel& operator=(const Sentinel&) = delete;
};

}  // namespace

void ArmUnloadCheck() { static const Sentinel sentinel; }

bool IsUnloadedByDlclose() { return g_state.load(std::memory_order_acquire) == State::kArmed; }

}  // namespace platform
