#include "platform/linux/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::linux_desktop::wayland {

namespace {

// Past this many rectangles a buffer's stale area becomes their bounding box.
constexpr std::size_t maxStaleRects = 32;

PixelRect boundingBox(const std::vector<PixelRect>& rects) {
    int left = rects.front().x, top = rects.front().y;
    int right = left + rects.front().width, bottom = top + rects.front().height;
    for (const auto& r : rects) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    return {left, top, right - left, bottom - top};
}

}  // namespace

const wl_buffer_listener ShmBuffers::bufferListener = {
    .release =
        [](void* data, wl_buffer* handle) {
            auto* self = static_cast<ShmBuffers*>(data);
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
    const std::size_t bufferSize = std::size_t(self->stride_) * std::size_t(height);
    self->size_ = bufferSize * std::size_t(count);
    const int fd = memfd_create("tavelin-overlay", MFD_CLOEXEC);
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
    close(fd);
    for (int i = 0; i < count; ++i) {
        Buffer buffer;
        buffer.handle = wl_shm_pool_create_buffer(self->pool_, std::int32_t(bufferSize) * i, width,
                                                  height, self->stride_, WL_SHM_FORMAT_ARGB8888);
        wl_buffer_add_listener(buffer.handle, &bufferListener, self.get());
        buffer.pixels = static_cast<std::uint8_t*>(memory) + bufferSize * std::size_t(i);
        // Its memory is zero: transparent. What it lacks is whatever the newest picture holds.
        buffer.stale.push_back({0, 0, width, height});
        self->buffers_.push_back(std::move(buffer));
    }
    return self;
}

ShmBuffers::ShmBuffers(int width, int height, std::function<void()> released)
    : width_(width), height_(height), stride_(width * 4), released_(std::move(released)) {}

ShmBuffers::~ShmBuffers() {
    for (auto& buffer : buffers_)
        wl_buffer_destroy(buffer.handle);
    if (pool_)
        wl_shm_pool_destroy(pool_);
    if (memory_)
        munmap(memory_, size_);
}

int ShmBuffers::freeBuffer() const {
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        if (!buffers_[i].held)
            return int(i);
    }
    return -1;
}

Canvas ShmBuffers::canvas(const Buffer& buffer) const {
    return Canvas{buffer.pixels, width_, height_, stride_};
}

Canvas ShmBuffers::prepare(int index, const std::vector<PixelRect>& redrawn) {
    auto& buffer = buffers_[std::size_t(index)];
    if (newest_ >= 0 && newest_ != index) {
        const auto& from = buffers_[std::size_t(newest_)];
        std::vector<std::pair<int, int>> cleared;
        for (const auto& r : buffer.stale) {
            for (int y = r.y; y < r.y + r.height; ++y) {
                // The row's stretches the caller redraws, in order.
                cleared.clear();
                for (const auto& d : redrawn) {
                    const int left = std::max(r.x, d.x),
                              right = std::min(r.x + r.width, d.x + d.width);
                    if (y >= d.y && y < d.y + d.height && left < right)
                        cleared.emplace_back(left, right);
                }
                std::sort(cleared.begin(), cleared.end());
                const std::size_t row = std::size_t(y) * std::size_t(stride_);
                int x = r.x;
                auto copy = [&](int to) {
                    if (to > x)
                        std::memcpy(buffer.pixels + row + std::size_t(x) * 4,
                                    from.pixels + row + std::size_t(x) * 4,
                                    std::size_t(to - x) * 4);
                };
                for (const auto& [left, right] : cleared) {
                    copy(left);
                    const int start = std::max(x, left);
                    if (right > start)
                        std::memset(buffer.pixels + row + std::size_t(start) * 4, 0,
                                    std::size_t(right - start) * 4);
                    x = std::max(x, right);
                }
                copy(r.x + r.width);
            }
        }
    }
    buffer.stale.clear();
    return canvas(buffer);
}

wl_buffer* ShmBuffers::submit(int index, const std::vector<PixelRect>& changed) {
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        if (int(i) == index || changed.empty())
            continue;
        auto& stale = buffers_[i].stale;
        stale.insert(stale.end(), changed.begin(), changed.end());
        if (stale.size() > maxStaleRects)
            stale = {boundingBox(stale)};
    }
    auto& buffer = buffers_[std::size_t(index)];
    buffer.held = true;
    newest_ = index;
    return buffer.handle;
}

}  // namespace platform::linux_desktop::wayland
