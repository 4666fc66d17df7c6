#include "editor/screen/XlibThreadSafety.h"

#if defined(__linux__) || defined(__FreeBSD__)
#include <X11/Xlibint.h>

bool xlibLocksConnection(void* display)
{
    // A connection opened before XInitThreads keeps no lock, though Xlib's
    // global lock functions exist from then on: the connection's own tell.
    return display != nullptr && static_cast<Display*>(display)->lock_fns != nullptr;
}
#else
bool xlibLocksConnection(void*)
{
    return false;
}
#endif
