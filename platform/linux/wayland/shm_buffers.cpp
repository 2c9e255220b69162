/*
 * Maps one shared-memory file, split into `count` equal buffers, with a wl_shm pool over it and
 * one wl_buffer per slice. A held flag per buffer is set on submit and cleared by the compositor's
 * release event, which then calls `released`. A PictureRing over the same slices keeps each buffer
 * in step with the newest picture. A caller takes freeBuffer, then prepare, draws, then submit,
 * and attaches the returned handle itself.
 */
#include "platform/linux/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace platform::linux_desktop::wayland {

const wl_buffer_listener ShmBuffers::bufferListener = {
    .release =
        [](void* data, wl_buffer* handle) {
            auto* self = static_cast<ShmBuffers*>(data);
            // Buffers are matched by handle; the callback runs after every release event, even one
            // that matches no buffer.
            for (auto& buffer : self->buffers_) {
                if (buffer.handle == handle)
                    buffer.held = false;
            }
            if (self->released_)
                self->released_();
        },
};

std::unique_ptr<ShmBuffers> ShmBuffers::create(wl_shm* shm, int width, int height, int count,
                                               std::function<void()> released) {
    std::unique_ptr<ShmBuffers> self(new ShmBuffers(width, height, std::move(released)));
    // For example, 1920 x 1080 gives a stride of 7680 and 8,294,400 bytes per buffer, or
    // 24,883,200 bytes for three.
    const std::size_t bufferSize = std::size_t(self->stride_) * std::size_t(height);
    self->size_ = bufferSize * std::size_t(count);
    const int fd = memfd_create("tavelin-overlay", MFD_CLOEXEC);
    // On these early returns `self` is destroyed with no memory, pool or buffers, so the
    // destructor has nothing to free.
    if (fd < 0)
        return nullptr;
    if (ftruncate(fd, off_t(self->size_)) != 0) {
        close(fd);
        return nullptr;
    }
    void* memory = mmap(nullptr, self->size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    self->memory_ = memory;
    self->pool_ = wl_shm_create_pool(shm, fd, std::int32_t(self->size_));
    // The mapping stays valid after the descriptor is closed, and the pool request has already
    // been made with it.
    close(fd);
    std::vector<std::uint8_t*> blocks;
    for (int i = 0; i < count; ++i) {
        Buffer buffer;
        // Buffer i starts at i whole buffers into the pool, so the slices never overlap.
        buffer.handle = wl_shm_pool_create_buffer(self->pool_, std::int32_t(bufferSize) * i, width,
                                                  height, self->stride_, WL_SHM_FORMAT_ARGB8888);
        // The listener's data is the heap object the unique_ptr owns, so its address does not
        // change when the pointer is returned.
        wl_buffer_add_listener(buffer.handle, &bufferListener, self.get());
        self->buffers_.push_back(buffer);
        // Fresh memory is zero: transparent.
        blocks.push_back(static_cast<std::uint8_t*>(memory) + bufferSize * std::size_t(i));
    }
    self->pictures_ = std::make_unique<PictureRing>(width, height, std::move(blocks));
    return self;
}

ShmBuffers::ShmBuffers(int width, int height, std::function<void()> released)
    : width_(width), height_(height), stride_(width * 4), released_(std::move(released)) {}

ShmBuffers::~ShmBuffers() {
    // Buffers go before the pool they were made from, and the mapping is removed last.
    for (auto& buffer : buffers_)
        wl_buffer_destroy(buffer.handle);
    if (pool_)
        wl_shm_pool_destroy(pool_);
    if (memory_)
        munmap(memory_, size_);
}

int ShmBuffers::freeBuffer() const {
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        // The lowest free index is always taken first.
        if (!buffers_[i].held)
            return int(i);
    }
    return -1;
}

Canvas ShmBuffers::prepare(int index, const std::vector<PixelRect>& redrawn) {
    return pictures_->prepare(index, redrawn);
}

wl_buffer* ShmBuffers::submit(int index, const std::vector<PixelRect>& changed) {
    pictures_->submitted(index, changed);
    auto& buffer = buffers_[std::size_t(index)];
    // The flag stays set until the compositor's release event for this handle clears it.
    buffer.held = true;
    return buffer.handle;
}

}  // namespace platform::linux_desktop::wayland
