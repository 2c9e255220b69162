#pragma once

// One Tavelin per desktop: the running one owns a selection on its X display (XWayland's, in a
// Wayland session), which the X server gives up when the process ends, however it ends. A
// selection rather than a file: the program writes no files, and nothing stale is left behind.
namespace platform::linux_desktop {

// Takes the selection for this process, on the program's own X connection; false when another
// process holds it.
bool claimDesktop();

}  // namespace platform::linux_desktop
