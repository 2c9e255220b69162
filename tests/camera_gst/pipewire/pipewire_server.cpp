/*
 * Runs a private session bus, PipeWire daemon and session manager for the camera tests. The
 * constructor points HOME, the XDG variables and the bus address at a fresh temporary home, then
 * starts each service as a child that inherits this environment. The live server is published
 * through a file-level pointer, so tests can restart its services through current(). The free
 * helpers poll for a default camera and measure descriptors and heap, so a test can compare them
 * before and after.
 */
#include "pipewire/pipewire_server.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "support/eventually.h"

namespace camera_test {

namespace {

PipeWireServer* running = nullptr;

// A session bus that starts no service on demand: none of the machine's (portals, permission
// store) can join the tests' PipeWire.
constexpr const char* busConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Fills the socket path in for %s and writes bus.conf. The buffer holds the template, the path and
// a terminator, slightly more than the result since %s is dropped.
std::string writeBusConfig(const std::string& directory, const std::string& socket) {
    const std::string path = directory + "/bus.conf";
    std::vector<char> text(std::strlen(busConfig) + socket.size() + 1);
    std::snprintf(text.data(), text.size(), busConfig, socket.c_str());
    std::ofstream(path) << text.data();
    return path;
}

// Program, node name, description, then each mode's caps in the given order, which is the order
// the node offers them.
std::vector<std::string> cameraArguments(const std::vector<std::string>& modes) {
    std::vector<std::string> argv{TAVELIN_CAMERA_SOURCE, PipeWireCamera::name,
                                  PipeWireCamera::description};
    argv.insert(argv.end(), modes.begin(), modes.end());
    return argv;
}

}  // namespace

PipeWireServer::PipeWireServer() {
    const std::string runtime = home_.path() + "/runtime";
    runtime_ = runtime;
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The session manager keeps state and reads settings under these; a fresh machine has
    // neither, and the user's own must not reach the tests.
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_STATE_HOME", (home_.path() + "/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_.path() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_.path() + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_.path() + "/cache").c_str(), 1);
    const std::string socket = runtime + "/bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    // Cleared so that clients find the daemon by its default socket in the new runtime directory,
    // which startServices waits for.
    unsetenv("PIPEWIRE_REMOTE");
    unsetenv("PIPEWIRE_RUNTIME_DIR");

    bus_ = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--nofork", "--nopidfile",
                                 "--config-file=" + writeBusConfig(home_.path(), socket)});
    // A socket still missing after eventually's bound means the bus never listened, so
    // construction stops before PipeWire starts.
    if (!eventually([&] { return std::filesystem::exists(socket); })) {
        throw std::runtime_error("the session bus did not start");
    }
    startServices();
    running = this;
}

PipeWireServer::~PipeWireServer() {
    running = nullptr;
    // Stops in reverse order of start: the session manager, then the daemon, then the bus they
    // both use.
    wireplumber_.reset();
    pipewire_.reset();
    bus_.reset();
}

// Stays null when none is listed before eventually's bound; the timeout itself is not reported
// here.
std::shared_ptr<platform::CaptureDevice> awaitCamera() {
    std::shared_ptr<platform::CaptureDevice> device;
    eventually([&] {
        device = platform::defaultDeviceWithMediaType(platform::MediaType::video);
        return device != nullptr;
    });
    return device;
}

void awaitNoCamera() {
    EXPECT_TRUE(eventually(
        [] { return !platform::defaultDeviceWithMediaType(platform::MediaType::video); }));
}

std::size_t openDescriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
}

std::size_t heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    // Bytes in use in malloc's arenas plus bytes in separately mapped blocks; for example, 40000
    // and 262144 give 302144.
    return heap.uordblks + heap.hblkhd;
}

PipeWireServer& PipeWireServer::current() {
    return *running;
}

void PipeWireServer::startServices() {
    pipewire_ = std::make_unique<Process>(std::vector<std::string>{"pipewire"});
    // The session manager connects to the daemon, so it starts only once the daemon's socket
    // exists.
    if (!eventually([&] { return std::filesystem::exists(runtime_ + "/pipewire-0"); })) {
        throw std::runtime_error("PipeWire did not start");
    }
    wireplumber_ = std::make_unique<Process>(std::vector<std::string>{"wireplumber"});
}

void PipeWireServer::stopServices() {
    wireplumber_.reset();
    pipewire_.reset();
}

PipeWireCamera::PipeWireCamera(const std::vector<std::string>& modes) {
    // Set before the producer starts so that the child inherits it; because it is process-wide, it
    // names the latest camera's file.
    setenv("TAVELIN_TEST_CAMERA_MODE_FILE", modeFile().c_str(), 1);
    producer_ = std::make_unique<Process>(cameraArguments(modes));
}

std::string PipeWireCamera::chosenMode() const {
    std::ifstream file(modeFile());
    std::string caps;
    // Only the first line is read; before any file exists, the read fails and the result stays
    // empty.
    std::getline(file, caps);
    return caps;
}

// A GStreamer pipeline links to the camera node by name and discards the frames; the camera role
// joins the stream properties only when asked.
PipeWireViewer::PipeWireViewer(bool cameraRole)
    : consumer_({"gst-launch-1.0", "-q", "pipewiresrc",
                 std::string("target-object=") + PipeWireCamera::name,
                 std::string("stream-properties=props,media.type=Video,media.category=Capture") +
                     (cameraRole ? ",media.role=Camera" : ""),
                 "!", "fakesink"}) {}

}  // namespace camera_test
