#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class MediaType { video };

// Authorization status values as the camera framework reports them; other values can occur.
inline constexpr int authorizationStatusNotDetermined = 0;
inline constexpr int authorizationStatusRestricted = 1;
inline constexpr int authorizationStatusDenied = 2;
inline constexpr int authorizationStatusAuthorized = 3;

int authorizationStatusForMediaType(MediaType type);

// Returns at once. The completion runs exactly once, on a thread of the platform's choosing.
void requestAccessForMediaType(MediaType type, std::function<void(bool granted)> completion);

// Key-value observing options (bit values of the platform).
inline constexpr int keyValueObservingOptionNew = 1;
inline constexpr int keyValueObservingOptionInitial = 4;

// An observation lasts as long as its token is held.
class Observation {
public:
    virtual ~Observation() = default;
};

class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    virtual std::string localizedName() const = 0;
    virtual bool isInUseByAnotherApplication() const = 0;
    // The handler gets the new value (absent when the platform has none) on any thread: once at
    // registration with the current value when `options` has the initial bit, then on every change.
    virtual std::unique_ptr<Observation> observeInUseByAnotherApplication(
        int options, std::function<void(std::optional<bool> newValue)> handler) = 0;
};

std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(MediaType type);

class CaptureDeviceInput {
public:
    virtual ~CaptureDeviceInput() = default;
};

// Null when the input cannot be created; `error` then describes why.
std::shared_ptr<CaptureDeviceInput> makeCaptureDeviceInput(std::shared_ptr<CaptureDevice> device,
                                                           std::string* error);

// The rows of a frame kept in the camera's own format, turned into BGRA only when read: a
// picture drawn scaled or vignetted never needs every row, and the whole BGRA picture is never
// stored. Reads may come from any thread.
class FrameRows {
public:
    virtual ~FrameRows() = default;
    // Writes pixels [x0, x1) of row `y` at `bgra + 4 * x0`, where `bgra` is a whole row of the
    // frame's width; it may also write the pixel just left of x0, which shares its colour sample.
    virtual void read(int y, int x0, int x1, std::uint8_t* bgra) const = 0;
};

// One camera frame: premultiplied BGRA, 8 bits a channel, rows top to bottom. The pixels are in
// `pixels`, or, when `rows` is set, read from it (`pixels` then stays empty).
struct VideoFrame {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row of the BGRA pixels
    std::vector<std::uint8_t> pixels;
    std::shared_ptr<const FrameRows> rows = nullptr;
};

enum class SessionPreset { high };

class CaptureSession {
public:
    virtual ~CaptureSession() = default;
    virtual void setSessionPreset(SessionPreset preset) = 0;
    virtual bool canAddInput(const CaptureDeviceInput& input) const = 0;
    virtual void addInput(std::shared_ptr<CaptureDeviceInput> input) = 0;
    // Start and stop may be called from any thread; starting a running session and stopping a
    // stopped one do nothing.
    virtual bool isRunning() const = 0;
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;
    // The newest frame delivered while running, or null before the first.
    virtual std::shared_ptr<const VideoFrame> latestFrame() const = 0;
    // Called on any thread whenever a new frame is available; replaces the previous handler.
    virtual void setNewFrameHandler(std::function<void()> handler) = 0;
};

std::shared_ptr<CaptureSession> makeCaptureSession();

}  // namespace platform
