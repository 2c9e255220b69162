#pragma once

// The freedesktop application interface on the session bus: launchers and the user's own key
// bindings reach the running program there, on desktops without a tray or a global hot key too.
// "toggle" is the hot key's action and "quit" the menu's Quit, listed and described through
// org.gtk.Actions as well; Activate (the program started again) tells the user in one notice how
// to reach it. Without a session bus nothing is exported and the program runs on.
namespace platform::linux_desktop {

// Asks for the application id on the session bus and exports the interface once the bus answers;
// nothing here waits for the bus. Main thread, once the application is up.
void exportApplicationInterface();

}  // namespace platform::linux_desktop
