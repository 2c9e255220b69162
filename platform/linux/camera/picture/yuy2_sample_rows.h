#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/camera.h"
#include "platform/linux/camera/picture/yuv_matrix.h"
#include "platform/linux/camera/picture/yuy2_rows.h"

namespace platform::gst {

// The rows of a YUY2 camera sample, converted to BGRA as they are read. The sample stays mapped
// and held, unchanged, until the last reader lets go of it or the camera wants its buffers back;
// from then on the rows are read from a copy of its bytes.
class Yuy2SampleRows final : public FrameRows {
public:
    // Takes over `sample` (one reference) and `mapped`, a read mapping of its buffer.
    Yuy2SampleRows(GstSample* sample, const GstVideoFrame& mapped, const YuvMatrix& matrix);
    ~Yuy2SampleRows() override;
    Yuy2SampleRows(const Yuy2SampleRows&) = delete;
    Yuy2SampleRows& operator=(const Yuy2SampleRows&) = delete;

    void read(int y, int x0, int x1, std::uint8_t* bgra) const override;
    // Copies the rows and gives the sample back.
    void letGoOfSample();

private:
    void unmapLocked();

    mutable std::mutex mutex_;
    GstSample* sample_;
    GstVideoFrame mapped_;
    const std::uint8_t* pixels_;
    int stride_;
    int width_;
    int height_;
    std::vector<std::uint8_t> copy_;
    const YuvMatrix matrix_;
    const Yuy2Row convert_ = yuy2Row();
};

}  // namespace platform::gst
