// Keeps the shared object that holds this code mapped for the rest of the process: for a handler
// of ours that another handler, installed above it, still calls after the host's dlclose, and for
// a thread of ours that is left to end alone and still runs the object's code.
#pragma once

namespace platform {

// Takes one more reference to this code's shared object that is never given back, and marks it
// never to be unloaded; the first call alone does anything. In an executable it changes nothing.
void KeepThisLibraryLoaded();

}  // namespace platform
