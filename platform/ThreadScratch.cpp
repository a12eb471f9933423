#include "platform/ThreadScratch.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/UnloadCheck.h"

namespace platform {
namespace {

// A thread's storage, linked into the list of every thread's storage.
struct Block {
  ThreadScratch scratch;
  Block* pPrev = nullptr;
  Block* pNext = nullptr;
};

// What a thread knows of its storage: the block, and the generation it was made in. A release
// starts a new generation, so a thread tells a block that was freed under it by the number alone,
// without reading the block.
struct ThreadSlot {
  Block* pBlock;
  std::uint64_t nGeneration;
};
static_assert(std::is_trivially_destructible_v<ThreadSlot>,
              "a thread_local with a destructor keeps the shared library from unloading");
constinit thread_local ThreadSlot t_slot{nullptr, 0};

// Every thread's storage, and the key whose destructor frees a thread's block when it ends.
// Nothing here needs destroying, so the registry is still usable while the process exits.
struct Registry {
  std::mutex mutex;
  Block* pHead = nullptr;  // guarded by mutex, like everything below but nGeneration
  std::size_t nCount = 0;
  pthread_key_t key{};
  bool bKeyCreated = false;
  std::atomic<std::uint64_t> nGeneration{1};  // written under mutex
};
static_assert(std::is_trivially_destructible_v<Registry>);
constinit Registry g_registry;

void Link(Block* pBlock) {
  pBlock->pNext = g_registry.pHead;
  if (g_registry.pHead) g_registry.pHead->pPrev = pBlock;
  g_registry.pHead = pBlock;
  ++g_registry.nCount;
}

void Unlink(Block* pBlock) {
  if (pBlock->pPrev) {
    pBlock->pPrev->pNext = pBlock->pNext;
  } else {
    g_registry.pHead = pBlock->pNext;
  }
  if (pBlock->pNext) pBlock->pNext->pPrev = pBlock->pPrev;
  --g_registry.nCount;
}

// The key's destructor: runs on a thread that ends, after its thread_local objects are gone but
// while they are still readable.
void FreeOnThreadExit(void* pValue) {
  auto* pBlock = static_cast<Block*>(pValue);
  {
    std::lock_guard lock(g_registry.mutex);
    // A release that ran meanwhile has freed the block already.
    if (t_slot.pBlock != pBlock ||
        t_slot.nGeneration != g_registry.nGeneration.load(std::memory_order_relaxed)) {
      return;
    }
    Unlink(pBlock);
  }
  t_slot = {nullptr, 0};
  delete pBlock;
}

ThreadScratch& Attach() {
  ArmUnloadCheck();
  auto pBlock = std::make_unique<Block>();
  std::lock_guard lock(g_registry.mutex);
  if (!g_registry.bKeyCreated) {
    g_registry.bKeyCreated = pthread_key_create(&g_registry.key, &FreeOnThreadExit) == 0;
  }
  // Without a key (the system ran out of them) the block stays listed until a release frees it.
  if (g_registry.bKeyCreated) pthread_setspecific(g_registry.key, pBlock.get());
  Link(pBlock.get());
  t_slot = {pBlock.release(), g_registry.nGeneration.load(std::memory_order_relaxed)};
  return t_slot.pBlock->scratch;
}

}  // namespace

ThreadScratch& GetThreadScratch() {
  const ThreadSlot& slot = t_slot;
  const bool bCurrent =
      slot.pBlock && slot.nGeneration == g_registry.nGeneration.load(std::memory_order_relaxed);
  if (bCurrent) [[likely]] return slot.pBlock->scratch;
  return Attach();
}

void ReleaseAllThreadScratch() {
  Block* pBlock;
  {
    std::lock_guard lock(g_registry.mutex);
    // Once the key is gone no thread's end calls FreeOnThreadExit any more, and a thread that
    // is already ending finds a new generation there and leaves the block alone.
    if (g_registry.bKeyCreated) {
      pthread_key_delete(g_registry.key);
      g_registry.bKeyCreated = false;
    }
    pBlock = g_registry.pHead;
    g_registry.pHead = nullptr;
    g_registry.nCount = 0;
    g_registry.nGeneration.fetch_add(1, std::memory_order_relaxed);
  }
  t_slot = {nullptr, 0};
  while (pBlock) {
    Block* pNext = pBlock->pNext;
    delete pBlock;
    pBlock = pNext;
  }
}

namespace {

template <typename Text>
void TrimText(Text& buffer) noexcept {
  if (buffer.capacity() <= kScratchKeepUnits || buffer.size() > kScratchTextUnits) return;
  try {
    // A copy has just the storage its text needs.
    Text(buffer).swap(buffer);
  } catch (const std::exception&) {
    // The buffer keeps its storage; it is tried again at the next use.
  }
}

}  // namespace

void TrimScratch(std::wstring& buffer) noexcept { TrimText(buffer); }

void TrimScratch(std::string& buffer) noexcept { TrimText(buffer); }

std::size_t CountThreadScratch() {
  std::lock_guard lock(g_registry.mutex);
  return g_registry.nCount;
}

}  // namespace platform
