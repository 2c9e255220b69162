#pragma once

#include <xcb/xcb.h>

#include <functional>

// Whether a compositing manager draws our X screen. Owning the _NET_WM_CM_S<screen> selection is
// not enough: a compositor takes it before it redirects the screen's windows and paints, and a
// translucent window shown raw until then is black where it is transparent. So the screen counts
// as composited once the selection has an owner, a window of ours is redirected, and a frame has
// passed; and no longer as soon as either is lost.
namespace platform::linux_desktop::x11 {

bool compositorDrawing();
// True while a compositor owns the selection but does not draw yet, for a grace of about two
// seconds from the moment it took it: one that starts just before or after the program, as at
// login, is not reported missing meanwhile. The handlers hear when the grace runs out.
bool compositorStarting();
// Called on the main thread whenever either changes; handlers stay for the life of the process.
void onCompositorChange(std::function<void(bool drawing)> handler);
// Asks the X server, now, whether the screen is still redirected; when it is not, the
// compositor is going (its selection may follow only later) and the handlers hear so before
// this returns. For a mapped translucent window about to draw.
bool confirmCompositorDrawing();
// Has a translucent window unmapped by a watch of its own the instant the screen shows it raw,
// before the main thread hears of it (see raw_guard.h).
void guardAgainstRawShowing(xcb_window_t window);

}  // namespace platform::linux_desktop::x11
