/*
 * Keeps the newest camera sample under one mutex and turns it into a picture only when picture()
 * or close() asks. offer() swaps in each new sample, dropping one nobody read. makePictureLocked()
 * either copies BGRA into a VideoFrame, reusing the last picture's storage when nobody shares it,
 * or for YUY2 hands the sample itself to a rows object the frame carries. close() must come before
 * the camera stops, so the waiting sample and any YUY2 rows still held let go of their buffers.
 */
#include "platform/linux/camera/picture/latest_picture.h"

#include <utility>

#include "platform/linux/camera/picture/frame_copy.h"

namespace platform::gst {

LatestPicture::~LatestPicture() {
    std::lock_guard lock(mutex_);
    dropSampleLocked();
}

// The sample's video info is read before locking, so a sample with no buffer or no video caps is
// refused without touching any state.
bool LatestPicture::offer(GstSample* sample, bool cameraHasAlpha) {
    GstVideoInfo info;
    if (!gst_sample_get_buffer(sample) || !gst_sample_get_caps(sample) ||
        !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return false;
    std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    // An unread earlier sample is dropped here, so frames arriving between two picture() calls are
    // never converted.
    dropSampleLocked();
    sample_ = gst_sample_ref(sample);
    info_ = info;
    cameraHasAlpha_ = cameraHasAlpha;
    return true;
}

std::shared_ptr<const VideoFrame> LatestPicture::picture() {
    std::lock_guard lock(mutex_);
    makePictureLocked();
    return picture_;
}

void LatestPicture::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    makePictureLocked();
    // Only YUY2 rows some caller still holds are reached; their samples go back to the camera
    // before it stops.
    for (const auto& held : sampleRows_) {
        if (const auto rows = held.lock())
            rows->letGoOfSample();
    }
    sampleRows_.clear();
}

void LatestPicture::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
}

void LatestPicture::forget() {
    std::lock_guard lock(mutex_);
    dropSampleLocked();
    picture_.reset();
}

void LatestPicture::makePictureLocked() {
    if (!sample_)
        return;
    GstVideoFrame mapped;
    // An unmappable sample is dropped, and picture() keeps returning the previous picture.
    if (!gst_video_frame_map(&mapped, &info_, gst_sample_get_buffer(sample_), GST_MAP_READ)) {
        dropSampleLocked();
        return;
    }
    auto frame = std::make_shared<VideoFrame>();
    const int width = GST_VIDEO_FRAME_WIDTH(&mapped), height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    if (GST_VIDEO_FRAME_FORMAT(&mapped) == GST_VIDEO_FORMAT_YUY2) {
        // The sample moves into the rows object, leaving `sample_` null so it is not unreffed
        // here; expired entries are pruned before the new one is added.
        auto rows = std::make_shared<Yuy2SampleRows>(std::exchange(sample_, nullptr), mapped,
                                                     yuvMatrixOf(info_));
        std::erase_if(sampleRows_, [](const auto& held) { return held.expired(); });
        sampleRows_.push_back(rows);
        frame->width = width;
        frame->height = height;
        frame->stride = width * 4;
        frame->rows = std::move(rows);
        picture_ = std::move(frame);
        return;
    }
    // Nobody else holds the last picture, and nobody can take it meanwhile (that goes through
    // this lock): its storage is free to take.
    if (picture_ && picture_.use_count() == 1)
        frame->pixels = std::move(picture_->pixels);
    copyOpaqueBgra(static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0)),
                   GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0), width, height, cameraHasAlpha_,
                   *frame);
    // The mapping reads from the sample's buffer, so it is released before the sample.
    gst_video_frame_unmap(&mapped);
    dropSampleLocked();
    picture_ = std::move(frame);
}

void LatestPicture::dropSampleLocked() {
    if (sample_)
        gst_sample_unref(std::exchange(sample_, nullptr));
}

}  // namespace platform::gst
