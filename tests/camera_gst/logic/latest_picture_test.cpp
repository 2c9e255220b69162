/*
 * Checks LatestPicture, which keeps the newest sample offered while it is open and turns it into a
 * VideoFrame only when picture() is called. The samples wrap storage that records when GStreamer
 * releases their buffer, so the tests can see exactly when the camera gets each buffer back. A
 * newer sample drops one nobody asked for. A BGRA picture releases its buffer once copied, while a
 * YUY2 picture reads the buffer until close(). Storage nobody holds is reused. open() and close()
 * gate offer(), and forget() drops the kept picture.
 */
#include "platform/linux/camera/picture/latest_picture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace platform::gst {
namespace {

// A camera sample whose buffer says when the camera has it back (when its last reference goes).
struct CameraSample {
    // The test's own reference to the sample; release() drops it so that only LatestPicture's
    // references remain.
    GstSample* sample = nullptr;
    // Set by the buffer's destroy notify, once the buffer's last reference is gone.
    std::atomic<bool> returned = false;

    CameraSample(const char* format, std::vector<std::uint8_t> pixels, int width, int height) {
        // gst_init may be called again and again, so each sample sets GStreamer up itself.
        gst_init(nullptr, nullptr);
        auto* data = new std::vector<std::uint8_t>(std::move(pixels));
        // The buffer wraps the vector's bytes read-only, without copying them. The notify receives
        // this object and marks it returned.
        GstBuffer* buffer = gst_buffer_new_wrapped_full(
            GST_MEMORY_FLAG_READONLY, data->data(), data->size(), 0, data->size(), this,
            [](gpointer self) { static_cast<CameraSample*>(self)->returned = true; });
        // The storage outlives the buffer: freed with the sample object below.
        storage.reset(data);
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, "width",
                                            G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                            "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
        // The sample takes its own references to the buffer and caps, so the local ones are
        // dropped straight away.
        sample = gst_sample_new(buffer, caps, nullptr, nullptr);
        gst_buffer_unref(buffer);
        gst_caps_unref(caps);
    }
    ~CameraSample() { release(); }
    // The test's own reference goes; what is left is LatestPicture's.
    void release() {
        if (sample)
            gst_sample_unref(std::exchange(sample, nullptr));
    }

    // Owns the bytes the buffer wraps; they are freed with this object, never by the buffer.
    std::unique_ptr<std::vector<std::uint8_t>> storage;
};

// 2x1 BGRA pixels of one shade, alpha as a converter with an alpha channel may leave it.
std::vector<std::uint8_t> bgra(std::uint8_t shade) {
    // Alpha 9 rather than 255 shows whether the picture forced every pixel opaque.
    return {shade, shade, shade, 9, shade, shade, shade, 9};
}

std::vector<std::uint8_t> opaque(std::uint8_t shade) {
    return {shade, shade, shade, 255, shade, shade, shade, 255};
}

TEST(LatestPicture, MakesOnlyTheNewestSamplesPictureAndGivesEachBufferBackOnceDone) {
    LatestPicture latest;
    latest.open();
    EXPECT_EQ(latest.picture(), nullptr);
    CameraSample first("BGRA", bgra(10), 2, 1), second("BGRA", bgra(20), 2, 1);
    ASSERT_TRUE(latest.offer(first.sample, true));
    first.release();
    EXPECT_FALSE(first.returned) << "kept until somebody asks for the picture";
    // The first sample was never asked for, so offering the second replaces it and drops
    // LatestPicture's last reference to it.
    ASSERT_TRUE(latest.offer(second.sample, true));
    second.release();
    EXPECT_TRUE(first.returned) << "a sample nobody asked for is dropped for a newer one";
    EXPECT_FALSE(second.returned);

    const auto picture = latest.picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixels, opaque(20));
    EXPECT_EQ(picture->width, 2);
    // Stride 8 is 2 pixels times 4 bytes, with no padding.
    EXPECT_EQ(picture->stride, 8);
    EXPECT_TRUE(second.returned) << "the camera's buffer goes back once the picture is made";
    EXPECT_EQ(latest.picture(), picture) << "asked again without a new sample: the same picture";
}

// Every pixel of a picture, read through its rows when it has them.
std::vector<std::uint8_t> bgraOf(const VideoFrame& picture) {
    // BGRA pictures store their pixels directly; YUY2 pictures offer a row reader instead.
    if (!picture.rows)
        return picture.pixels;
    std::vector<std::uint8_t> pixels(std::size_t(picture.width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y)
        picture.rows->read(y, 0, picture.width, &pixels[std::size_t(y) * picture.width * 4]);
    return pixels;
}

// YUY2 rows are converted as they are read, from the camera's own buffer while the picture is
// held; when the camera stops, the buffer goes back and the held picture still reads the same.
TEST(LatestPicture, AYuy2PictureReadsTheSampleUntilTheCameraStops) {
    LatestPicture latest;
    latest.open();
    // White (Y 235, no chroma), then black and a saturated red-ish pair on the second row.
    CameraSample yuy2("YUY2", {235, 128, 235, 128, 16, 128, 81, 240}, 2, 2);
    ASSERT_TRUE(latest.offer(yuy2.sample, false));
    yuy2.release();
    auto picture = latest.picture();
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->rows);
    EXPECT_TRUE(picture->pixels.empty()) << "no whole BGRA picture is stored";
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(picture->height, 2);
    const auto before = bgraOf(*picture);
    // Only the first row is compared. Y 235 with neutral chroma 128 is white in narrow range:
    // (235-16)*255/219 = 255 in every channel.
    EXPECT_EQ(std::vector<std::uint8_t>(before.begin(), before.begin() + 8), opaque(255));
    EXPECT_FALSE(yuy2.returned) << "the picture reads the camera's buffer";

    // close() gives the buffer back while a picture is still held; the reads afterwards must give
    // the same bytes as before.
    latest.close();
    EXPECT_TRUE(yuy2.returned) << "a stopping camera gets even a held picture's buffer back";
    EXPECT_EQ(bgraOf(*picture), before);
    EXPECT_EQ(latest.picture(), picture);

    // Y 16 with chroma 128 is narrow-range black, so this picture reads as opaque(0).
    CameraSample next("YUY2", {16, 128, 16, 128}, 2, 1);
    latest.open();
    latest.offer(next.sample, false);
    next.release();
    auto newer = latest.picture();
    // Dropping the older picture after taking the newer one shows that the newer picture alone
    // keeps the sample alive.
    picture.reset();
    EXPECT_FALSE(next.returned);
    latest.forget();
    EXPECT_FALSE(next.returned) << "still held by whoever holds the picture";
    EXPECT_EQ(bgraOf(*newer), opaque(0));
    newer.reset();
    EXPECT_TRUE(next.returned) << "given back when the last holder lets go";
}

TEST(LatestPicture, NeverChangesAPictureSomebodyHoldsAndReusesOneNobodyHolds) {
    LatestPicture latest;
    latest.open();
    CameraSample first("BGRA", bgra(10), 2, 1), second("BGRA", bgra(20), 2, 1),
        third("BGRA", bgra(30), 2, 1);
    latest.offer(first.sample, true);
    const auto held = latest.picture();
    latest.offer(second.sample, true);
    auto next = latest.picture();
    EXPECT_EQ(held->pixels, opaque(10));
    EXPECT_EQ(next->pixels, opaque(20));

    // The second picture's storage is noted; once nobody holds that picture, the third is expected
    // to reuse its storage.
    const std::uint8_t* storage = next->pixels.data();
    next.reset();
    latest.offer(third.sample, true);
    const auto third_picture = latest.picture();
    EXPECT_EQ(third_picture->pixels, opaque(30));
    EXPECT_EQ(third_picture->pixels.data(), storage);
    // The first picture, held all along, still shows shade 10.
    EXPECT_EQ(held->pixels, opaque(10));
}

TEST(LatestPicture, ClosingMakesTheWaitingPictureAndRefusesSamplesUntilOpened) {
    LatestPicture latest;
    CameraSample early("BGRA", bgra(5), 2, 1), waiting("BGRA", bgra(10), 2, 1),
        late("BGRA", bgra(20), 2, 1), again("BGRA", bgra(30), 2, 1);
    // Offers made before open() are refused.
    EXPECT_FALSE(latest.offer(early.sample, true)) << "closed until the camera starts";
    latest.open();
    latest.offer(waiting.sample, true);
    waiting.release();
    // close() turns the waiting sample into the picture and then releases the sample.
    latest.close();
    EXPECT_TRUE(waiting.returned) << "a stopping camera gets its buffers back";
    EXPECT_FALSE(latest.offer(late.sample, true));
    EXPECT_EQ(latest.picture()->pixels, opaque(10)) << "the last picture stays";

    latest.open();
    EXPECT_TRUE(latest.offer(again.sample, true));
    // forget() drops both the kept picture and the sample offered since open(), so picture() gives
    // null.
    latest.forget();
    EXPECT_EQ(latest.picture(), nullptr);
}

TEST(LatestPicture, RefusesASampleThatIsNoVideo) {
    gst_init(nullptr, nullptr);
    LatestPicture latest;
    latest.open();
    // An 8-byte buffer with audio caps is no video, so offer refuses it and no picture is made.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 8, nullptr);
    GstCaps* caps = gst_caps_new_empty_simple("audio/x-raw");
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    EXPECT_FALSE(latest.offer(sample, true));
    EXPECT_EQ(latest.picture(), nullptr);
    // The test holds its own references to the sample, caps and buffer, so all three are dropped.
    gst_sample_unref(sample);
    gst_caps_unref(caps);
    gst_buffer_unref(buffer);
}

}  // namespace
}  // namespace platform::gst
