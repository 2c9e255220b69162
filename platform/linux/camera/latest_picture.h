#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <memory>
#include <mutex>

#include "platform/camera.h"

namespace platform::gst {

// The camera's newest picture. A sample is kept as the camera sent it and turned into BGRA only
// when somebody asks for the picture, so frames nobody looked at cost no conversion, and the
// camera's buffer goes back to it as soon as the picture is made. One BGRA picture is kept; its
// storage passes on to the next picture once nobody holds it any more.
class LatestPicture {
public:
    LatestPicture() = default;
    ~LatestPicture();
    LatestPicture(const LatestPicture&) = delete;
    LatestPicture& operator=(const LatestPicture&) = delete;

    // Keeps `sample` (a reference of its own) in place of any sample nobody asked for. False,
    // and nothing kept, while closed or when the sample is no video.
    bool offer(GstSample* sample, bool cameraHasAlpha);
    // The newest sample's picture, or the last one made if it cannot be read; null when there
    // is none.
    std::shared_ptr<const VideoFrame> picture();
    // Makes the picture of any waiting sample and lets go of the sample, then refuses samples
    // until opened: a camera about to stop gets all its buffers back first.
    void close();
    void open();
    // No picture any more, and no waiting sample.
    void forget();

private:
    void makePictureLocked();
    void dropSampleLocked();

    std::mutex mutex_;
    bool open_ = false;
    GstSample* sample_ = nullptr;
    GstVideoInfo info_{};
    bool cameraHasAlpha_ = false;
    std::shared_ptr<VideoFrame> picture_;
};

}  // namespace platform::gst
