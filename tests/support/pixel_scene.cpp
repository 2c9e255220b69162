/*
 * Helpers for pixel tests. They provide a headless camera session fed a chosen frame, solid
 * frames, reading and comparing pixels, and drawing a view through a compositor. Frames are
 * tightly packed with four bytes per pixel, read in the order blue, green, red, alpha.
 */
#include "support/pixel_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/headless/control.h"

namespace headless = platform::headless;

std::shared_ptr<platform::CaptureSession> liveCamera(platform::VideoFrame frame) {
    // Authorization is set before the device input is made, and the input is expected to exist.
    // runUntilIdle lets the started session's queued work run before the session is returned.
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    headless::setCameraFrame(std::move(frame));
    std::string error;
    auto input = platform::makeCaptureDeviceInput(
        platform::defaultDeviceWithMediaType(platform::MediaType::video), &error);
    EXPECT_TRUE(input) << error;
    auto session = platform::makeCaptureSession();
    session->addInput(input);
    session->startRunning();
    headless::runUntilIdle();
    return session;
}

platform::VideoFrame solidFrame(int width, int height, std::uint8_t gray) {
    platform::VideoFrame frame{width, height, width * 4, {}};
    // Every byte is filled with gray first, then every fourth byte from index 3 (alpha) becomes
    // 255. For example, 2x1 with gray 10 gives 10,10,10,255,10,10,10,255.
    frame.pixels.assign(std::size_t(frame.stride) * height, gray);
    for (std::size_t i = 3; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = 255;
    return frame;
}

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(b " << p.blue << ", g " << p.green << ", r " << p.red << ", a " << p.alpha
               << ")";
}

Pixel pixelAt(const platform::VideoFrame& image, int x, int y) {
    // The byte offset is y times stride plus 4x. Coordinates are not checked against the frame's
    // size.
    const std::uint8_t* p = &image.pixels[std::size_t(y) * image.stride + 4 * std::size_t(x)];
    return {p[0], p[1], p[2], p[3]};
}

Pixel scaled(const Pixel& p, double factor) {
    // lround rounds halves away from zero: 101 times 0.5 is 50.5, which gives 51.
    auto s = [factor](int v) { return int(std::lround(v * factor)); };
    return {s(p.blue), s(p.green), s(p.red), s(p.alpha)};
}

bool near(const Pixel& a, const Pixel& b, int tolerance) {
    return std::abs(a.blue - b.blue) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.red - b.red) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

platform::VideoFrame render(platform::Compositor& compositor, const platform::View& view, int width,
                            int height) {
    platform::VideoFrame image{width, height, width * 4, {}};
    // The canvas starts as all zero bytes, so anything the compositor leaves undrawn stays fully
    // transparent.
    image.pixels.assign(std::size_t(image.stride) * height, 0);
    compositor.renderView(view, {image.pixels.data(), width, height, image.stride});
    return image;
}
