// The camera's capture path alone, as the program runs it: the default camera's session, with
// each new frame's picture asked for, as the overlay asks for it to draw. Runs until SIGTERM or
// SIGINT, then prints how many pictures it got. capture_bench.py beside this file measures it.
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/camera.h"

int main() {
    // Taken by sigwait below, on this thread only: every thread the camera starts inherits the
    // mask.
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGTERM);
    sigaddset(&endings, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);

    const auto device = platform::defaultDeviceWithMediaType(platform::MediaType::video);
    if (!device) {
        std::fputs("no camera\n", stderr);
        return 1;
    }
    std::string error;
    const auto input = platform::makeCaptureDeviceInput(device, &error);
    const auto session = platform::makeCaptureSession();
    session->setSessionPreset(platform::SessionPreset::high);
    if (!input || !session->canAddInput(*input)) {
        std::fprintf(stderr, "the camera cannot be used: %s\n", error.c_str());
        return 1;
    }
    session->addInput(input);
    std::atomic<long> pictures = 0;
    platform::CaptureSession& running = *session;
    session->setNewFrameHandler([&] {
        const auto frame = running.latestFrame();
        if (!frame)
            return;
        // A picture kept in the camera's format is converted as the overlay draws it: every
        // row, once.
        if (frame->rows) {
            std::vector<std::uint8_t> row(std::size_t(frame->width) * 4);
            for (int y = 0; y < frame->height; ++y)
                frame->rows->read(y, 0, frame->width, row.data());
        }
        ++pictures;
    });
    session->startRunning();
    int ending = 0;
    sigwait(&endings, &ending);
    session->stopRunning();
    session->setNewFrameHandler(nullptr);
    std::printf("%ld\n", pictures.load());
    return 0;
}
