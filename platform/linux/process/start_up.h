#pragma once

#include <string>
#include <string_view>

namespace platform::linux_desktop {

// Start-up lasts until the event loop runs. A failure in that time (no usable display, or the
// display lost before the program is up) ends the process with status 1 and one line on standard
// error that says what to do, rather than an abort with nothing to read.
bool startingUp();
void startUpFinished();
[[noreturn]] void failToStart(std::string_view message);

// Work a program can begin before the system asks for it, so that it is done, or under way,
// when asked: a library's own start while the toolkit starts, say. Jobs are registered by static
// initialisers of the program's sources and run once, on the main thread, at their moment; each
// returns at once (it starts a thread of its own).
enum class EarlyStart {
    // Just before the toolkit connects to the display.
    beforeToolkit,
    // Once this process is known to be the desktop's only instance: a second start leaves here,
    // so work that touches what the running instance uses waits for this.
    desktopClaimed,
};
void registerEarlyStart(EarlyStart moment, void (*job)());
void runEarlyStarts(EarlyStart moment);

// While a library starts that may write on standard error, end the process with exit() or crash
// when the display connection breaks under it (Xlib and Qt's xcb platform do, before anyone else
// can handle it), standard error is set aside: what the library writes there goes nowhere, and an
// exit() or a crash meanwhile becomes the start-up failure with `failure` as its line.
class LibraryStart {
public:
    explicit LibraryStart(std::string failure);
    ~LibraryStart();
    LibraryStart(const LibraryStart&) = delete;
    LibraryStart& operator=(const LibraryStart&) = delete;
};

}  // namespace platform::linux_desktop
