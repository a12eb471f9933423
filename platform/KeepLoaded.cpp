#include "platform/KeepLoaded.h"

#include <dlfcn.h>

#include <mutex>

namespace platform {

void KeepThisLibraryLoaded() {
  static std::once_flag s_once;
  std::call_once(s_once, [] {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&KeepThisLibraryLoaded), &info) == 0 ||
        info.dli_fname == nullptr) {
      return;
    }
    // The object is loaded already (RTLD_NOLOAD): this only adds the reference and the mark.
    ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  });
}

}  // namespace platform
