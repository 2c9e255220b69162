#pragma once

namespace platform {

// Moments of the program's launch, from the process's start to the first camera picture drawn
// on the screen. Each is noted once, the first time it happens, from any thread.
enum class LaunchPhase {
    processStarted,      // before any library's constructor
    applicationUp,       // the toolkit connected to the display
    trayShown,           // the status icon handed to the tray
    cameraAsked,         // the capture pipeline told to play
    cameraPlaying,       // the capture pipeline playing
    firstFrameReceived,  // the first camera frame delivered to the program
    compositorDrawing,   // a compositing manager seen drawing the screen (X11)
    overlayMapped,       // the overlay window or surface put on the screen
    firstFrameDrawn,     // the first picture with a camera frame sent to the screen
};

// Notes `phase` at the current time of the monotonic clock, unless it was noted before. Once
// the first frame is drawn, the whole launch goes to the system log in one line at debug
// priority, each phase as name=nanoseconds of CLOCK_MONOTONIC, so that a measurement outside
// the process can set them against its own clock.
void markLaunchPhase(LaunchPhase phase);

}  // namespace platform
