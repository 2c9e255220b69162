#pragma once

#include <xcb/xcb.h>

#include <functional>

namespace platform::linux_desktop {

// Unmaps the translucent `window` the moment the compositing manager lets go of the screen: when
// the `selection` (_NET_WM_CM_S<screen>) loses its owner, or the X server exposes the window while
// `witness`, a mapped top-level window, is not redirected. From then on the window is drawn raw,
// black where it is transparent: hidden while the compositor's overlay window is held (see
// compositor_watch.cpp), on the screen otherwise. A compositor that ends, killed or not, stops
// redirecting before its selection goes, so this runs on a thread and a connection of its own,
// not to add the main thread's drawing to the time the window needs to leave. `unmapped` is
// called on that thread. For the life of the process.
void guardAgainstRawShowing(xcb_window_t window, xcb_window_t witness, xcb_window_t root,
                            xcb_atom_t selection, std::function<void()> unmapped);

}  // namespace platform::linux_desktop
