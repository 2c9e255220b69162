#include "platform/linux/camera/picture/yuy2_sample_rows.h"

#include <algorithm>
#include <utility>

namespace platform::gst {

Yuy2SampleRows::Yuy2SampleRows(GstSample* sample, const GstVideoFrame& mapped,
                               const YuvMatrix& matrix)
    : sample_(sample),
      mapped_(mapped),
      pixels_(static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0))),
      stride_(GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0)),
      width_(GST_VIDEO_FRAME_WIDTH(&mapped)),
      height_(GST_VIDEO_FRAME_HEIGHT(&mapped)),
      matrix_(matrix) {}

Yuy2SampleRows::~Yuy2SampleRows() {
    std::lock_guard lock(mutex_);
    unmapLocked();
}

void Yuy2SampleRows::read(int y, int x0, int x1, std::uint8_t* bgra) const {
    // A pair of pixels shares its colour sample, so conversion starts on a pair.
    const int from = x0 & ~1;
    std::lock_guard lock(mutex_);
    convert_(pixels_ + std::size_t(y) * stride_ + 2 * std::size_t(from),
             bgra + 4 * std::size_t(from), x1 - from, matrix_);
}

void Yuy2SampleRows::letGoOfSample() {
    std::lock_guard lock(mutex_);
    if (!sample_)
        return;
    // Whole pairs: the last pixel of an odd width reads its pair's colour sample too.
    const std::size_t rowBytes = 4 * ((std::size_t(width_) + 1) / 2);
    copy_.resize(rowBytes * height_);
    for (int y = 0; y < height_; ++y)
        std::copy_n(pixels_ + std::size_t(y) * stride_, rowBytes, copy_.data() + y * rowBytes);
    pixels_ = copy_.data();
    stride_ = int(rowBytes);
    unmapLocked();
}

void Yuy2SampleRows::unmapLocked() {
    if (!sample_)
        return;
    gst_video_frame_unmap(&mapped_);
    gst_sample_unref(std::exchange(sample_, nullptr));
}

}  // namespace platform::gst
