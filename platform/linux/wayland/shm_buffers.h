#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/common/compositor.h"
#include "platform/linux/wayland/protocols.h"

namespace platform::linux_desktop::wayland {

// A few premultiplied ARGB8888 buffers of one size in memory shared with the compositor. The
// compositor holds a buffer from its commit until it releases it; meanwhile the others are drawn.
// Every buffer is kept at the picture last submitted before it is drawn again: only what changed
// since it last was is copied over from the newest buffer.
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
    // Brings the buffer to the picture last submitted, except within `redrawn`, which the caller
    // is about to draw over: what is stale there is cleared instead of copied, as the drawing
    // writes every pixel the present picture reaches and leaves the rest transparent. Returns the
    // buffer's pixels.
    Canvas prepare(int index, const std::vector<PixelRect>& redrawn);
    // The buffer goes to the compositor, differing from the previous one in `changed`.
    wl_buffer* submit(int index, const std::vector<PixelRect>& changed);

private:
    struct Buffer {
        wl_buffer* handle = nullptr;
        std::uint8_t* pixels = nullptr;
        bool held = false;
        // Where this buffer's picture differs from the newest one.
        std::vector<PixelRect> stale;
    };
    static const wl_buffer_listener bufferListener;
    ShmBuffers(int width, int height, std::function<void()> released);
    Canvas canvas(const Buffer& buffer) const;

    int width_;
    int height_;
    int stride_;
    std::size_t size_ = 0;
    void* memory_ = nullptr;
    wl_shm_pool* pool_ = nullptr;
    std::vector<Buffer> buffers_;
    int newest_ = -1;
    std::function<void()> released_;
};

}  // namespace platform::linux_desktop::wayland
