// What the capture path costs beside GStreamer's plain reference pipeline on the same camera, in
// one run: both run side by side for the same time; the figures are CPU time per second of
// wall time (1.0 = one core busy), peak resident memory and frames, and ours over the
// reference. Run it under with-virtual-camera.sh, which provides the camera.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/camera.h"
#include "support/process.h"
#include "support/sessions.h"

namespace {

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double cpuSeconds(const rusage& usage) {
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    const int duration = argc > 1 ? std::atoi(argv[1]) : 10;
    const char* node = std::getenv("TAVELIN_VCAM_NODE");
    std::shared_ptr<platform::CaptureDevice> device =
        platform::defaultDeviceWithMediaType(platform::MediaType::video);
    if (!node || !device) {
        std::fprintf(stderr, "no virtual camera: run this under with-virtual-camera.sh\n");
        return 1;
    }
    std::shared_ptr<platform::CaptureSession> session = camera_test::sessionFor(device);
    if (!session) {
        return 1;
    }
    std::atomic<long> frames = 0;
    session->setNewFrameHandler([&frames] { ++frames; });

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    session->startRunning();
    // The reference: the same camera converted to the same BGRA, into a sink that does nothing.
    camera_test::Process reference(
        {"gst-launch-1.0", "-q", "tavelinvcamsrc", std::string("node=") + node, "!", "videoconvert",
         "!", "videoscale", "!", "video/x-raw,format=BGRA,width=[1,1280],height=[1,720]", "!",
         "fakesink"});
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(duration));
    session->stopRunning();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    kill(reference.pid(), SIGINT);
    rusage child{};
    int status = 0;
    wait4(reference.pid(), &status, 0, &child);

    double ours = (cpuSeconds(after) - cpuSeconds(before)) / wall;
    double theirs = cpuSeconds(child) / wall;
    std::printf("capture path: %.3f cores, peak %ld MiB, %.1f frames/s\n", ours,
                after.ru_maxrss / 1024, static_cast<double>(frames) / wall);
    std::printf("reference pipeline: %.3f cores, peak %ld MiB\n", theirs, child.ru_maxrss / 1024);
    std::printf("ours / reference: CPU %.2f, peak memory %.2f\n", ours / theirs,
                static_cast<double>(after.ru_maxrss) / static_cast<double>(child.ru_maxrss));
    return 0;
}
