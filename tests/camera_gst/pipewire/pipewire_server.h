#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace camera_test {

// A private PipeWire for this test program: a session bus, the PipeWire daemon and its session
// manager, all in a fresh XDG_RUNTIME_DIR, started before the first test and stopped by process
// id after the last.
class PipeWireServer {
public:
    PipeWireServer();
    ~PipeWireServer();

    // The one this test program runs.
    static PipeWireServer& current();
    // The session manager and the daemon stop, as on a restart of the user's services, and
    // start again.
    void stopServices();
    void startServices();

private:
    TempDir home_;
    std::string runtime_;
    std::unique_ptr<Process> bus_;
    std::unique_ptr<Process> pipewire_;
    std::unique_ptr<Process> wireplumber_;
};

// A program that offers a live SMPTE-bars camera node to PipeWire while the object exists, in
// the modes given (caps, listed in that order), a 640x480 YUY2 one by default. Its picture
// changes with every frame.
class PipeWireCamera {
public:
    static constexpr const char* name = "tavelin-test-camera";
    static constexpr const char* description = "Tavelin PipeWire Camera";

    explicit PipeWireCamera(const std::vector<std::string>& modes = {
                                "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1"});
    void stop() { producer_->stop(); }
    // The caps of the mode a consumer picked last; empty before any did.
    std::string chosenMode() const;

private:
    std::string modeFile() const { return scratch_.path() + "/mode"; }

    TempDir scratch_;
    std::unique_ptr<Process> producer_;
};

// Another program watching the camera, through its input port `port`. Without the camera role
// its stream does not claim the camera by being open: only its link makes the camera busy.
class PipeWireViewer {
public:
    static constexpr const char* port = "gst-launch-1.0:in_0";

    explicit PipeWireViewer(bool cameraRole = true);
    void stop() { consumer_.stop(); }

private:
    Process consumer_;
};

// The default camera once the device monitor lists one; null if none appears in time.
std::shared_ptr<platform::CaptureDevice> awaitCamera();
// Records a test failure if a default camera is still listed after a while.
void awaitNoCamera();

// What a test may leave behind: this process's open descriptors, and the bytes the allocator has
// handed out and not got back, over every thread's arena.
std::size_t openDescriptors();
std::size_t heapInUse();

}  // namespace camera_test
