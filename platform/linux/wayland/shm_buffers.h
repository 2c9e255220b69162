#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/compositor/compositor.h"
#include "platform/linux/wayland/picture_ring.h"
#include "platform/linux/wayland/protocols.h"

namespace platform::linux_desktop::wayland {

// A few premultiplied ARGB8888 buffers of one size in memory shared with the compositor, taken in
// turns as a PictureRing. The compositor holds a buffer from its commit until it releases it;
// meanwhile the others are drawn.
class ShmBuffers {
public:
    // Null when the memory cannot be had.
    static std::unique_ptr<ShmBuffers> create(wl_shm* shm, int width, int height, int count,
                                              std::function<void()> released);
    ~ShmBuffers();
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // A buffer the compositor does not hold, or -1.
    int freeBuffer() const;
    // See PictureRing::prepare.
    Canvas prepare(int index, const std::vector<PixelRect>& redrawn);
    // The buffer goes to the compositor, differing from the previous one in `changed`.
    wl_buffer* submit(int index, const std::vector<PixelRect>& changed);

private:
    struct Buffer {
        wl_buffer* handle = nullptr;
        bool held = false;
    };
    static const wl_buffer_listener bufferListener;
    ShmBuffers(int width, int height, std::function<void()> released);

    int width_;
    int height_;
    int stride_;
    std::size_t size_ = 0;
    void* memory_ = nullptr;
    wl_shm_pool* pool_ = nullptr;
    std::vector<Buffer> buffers_;
    std::unique_ptr<PictureRing> pictures_;
    std::function<void()> released_;
};

}  // namespace platform::linux_desktop::wayland
