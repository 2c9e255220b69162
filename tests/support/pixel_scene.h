#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "platform/camera.h"
#include "platform/compositor/compositor.h"
#include "platform/desktop.h"

// A running headless camera session that delivers `frame`. Call after headless::reset().
std::shared_ptr<platform::CaptureSession> liveCamera(platform::VideoFrame frame);

// An opaque frame whose every pixel is `gray`.
platform::VideoFrame solidFrame(int width, int height, std::uint8_t gray);

struct Pixel {
    int blue = 0, green = 0, red = 0, alpha = 0;
    bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Pixel& p);

Pixel pixelAt(const platform::VideoFrame& image, int x, int y);
// The pixel with every channel times `factor`, rounded.
Pixel scaled(const Pixel& p, double factor);
// No channel differs by more than `tolerance`.
bool near(const Pixel& a, const Pixel& b, int tolerance);

// Draws the view onto a new canvas of the given size.
platform::VideoFrame render(platform::Compositor& compositor, const platform::View& view, int width,
                            int height);
