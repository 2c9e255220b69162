#pragma once

#include <xcb/xcb.h>

#include <functional>

namespace platform::linux_desktop {

// Unmaps the translucent `window` the moment the compositing manager lets go of the screen: when
// the `selection` (_NET_WM_CM_S<screen>) loses its owner, or the X server exposes the window while
// `witness`, a mapped top-level window, is not redirected. From then on the screen shows the
// window raw, black where it is transparent; a compositor that ends, killed or not, stops
// redirecting before its selection goes, so some of that cannot be helped, and the rest is our
// reaction time. Hence a thread and a connection of its own: the main thread may be drawing a
// frame just then. `unmapped` is called on that thread. For the life of the process.
void guardAgainstRawShowing(xcb_window_t window, xcb_window_t witness, xcb_window_t root,
                            xcb_atom_t selection, std::function<void()> unmapped);

}  // namespace platform::linux_desktop
