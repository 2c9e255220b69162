#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/camera.h"
#include "platform/linux/camera/picture/yuy2_sample_rows.h"

namespace platform::gst {

// The camera's newest picture. A sample is kept as the camera sent it and made a picture only
// when somebody asks for it, so frames nobody looked at cost nothing. A BGRA sample is copied,
// and the camera's buffer goes back to it at once; one BGRA picture is kept, and its storage
// passes on to the next picture once nobody holds it any more. A YUY2 sample is never stored
// whole as BGRA: its picture reads the sample's rows, converting each as it is read, and holds
// the sample until the picture is let go of or the camera stops.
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
    // Makes the picture of any waiting sample and lets go of the sample, has every picture still
    // held read a copy of its sample's rows in place of the sample, then refuses samples until
    // opened: a camera about to stop gets all its buffers back first.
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
    // The pictures made from YUY2 samples that may still hold their sample.
    std::vector<std::weak_ptr<Yuy2SampleRows>> sampleRows_;
};

}  // namespace platform::gst
