#pragma once

#include <memory>
#include <string>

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

private:
    TempDir home_;
    std::unique_ptr<Process> bus_;
    std::unique_ptr<Process> pipewire_;
    std::unique_ptr<Process> wireplumber_;
};

// A program that offers a live SMPTE-bars camera node to PipeWire while the object exists.
class PipeWireCamera {
public:
    static constexpr const char* name = "tavelin-test-camera";
    static constexpr const char* description = "Tavelin PipeWire Camera";

    PipeWireCamera();
    void stop() { producer_.stop(); }

private:
    Process producer_;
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

}  // namespace camera_test
