#pragma once

#include <xcb/xcb.h>

#include <functional>

namespace platform::linux_desktop::x11 {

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

// The screen's composite overlay window, into which a compositor draws, stays mapped while any
// client holds it. Held by the guard while a compositor draws, it keeps the compositor's last
// picture on the screen when the compositor ends, even killed, until the guard has taken the
// window off: the raw window is never seen. The guard lets go right after, on its own thread.
// A compositor that draws into the overlay window lets every click through it; one that does
// not, or a window made by asking (no compositor uses it), has input and is let go at once.
// Any thread; nothing happens before the guard runs.
void holdScreenOverlay();
void releaseScreenOverlay();

}  // namespace platform::linux_desktop::x11
