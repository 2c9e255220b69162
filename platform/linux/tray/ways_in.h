#pragma once

// How the user reaches the running program on this desktop: the hot key where it has one, the
// tray icon's menu where a tray runs, and everywhere the launcher's actions and the commands,
// which the user can also bind to keys of their own.
namespace platform::linux_desktop {

// Tells them in one notice now, through the tray where one runs, otherwise the desktop's
// notification service.
void noticeWaysIn();
// Once, when no tray has appeared a few seconds after this call: the notice says so and how to
// reach the program instead. A tray that comes later still gets the icon.
void noticeWaysInUnlessATrayAppears();

}  // namespace platform::linux_desktop
